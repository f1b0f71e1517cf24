// The typography rules' functions, for the registry table and the tests; the
// engine knows the family through typography.hpp alone.
//
// Figure and table captions: a closing period, no emphasis wrapping the whole
// caption, no footnotes in tables, and the caption after the content.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_typo_001(const TexInput& input);
std::vector<Violation> check_typo_002(const TexInput& input);
std::vector<Violation> check_typo_003(const TexInput& input);
std::vector<Violation> check_typo_004(const TexInput& input);

}  // namespace kvt
