/*
 * Lists the three house-style rules for the engine; KVT-HOUSE-002, which reads bibliography input,
 * is the one row without a TeX-fragment scope.
 */
#include "rules/house_style/checks.hpp"
#include "rules/house_style/house_style.hpp"

namespace kvt {

RuleTable house_style_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-HOUSE-001", RuleScope::TexFragment, check_house_001, Fixes::Yes},
      {"KVT-HOUSE-002", check_house_002, Fixes::Yes},
      {"KVT-HOUSE-003", RuleScope::TexFragment, check_house_003, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
