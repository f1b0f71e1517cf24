// KVT-CITE-004: author-year references typed by hand instead of a citation command.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "intake/tex/prose.hpp"
#include "rules/citations/checks.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex HARDCODED_CITE_RE{
    R"(\(\s*(?P<surname>[A-Z][A-Za-z.'\-]+)(?:\s+(?:et\s+al\.?|and\s+[A-Z][A-Za-z.'\-]+))?,\s*(?:19|20)\d{2}[a-z]?\s*\))"};

// (May, 2020) is a date, not a citation.
constexpr std::array<std::string_view, 24> MONTH_NAMES = {
    "Jan",   "Feb",    "Mar",     "Apr",     "May",      "Jun",      "Jul",      "Aug",
    "Sep",   "Oct",    "Nov",     "Dec",     "June",     "July",     "Sept",     "March",
    "April", "August", "January", "October", "February", "November", "December", "September"};

// Whether `text` holds a '(' followed, after blanks, by a capital letter, as
// every HARDCODED_CITE_RE match does. Most parentheses in prose open on a
// lower-case word or a number.
bool may_hold_reference(std::string_view text) {
  return paren_then(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_month(std::string_view word) {
  return std::find(MONTH_NAMES.begin(), MONTH_NAMES.end(), word) != MONTH_NAMES.end();
}

// Text a reader never sees as prose: verbatim material, the reference list,
// and the arguments of \url, \code and \verb.
bool in_literal_text(const DocumentFacts& facts, SiteId id) {
  const Site& site = facts.site(id);
  if (site.in_verbatim || (site.ancestor_classes & kBibliographyEnvironment) != 0) return true;
  return any_macro_ancestor(facts.ancestors(id), [](std::string_view name) {
    return name == "url" || name == "code" || name == "verb";
  });
}

}  // namespace

// Flags author-year references written out by hand: they escape the
// bibliography style and the reference list. Dates such as (May, 2020) pass.
//   as shown before (Smith, 2020)    -> as shown before \citep{Smith2020}
std::vector<Violation> check_cite_004(const TexInput& input) {
  std::vector<Violation> out;
  const std::span<const Site> sites = input.facts.sites();
  for (std::size_t id = 0; id < sites.size(); ++id) {
    const Node& node = *sites[id].node();
    if (!node.is_chars() || !may_hold_reference(node.text())) continue;
    std::optional<bool> skipped;  // asked once per node, when a match needs it
    BytePositions positions(node);
    for (const Captures& match : HARDCODED_CITE_RE->captures_all(node.text())) {
      if (is_month(match.str("surname"))) continue;
      if (!skipped) skipped = in_literal_text(input.facts, static_cast<SiteId>(id));
      if (*skipped) break;
      const std::string_view text = match.str(0);
      out.push_back(tex_violation(
          input.path, input.line_index(), positions.at(match.whole().start), "KVT-CITE-004",
          fill_template("Replace the hardcoded reference {quoted_match} with a natbib command "
                        "(e.g., \\citet{Key}).",
                        {{"match", text}})));
    }
  }
  return out;
}

}  // namespace kvt
