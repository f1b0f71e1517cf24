#include "rules/naming/checks.hpp"
#include "rules/naming/naming.hpp"

namespace kvt {

RuleTable naming_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-NAME-001", RuleScope::TexFragment, check_name_001},
      {"KVT-NAME-002", check_name_002},
  };
  return kRows;
}

}  // namespace kvt
