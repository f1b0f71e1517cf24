// The preamble rules' functions, for tests; the engine knows the family
// through preamble.hpp alone.
//
// The rules: \documentclass is kvt with known options; \Address, \Abstract and
// \Keywords are filled in; titles, authors and keywords with markup come with
// markup-free \Plain... forms for the PDF metadata, and those forms hold no
// markup themselves.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_pre_001(const TexInput& input);
std::vector<Violation> check_pre_002(const TexInput& input);
std::vector<Violation> check_pre_003(const TexInput& input);
std::vector<Violation> check_pre_004(const TexInput& input);
std::vector<Violation> check_pre_005(const TexInput& input);
std::vector<Violation> check_pre_006(const TexInput& input);
std::vector<Violation> check_pre_007(const TexInput& input);
std::vector<Violation> check_pre_008(const TexInput& input);

}  // namespace kvt
