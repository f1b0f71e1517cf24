// The structure rules' functions, for their tests; the engine knows the family
// through structure.hpp alone.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_struct_001(const TexInput& input);
std::vector<Violation> check_struct_002(const TexInput& input);
std::vector<Violation> check_struct_003(const TexInput& input);
std::vector<Violation> check_struct_004(const TexInput& input);
std::vector<Violation> check_struct_005(const TexInput& input);
std::vector<Violation> check_struct_006(const TexInput& input);

}  // namespace kvt
