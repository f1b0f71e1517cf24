// Operator rules: symbol-plus-noun constructs, transposes, blank lines around
// display equations and the class's operator shortcuts.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable operators_rules();

}  // namespace kvt
