// KVT-BIBTEX-001, -002 and -005: what the parser recorded about keys and
// fields: entries without a key, keys used twice, fields given twice.
#include <string>
#include <vector>

#include "rules/bibtex_entries/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

// Flags a cited entry whose citation key is empty: it cannot be cited by key,
// and BibTeX stops at it.
//   @article{, author = ...}        -> @article{Smith2020, author = ...}
std::vector<Violation> check_bibtex_001(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission))
    if (entry->key.empty())
      out.push_back(entry_violation(input.path, *entry, "KVT-BIBTEX-001",
                                    "Give this entry a non-empty citation key."));
  return out;
}

// Flags an entry whose key repeats an earlier entry's key in the same
// database: BibTeX uses the first and drops the second with a warning.
//   @book{smith2020, ...} @article{smith2020, ...}   -> smith2020a / smith2020b
std::vector<Violation> check_bibtex_002(const BibInput& input) {
  std::vector<Violation> out;
  for (const DuplicateBlockKey& duplicate : input.library.duplicate_block_keys) {
    if (duplicate.key.empty()) continue;
    out.push_back(entry_violation(
        input.path, duplicate.entry, "KVT-BIBTEX-002",
        fill_template("Citation key {quoted_key} is used more than once; rename one (e.g., add a "
                      "suffix 'a' / 'b').",
                      {{"key", duplicate.key}})));
  }
  return out;
}

// Flags an entry that gives one field twice: BibTeX keeps only one of the
// values, silently.
//   @misc{k, title = {A}, title = {B}}   -> @misc{k, title = {B}}
std::vector<Violation> check_bibtex_005(const BibInput& input) {
  std::vector<Violation> out;
  for (const DuplicateFieldKey& duplicate : input.library.duplicate_field_keys) {
    std::string fields = " a field";
    if (!duplicate.field_names.empty()) {
      fields = " field(s) ";
      for (std::size_t i = 0; i < duplicate.field_names.size(); ++i) {
        if (i > 0) fields += ", ";
        fields += duplicate.field_names[i];
      }
    }
    const std::string entry =
        duplicate.entry.key.empty() ? "this entry" : "entry " + py_repr(duplicate.entry.key);
    out.push_back(entry_violation(input.path, duplicate.entry, "KVT-BIBTEX-005",
                                  "Remove the duplicate" + fields + " in " + entry +
                                      "; BibTeX keeps only the first occurrence and silently "
                                      "drops the rest."));
  }
  return out;
}

}  // namespace kvt
