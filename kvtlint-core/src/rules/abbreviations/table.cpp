/*
 * Lists the single abbreviation rule, KVT-ABBR-001, as the family's rule table for the engine.
 */
#include "rules/abbreviations/abbreviations.hpp"
#include "rules/abbreviations/checks.hpp"

namespace kvt {

RuleTable abbreviations_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-ABBR-001", RuleScope::TexFragment, check_abbr_001, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
