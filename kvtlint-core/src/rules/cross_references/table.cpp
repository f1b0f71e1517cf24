/*
 * Lists the seven cross-reference rules for the engine, each row pairing a rule ID with its check
 * function, its scope and whether the check offers fixes.
 */
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/cross_references.hpp"

namespace kvt {

RuleTable cross_references_rules() {
  // Only KVT-XREF-002 and KVT-XREF-007 are marked as fixing, matching the two checks here that
  // attach fixes.
  static constexpr RuleRow kRows[] = {
      {"KVT-XREF-001", RuleScope::TexFragment, check_xref_001, Fixes::No},
      {"KVT-XREF-002", RuleScope::TexFragment, check_xref_002, Fixes::Yes},
      {"KVT-XREF-003", RuleScope::TexFragment, check_xref_003, Fixes::No},
      {"KVT-XREF-004", check_xref_004, Fixes::No},
      {"KVT-XREF-005", check_xref_005, Fixes::No},
      {"KVT-XREF-006", RuleScope::TexFragment, check_xref_006, Fixes::No},
      {"KVT-XREF-007", RuleScope::TexFragment, check_xref_007, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
