// Preamble rules: the journal's document class and the metadata macros it wants.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable preamble_rules();

}  // namespace kvt
