/*
 * Lists the operator family's rules, each row pairing a rule id with its check, scope and whether
 * it offers a fix.
 */
#include "rules/operators/checks.hpp"
#include "rules/operators/operators.hpp"

namespace kvt {

RuleTable operators_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-OPER-001", RuleScope::TexFragment, check_oper_001, Fixes::Yes},
      {"KVT-OPER-002", RuleScope::TexFragment, check_oper_002, Fixes::No},
      {"KVT-OPER-003", RuleScope::TexFileRequired, check_oper_003, Fixes::No},
      {"KVT-OPER-004", check_oper_004, Fixes::No},
  };
  // kRows is static, so the rows outlive this call.
  return kRows;
}

}  // namespace kvt
