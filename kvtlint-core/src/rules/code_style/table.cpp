/*
 * Registers the code style family: each row gives a rule, the input it reads (raw source for the
 * width rule, TeX fragments for the rest) and whether it offers fixes.
 */
#include "rules/code_style/checks.hpp"
#include "rules/code_style/code_style.hpp"

namespace kvt {

RuleTable code_style_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-WIDTH-001", RuleScope::RawSource, check_width_001, Fixes::No},
      {"KVT-CODE-001", RuleScope::TexFragment, check_code_001, Fixes::No},
      {"KVT-CODE-002", RuleScope::TexFragment, check_code_002, Fixes::Yes},
      {"KVT-CODE-003", RuleScope::TexFragment, check_code_003, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
