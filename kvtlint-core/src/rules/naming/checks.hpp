// The naming rules' functions, for their tests; the engine knows the family
// through naming.hpp alone.
//
// Language names in the text and publisher and journal names in the
// bibliography are compared with the canonical forms of the terms lexicon;
// every finding carries a fix that writes the canonical form in place of the
// misspelled characters.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_name_001(const TexInput& input);
std::vector<Violation> check_name_002(const BibInput& input);

}  // namespace kvt
