// BibTeX entry rules: citation keys present and unique, the fields each entry
// type needs, \shortcites for long author lists, no repeated fields.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable bibtex_entries_rules();

}  // namespace kvt
