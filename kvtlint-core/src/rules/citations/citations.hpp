// Citation rules: software packages cited at their first mention, no
// citations nested in hand-written parentheses, no hand-written author-year
// references.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable citations_rules();

}  // namespace kvt
