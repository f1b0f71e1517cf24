/*
 * Builds one registry by joining each rule family's table, in the fixed family order below, into a
 * single vector; lookups by id scan it from the start. The project rules are only a constant list
 * of ids with no rows, so they never reach `rule_declares_fix` as declaring fixes.
 */
#include "engine/registry.hpp"

#include <vector>

#include "rules/abbreviations/abbreviations.hpp"
#include "rules/bibtex_entries/bibtex_entries.hpp"
#include "rules/capitalization/capitalization.hpp"
#include "rules/citations/citations.hpp"
#include "rules/code_style/code_style.hpp"
#include "rules/cross_references/cross_references.hpp"
#include "rules/house_style/house_style.hpp"
#include "rules/markup/markup.hpp"
#include "rules/naming/naming.hpp"
#include "rules/operators/operators.hpp"
#include "rules/preamble/preamble.hpp"
#include "rules/reference_list/reference_list.hpp"
#include "rules/structure/structure.hpp"
#include "rules/typography/typography.hpp"

namespace kvt {

std::span<const RuleRow> registered_rules() {
  // Built on first call and never freed, so every span handed out stays valid for the whole run;
  // the static local makes the one-time build safe across threads.
  static const std::vector<RuleRow>* const kRows = [] {
    auto* rows = new std::vector<RuleRow>();
    // This list's order is the registry order callers see; moving a family moves all of its rows
    // in the span.
    for (const RuleTable family :
         {code_style_rules(), abbreviations_rules(), typography_rules(), capitalization_rules(),
          structure_rules(), operators_rules(), house_style_rules(), naming_rules(),
          preamble_rules(), citations_rules(), markup_rules(), cross_references_rules(),
          bibtex_entries_rules(), reference_list_rules()}) {
      rows->insert(rows->end(), family.begin(), family.end());
    }
    return rows;
  }();
  return *kRows;
}

bool rule_declares_fix(std::string_view id) {
  for (const RuleRow& row : registered_rules()) {
    // The first row with the id decides; a later row with the same id is never consulted.
    if (row.rule_id == id) return row.fixes == Fixes::Yes;
  }
  return false;
}

std::span<const std::string_view> rules_not_built_yet() {
  // An empty span: no catalogue rule is listed as unbuilt.
  return {};
}

std::span<const std::string_view> project_rule_ids() {
  // Static storage, so the returned span outlives the call.
  static constexpr std::string_view kIds[] = {"KVT-PROJECT-001", "KVT-PROJECT-002"};
  return kIds;
}

}  // namespace kvt
