// The citation rules' functions, for the family table and the tests; the
// engine knows the family through citations.hpp alone.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_cite_002(const SubmissionInput& input);
std::vector<Violation> check_cite_003(const TexInput& input);
std::vector<Violation> check_cite_004(const TexInput& input);

}  // namespace kvt
