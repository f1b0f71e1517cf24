/*
 * Lists the four markup rules, each with its identifier, fragment scope, check function and fix
 * support, in the static table that markup_rules returns.
 */
#include "rules/markup/checks.hpp"
#include "rules/markup/markup.hpp"

namespace kvt {

RuleTable markup_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-MARKUP-001", RuleScope::TexFragment, check_markup_001, Fixes::Yes},
      {"KVT-MARKUP-002", RuleScope::TexFragment, check_markup_002, Fixes::Yes},
      {"KVT-MARKUP-003", RuleScope::TexFragment, check_markup_003, Fixes::Yes},
      {"KVT-MARKUP-004", RuleScope::TexFragment, check_markup_004, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
