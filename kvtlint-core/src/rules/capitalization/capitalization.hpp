// Capitalization rules: title style of the article title, sentence style of
// section titles and of keywords.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable capitalization_rules();

}  // namespace kvt
