// Naming rules: canonical spellings of language, publisher and journal names.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable naming_rules();

}  // namespace kvt
