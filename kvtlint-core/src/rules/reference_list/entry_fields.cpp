#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/patterns.hpp"
#include "rules/support/bib_source.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

using namespace reference_list_patterns;

namespace {

// The year holds four ASCII digits before 2000 (the first four digits found;
// digits of other scripts do not count as a number).
bool year_before_2000(std::string_view year) {
  const auto digits = YEAR_RE->find(year);
  if (!digits) return false;
  int value = 0;
  for (const char c : year.substr(digits->start, digits->size())) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value < 2000;
}

bool doi_expected(const Entry& entry) {
  static constexpr std::string_view kTypes[] = {"article", "book", "incollection", "inproceedings",
                                                "manual"};
  const std::string type = ascii_lower(entry.entry_type);
  if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) return false;
  if (entry.field("doi") != nullptr) return false;
  const Field* year = entry.field("year");
  return year == nullptr || !year_before_2000(year->value);
}

}  // namespace

// Flags a cited entry with no year, which the reference list cannot show.
// A crossref'd entry takes its year from the parent.
//   @article{smith05, title = {...}}   -> add year = {2005}
std::vector<Violation> check_refs_001(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    if (entry->field("year") != nullptr || entry->field("crossref") != nullptr) continue;
    out.push_back(entry_violation(input.path, *entry, "KVT-REFS-001",
                                  "Add a year field to entry " + quoted_entry_key(*entry) + "."));
  }
  return out;
}

// Advises a DOI for cited articles, books, chapters, proceedings papers and
// manuals from 2000 on that carry none. With a DOI lookup configured the
// finding names the registered DOI and a fix inserts it after the entry head.
//   @article{smith05, year = {2005}, ...}   -> add doi = {10.xxxx/...}
std::vector<Violation> check_refs_003(const BibInput& input) {
  std::vector<Violation> out;
  const BibSource source(input.chars);
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    if (!doi_expected(*entry)) continue;
    const std::string key = quoted_entry_key(*entry);
    if (!input.doi_lookup) {
      out.push_back(entry_violation(input.path, *entry, "KVT-REFS-003",
                                    "Add a doi field to entry " + key + " if one is available."));
      continue;
    }
    std::map<std::string, std::string> fields;
    for (const Field& field : entry->fields)
      fields[field.name] = field.value;
    const std::optional<std::string> doi = input.doi_lookup(fields, ascii_lower(entry->entry_type));
    if (!doi) continue;
    std::string suggestion = fill_template(
        "DOI {quoted_doi} is registered for entry {key}; add doi = {{doi}} (use --fix to insert "
        "it).",
        {{"doi", *doi}, {"key", key}});
    // The head ends at the entry's first comma: nothing before it may be one.
    const CharSpan span = source.entry_span(*entry);
    const CharView entry_text = input.chars.substr(span.start, span.end - span.start);
    const std::string head = encode_utf8(entry_text.substr(0, entry_text.find(U',') + 1));
    if (const auto match = ENTRY_HEAD_RE->find(head)) {
      const std::size_t at = span.start + char_count(head.substr(0, match->end));
      Fix fix{"\n  doi = {" + *doi + "},", "insert doi = {" + *doi + "}", at, at};
      out.push_back(entry_violation_with_fix(input.path, *entry, "KVT-REFS-003",
                                             std::move(suggestion), std::move(fix)));
    } else {
      out.push_back(entry_violation(input.path, *entry, "KVT-REFS-003", std::move(suggestion)));
    }
  }
  return out;
}

}  // namespace kvt
