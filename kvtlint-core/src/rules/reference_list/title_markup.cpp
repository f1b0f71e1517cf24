#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/patterns.hpp"
#include "rules/reference_list/words.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

using namespace reference_list_patterns;

namespace {

// At most one finding for one field of one entry: a bare language name, and
// in a title also a bare package name or a leading package-like identifier.
void check_refs_004_field(std::vector<Violation>& out, const std::string& path, const Entry& entry,
                          std::string_view field_name, bool is_title) {
  const auto value = nonempty_field(entry, field_name);
  if (!value) return;
  const Terms& terms = TERMS();
  const std::string key = quoted_entry_key(entry);
  if (const auto term = title_mentions_unwrapped(*value, terms.languages)) {
    out.push_back(entry_violation(
        path, entry, "KVT-REFS-004",
        fill_template(
            "Wrap {quoted_term} in \\proglang{{term}} in the {field_label} of entry "
            "{key}.",
            {{"term", *term}, {"field_label", is_title ? "title" : "note field"}, {"key", key}})));
    return;
  }
  if (!is_title) return;
  if (const auto term = title_mentions_unwrapped(*value, terms.r_packages)) {
    out.push_back(entry_violation(
        path, entry, "KVT-REFS-004",
        fill_template("Wrap {quoted_term} in \\pkg{{term}} in the title of entry {key}.",
                      {{"term", *term}, {"key", key}})));
    return;
  }
  if (starts_with_markup(*value)) return;
  const auto caps = TITLE_PACKAGE_PREFIX_RE->captures(*value);
  if (!caps) return;
  const std::string_view ident = caps->str(1);
  if (is_title_small_word(ascii_lower(ident)) || terms.languages.contains(ident)) return;
  out.push_back(entry_violation(
      path, entry, "KVT-REFS-004",
      fill_template("The leading identifier {quoted_ident} looks like a package name; wrap it in "
                    "\\pkg{{ident}} in the title of entry {key}.",
                    {{"ident", ident}, {"key", key}})));
}

}  // namespace

// Flags language and package names written bare in the titles (and language
// names in the notes) of cited entries; the reference list typesets them in
// the journal's markup like the text does.
//   title = {Fitting Models in R}        -> title = {Fitting Models in \proglang{R}}
//   title = {fastfit: Seamless Fitting}  -> title = {\pkg{fastfit}: Seamless Fitting}
// Title findings come first, then note findings.
std::vector<Violation> check_refs_004(const BibInput& input) {
  std::vector<Violation> out;
  const std::vector<const Entry*> entries = referenced_entries(input.library, input.submission);
  for (const Entry* entry : entries)
    check_refs_004_field(out, input.path, *entry, "title", true);
  for (const Entry* entry : entries)
    check_refs_004_field(out, input.path, *entry, "note", false);
  return out;
}

}  // namespace kvt
