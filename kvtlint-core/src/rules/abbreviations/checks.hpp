// The abbreviation rules' functions, for tests; the engine knows the family
// through abbreviations.hpp alone.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_abbr_001(const TexInput& input);

}  // namespace kvt
