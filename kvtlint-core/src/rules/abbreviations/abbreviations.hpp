// Abbreviation rules: abbreviations in capitals without periods.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable abbreviations_rules();

}  // namespace kvt
