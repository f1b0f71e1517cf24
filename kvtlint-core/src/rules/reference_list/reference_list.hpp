// Reference-list rules: years, DOIs, markup, journal names and title style of
// the cited bibliography entries.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable reference_list_rules();

}  // namespace kvt
