// Typography rules: figure and table captions.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable typography_rules();

}  // namespace kvt
