// Structure rules: the article skeleton the journal expects — a closing
// summary before the references, American "Acknowledgments", descriptive
// appendix titles, references from BibTeX, \And between authors and a page
// break before the appendix.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable structure_rules();

}  // namespace kvt
