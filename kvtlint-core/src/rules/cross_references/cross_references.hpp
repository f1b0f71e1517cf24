// Cross-reference rules: numbering by \ref, reference nouns, equation and
// float labels.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable cross_references_rules();

}  // namespace kvt
