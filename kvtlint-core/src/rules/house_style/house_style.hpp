// House-style rules: e.g./i.e. with a comma, ordinal editions, and no reloading
// of packages the journal class loads.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable house_style_rules();

}  // namespace kvt
