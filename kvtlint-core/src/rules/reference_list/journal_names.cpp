#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/patterns.hpp"
#include "rules/reference_list/words.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

using namespace reference_list_patterns;

namespace {

bool is_abbreviated(std::string_view journal) {
  if (ABBREV_RE->is_match(journal)) return true;
  std::size_t bare = 0;
  ABBREV_BAREWORD_RE->for_each(journal, [&](Span) { return ++bare < 2; });
  return bare >= 2;
}

}  // namespace

// Flags an abbreviated journal name in a cited entry: the reference list
// spells journal names out.
//   journal = {Comput Stat Data Anal}   -> journal = {Computational Statistics & Data Analysis}
//   journal = {J. Ord. Kinet.}          -> journal = {Journal of Ordinal Kinetics}
// One bare word that could be an abbreviation (Cell, Molecular Cell) passes.
std::vector<Violation> check_refs_005(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    const auto journal = nonempty_field(*entry, "journal");
    if (!journal || !is_abbreviated(strip_latex(*journal))) continue;
    out.push_back(entry_violation(
        input.path, *entry, "KVT-REFS-005",
        "Expand the journal name (e.g., 'J. Ord. Kinet.' \u2192 'Journal of Ordinal Kinetics')."));
  }
  return out;
}

// Flags a journal name of a cited entry that is not in title case: every word
// but the small ones after the first starts with a capital.
//   journal = {Statistics and computing}   -> journal = {Statistics and Computing}
// Abbreviated names are left to KVT-REFS-005.
std::vector<Violation> check_refs_007(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    const auto journal = nonempty_field(*entry, "journal");
    if (!journal) continue;
    const std::string s = strip_latex(*journal);
    if (ABBREV_RE->is_match(s)) continue;
    const std::vector<std::string_view> words = visible_words(s);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0 &&
          is_journal_small_word(ascii_lower(NON_LETTER_RE->replace_all_literal(words[i], ""))))
        continue;
      if (word_is_uppercase_start(words[i])) continue;
      out.push_back(entry_violation(
          input.path, *entry, "KVT-REFS-007",
          fill_template("Capitalize the principal words of the journal title in entry {key}.",
                        {{"key", quoted_entry_key(*entry)}})));
      break;
    }
  }
  return out;
}

}  // namespace kvt
