#include "rules/structure/checks.hpp"
#include "rules/structure/structure.hpp"

namespace kvt {

RuleTable structure_rules() {
  // The skeleton is a property of the whole article, so none of these runs on
  // the paragraphs of an R Markdown document.
  static constexpr RuleRow kRows[] = {
      {"KVT-STRUCT-001", RuleScope::TexFile, check_struct_001, Fixes::No},
      {"KVT-STRUCT-002", RuleScope::TexFile, check_struct_002, Fixes::Yes},
      {"KVT-STRUCT-003", RuleScope::TexFile, check_struct_003, Fixes::No},
      {"KVT-STRUCT-004", RuleScope::TexFile, check_struct_004, Fixes::No},
      {"KVT-STRUCT-005", RuleScope::TexFile, check_struct_005, Fixes::Yes},
      {"KVT-STRUCT-006", RuleScope::TexFile, check_struct_006, Fixes::Yes},
  };
  return kRows;
}

}  // namespace kvt
