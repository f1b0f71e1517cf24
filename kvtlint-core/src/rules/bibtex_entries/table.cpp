/*
 * Binds each of the five KVT-BIBTEX rule codes to its check function, none of them offering an
 * automatic fix, and hands the rows out as the family's table.
 */
#include "rules/bibtex_entries/bibtex_entries.hpp"
#include "rules/bibtex_entries/checks.hpp"

namespace kvt {

RuleTable bibtex_entries_rules() {
  static constexpr RuleRow kRows[] = {
      {"KVT-BIBTEX-001", check_bibtex_001, Fixes::No},
      {"KVT-BIBTEX-002", check_bibtex_002, Fixes::No},
      {"KVT-BIBTEX-003", check_bibtex_003, Fixes::No},
      {"KVT-BIBTEX-004", check_bibtex_004, Fixes::No},
      {"KVT-BIBTEX-005", check_bibtex_005, Fixes::No},
  };
  return kRows;
}

}  // namespace kvt
