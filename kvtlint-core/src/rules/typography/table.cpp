/*
 * Registers the four caption rules as TeX-fragment rules, with only KVT-TYPO-001 marked as
 * fixable. The static row array outlives every table returned from it.
 */
#include "rules/typography/checks.hpp"
#include "rules/typography/typography.hpp"

namespace kvt {

RuleTable typography_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-TYPO-001", RuleScope::TexFragment, check_typo_001, Fixes::Yes},
      {"KVT-TYPO-002", RuleScope::TexFragment, check_typo_002, Fixes::No},
      {"KVT-TYPO-003", RuleScope::TexFragment, check_typo_003, Fixes::No},
      {"KVT-TYPO-004", RuleScope::TexFragment, check_typo_004, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
