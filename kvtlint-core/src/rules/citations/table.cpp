/*
 * Registers the citation rules: each row pairs a rule id with its check function and says whether
 * that rule offers fixes.
 */
#include "rules/citations/checks.hpp"
#include "rules/citations/citations.hpp"

namespace kvt {

RuleTable citations_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-CITE-002", check_cite_002, Fixes::No},
      {"KVT-CITE-003", RuleScope::TexFragment, check_cite_003, Fixes::Yes},
      {"KVT-CITE-004", RuleScope::TexFragment, check_cite_004, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
