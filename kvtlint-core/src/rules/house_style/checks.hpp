// The house-style rules' functions, for tests; the engine knows the family
// through house_style.hpp alone.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_house_001(const TexInput& input);
std::vector<Violation> check_house_002(const BibInput& input);
std::vector<Violation> check_house_003(const TexInput& input);

}  // namespace kvt
