/*
 * Pairs the two naming rules' identifiers with their check functions and fix support in the static
 * table naming_rules returns.
 */
#include "rules/naming/checks.hpp"
#include "rules/naming/naming.hpp"

namespace kvt {

RuleTable naming_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-NAME-001", RuleScope::TexFragment, check_name_001, Fixes::Yes},
      {"KVT-NAME-002", check_name_002, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
