#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/reference_list.hpp"

namespace kvt {

RuleTable reference_list_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-REFS-001", check_refs_001}, {"KVT-REFS-003", check_refs_003},
      {"KVT-REFS-004", check_refs_004}, {"KVT-REFS-005", check_refs_005},
      {"KVT-REFS-006", check_refs_006}, {"KVT-REFS-007", check_refs_007},
  };
  return kRows;
}

}  // namespace kvt
