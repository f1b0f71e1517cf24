#include "rules/markup/checks.hpp"
#include "rules/markup/markup.hpp"

namespace kvt {

RuleTable markup_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-MARKUP-001", RuleScope::TexFragment, check_markup_001},
      {"KVT-MARKUP-002", RuleScope::TexFragment, check_markup_002},
      {"KVT-MARKUP-003", RuleScope::TexFragment, check_markup_003},
      {"KVT-MARKUP-004", RuleScope::TexFragment, check_markup_004},
  };
  return kRows;
}

}  // namespace kvt
