#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/capitalization/checks.hpp"
#include "rules/capitalization/words.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// Starred headings parse as the plain macro with a star argument; the
// starred names are listed for headings built any other way.
constexpr std::array<std::string_view, 6> HEADING_MACROS = {
    "section", "section*", "subsection", "subsection*", "subsubsection", "subsubsection*"};

}  // namespace

// Flags a section title in title style instead of sentence style: a
// capitalised word that neither starts a sentence nor is a proper name, a
// lexicon name, an abbreviation or code; and a lower-case word after a colon.
//   \section{Model Fitting}            -> \section{Model fitting}
//   \section{Setup: preparing data}    -> \section{Setup: Preparing data}
// Names keep their case: \section{Monte Carlo methods}, \section{Using GLMs in R}.
std::vector<Violation> check_cap_002(const TexInput& input) {
  std::vector<Violation> out;
  std::vector<SiteId> headings;
  for (const std::string_view name : HEADING_MACROS) {
    const std::span<const SiteId> ids = input.facts.macros(name);
    headings.insert(headings.end(), ids.begin(), ids.end());
  }
  std::sort(headings.begin(), headings.end());
  for (const SiteId id : headings) {
    const Site& site = input.facts.site(id);
    const Node* group = caps::heading_argument(*site.node(), site.siblings, site.index);
    if (group == nullptr) continue;
    const std::string ident = identifier(caps::group_plain_text(group->children), 60);
    caps::check_sentence_style(
        input.path, input.line_index(), site.node()->pos, group->children,
        "Use sentence style: capitalise only the first word (proper names remain capitalised) "
        "in '" +
            ident + "'.",
        out);
    if (caps::lowercase_after_colon_offender(group->children)) {
      out.push_back(
          tex_violation(input.path, input.line_index(), site.node()->pos, "KVT-CAP-002",
                        "Use sentence style: capitalise the first word after ':' (or wrap it in "
                        "\\code{}/\\pkg{} if it is a code identifier or package name) in '" +
                            ident + "'."));
    }
  }
  return out;
}

}  // namespace kvt
