// The capitalization rules' functions, for tests; the engine knows the family
// through capitalization.hpp alone. There is no rule function for the retired
// KVT-CAP-003.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_cap_001(const SubmissionInput& input);
std::vector<Violation> check_cap_002(const TexInput& input);
std::vector<Violation> check_cap_004(const TexInput& input);

}  // namespace kvt
