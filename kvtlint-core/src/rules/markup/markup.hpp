// Markup rules: language and package names, inline code and sectioning titles.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable markup_rules();

}  // namespace kvt
