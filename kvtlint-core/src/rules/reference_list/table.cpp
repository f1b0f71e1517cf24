#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/reference_list.hpp"

namespace kvt {

RuleTable reference_list_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-REFS-001", check_refs_001, Fixes::No},
      // A DOI fix needs a DOI lookup, which neither the command nor the module
      // configures: without one the rule only advises.
      {"KVT-REFS-003", check_refs_003, Fixes::No},
      {"KVT-REFS-004", check_refs_004, Fixes::No},
      {"KVT-REFS-005", check_refs_005, Fixes::No},
      {"KVT-REFS-006", check_refs_006, Fixes::No},
      {"KVT-REFS-007", check_refs_007, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
