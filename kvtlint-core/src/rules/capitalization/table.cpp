/*
 * Binds the three capitalization rule codes to their checks, none with a fix; KVT-CAP-002 and
 * KVT-CAP-004 are also marked for TeX fragments, while KVT-CAP-001 takes the whole submission.
 */
#include "rules/capitalization/capitalization.hpp"
#include "rules/capitalization/checks.hpp"

namespace kvt {

RuleTable capitalization_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-CAP-001", check_cap_001, Fixes::No},
      {"KVT-CAP-002", RuleScope::TexFragment, check_cap_002, Fixes::No},
      {"KVT-CAP-004", RuleScope::TexFragment, check_cap_004, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
