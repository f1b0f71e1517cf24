#include "rules/capitalization/capitalization.hpp"
#include "rules/capitalization/checks.hpp"

namespace kvt {

RuleTable capitalization_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-CAP-001", check_cap_001},
      {"KVT-CAP-002", RuleScope::TexFragment, check_cap_002},
      {"KVT-CAP-004", RuleScope::TexFragment, check_cap_004},
  };
  return kRows;
}

}  // namespace kvt
