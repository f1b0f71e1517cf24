// The BibTeX entry rules' functions, for the family table and the tests; the
// engine knows the family through bibtex_entries.hpp alone.
#pragma once

#include <cstddef>
#include <vector>

#include "intake/bib/model.hpp"
#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_bibtex_001(const BibInput& input);
std::vector<Violation> check_bibtex_002(const BibInput& input);
std::vector<Violation> check_bibtex_003(const BibInput& input);
std::vector<Violation> check_bibtex_004(const BibInput& input);
std::vector<Violation> check_bibtex_005(const BibInput& input);

// The number of names in the entry's author field, split at a lower-case
// " and "; 0 without an author field.
std::size_t author_count(const Entry& entry);

}  // namespace kvt
