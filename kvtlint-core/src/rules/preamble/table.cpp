/*
 * Lists the preamble rules as eight rows, each tying a KVT-PRE id to its check function; all are
 * TexFileRequired, and rules 003 and 006 to 008 declare fixes.
 */
#include "rules/preamble/checks.hpp"
#include "rules/preamble/preamble.hpp"

namespace kvt {

RuleTable preamble_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-PRE-001", RuleScope::TexFileRequired, check_pre_001, Fixes::No},
      {"KVT-PRE-002", RuleScope::TexFileRequired, check_pre_002, Fixes::No},
      {"KVT-PRE-003", RuleScope::TexFileRequired, check_pre_003, Fixes::Yes},
      {"KVT-PRE-004", RuleScope::TexFileRequired, check_pre_004, Fixes::No},
      {"KVT-PRE-005", RuleScope::TexFileRequired, check_pre_005, Fixes::No},
      {"KVT-PRE-006", RuleScope::TexFileRequired, check_pre_006, Fixes::Yes},
      {"KVT-PRE-007", RuleScope::TexFileRequired, check_pre_007, Fixes::Yes},
      {"KVT-PRE-008", RuleScope::TexFileRequired, check_pre_008, Fixes::Yes},
  };
  // The array is static, so the span returned here outlives the call.
  return kRows;
}

}  // namespace kvt
