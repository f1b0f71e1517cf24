#include "engine/registry.hpp"

#include <vector>

#include "rules/code_style/code_style.hpp"
#include "rules/markup/markup.hpp"
#include "rules/operators/operators.hpp"

namespace kvt {

std::span<const RuleRow> registered_rules() {
  static const std::vector<RuleRow>* const kRows = [] {
    auto* rows = new std::vector<RuleRow>();
    for (const RuleTable family : {markup_rules(), code_style_rules(), operators_rules()}) {
      rows->insert(rows->end(), family.begin(), family.end());
    }
    return rows;
  }();
  return *kRows;
}

std::span<const std::string_view> rules_not_built_yet() {
  static constexpr std::string_view kIds[] = {
      "KVT-ABBR-001",   "KVT-BIBTEX-001", "KVT-BIBTEX-002", "KVT-BIBTEX-003", "KVT-BIBTEX-004",
      "KVT-BIBTEX-005", "KVT-CAP-001",    "KVT-CAP-002",    "KVT-CAP-004",    "KVT-CITE-002",
      "KVT-CITE-003",   "KVT-CITE-004",   "KVT-HOUSE-001",  "KVT-HOUSE-002",  "KVT-HOUSE-003",
      "KVT-NAME-001",   "KVT-NAME-002",   "KVT-PRE-001",    "KVT-PRE-002",    "KVT-PRE-003",
      "KVT-PRE-004",    "KVT-PRE-005",    "KVT-PRE-006",    "KVT-PRE-007",    "KVT-PRE-008",
      "KVT-REFS-001",   "KVT-REFS-003",   "KVT-REFS-004",   "KVT-REFS-005",   "KVT-REFS-006",
      "KVT-REFS-007",   "KVT-STRUCT-001", "KVT-STRUCT-002", "KVT-STRUCT-003", "KVT-STRUCT-004",
      "KVT-STRUCT-005", "KVT-STRUCT-006", "KVT-TYPO-001",   "KVT-TYPO-002",   "KVT-TYPO-003",
      "KVT-TYPO-004",   "KVT-XREF-001",   "KVT-XREF-002",   "KVT-XREF-003",   "KVT-XREF-004",
      "KVT-XREF-005",   "KVT-XREF-006",   "KVT-XREF-007",
  };
  return kIds;
}

std::span<const std::string_view> project_rule_ids() {
  static constexpr std::string_view kIds[] = {"KVT-PROJECT-001", "KVT-PROJECT-002"};
  return kIds;
}

}  // namespace kvt
