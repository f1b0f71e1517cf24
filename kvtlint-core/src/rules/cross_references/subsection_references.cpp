#include "base/regex.hpp"
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/ref_context.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex SUBSECTION_RE{R"re((?-u)\bSubsection[s]?\s*~?\s*\d)re"};
// The word alone at the end of a text, waiting for a tie and a number.
const LazyRegex SUBSECTION_TAIL_RE{R"re((?-u)\bSubsection[s]?\s*\z)re"};

constexpr std::string_view kSuggestion =
    "Use 'Section N.N' (or 'Section~\\ref{<label>}'), not 'Subsection N.N'.";

bool starts_with_digit(const Node* node) {
  return node != nullptr && node->is_chars() && !node->text().empty() && node->text()[0] >= '0' &&
         node->text()[0] <= '9';
}

}  // namespace

// Flags "Subsection 3.2" in prose: the journal calls every level a section
// ("Section 3.2", better "Section~\ref{sec:fit}"). The tie in "Subsections~4"
// is a node of its own, so the word, the tie and the number are also looked
// for across three sibling nodes.
std::vector<Violation> check_xref_003(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.prose_runs()) {
    const Site& site = input.facts.site(id);
    const std::string_view text = site.node()->text();
    if (text.find("Subsection") == std::string_view::npos) continue;
    BytePositions positions(*site.node());
    SUBSECTION_RE->for_each(text, [&](Span match) {
      out.push_back(tex_violation(input.path, input.line_index(), positions.at(match.start),
                                  "KVT-XREF-003", std::string(kSuggestion)));
      return true;
    });
    const Node* tie = site.next_sibling();
    if (tie == nullptr || !tie->is_specials() || tie->text() != "~") continue;
    if (!starts_with_digit(site.siblings[site.index + 2])) continue;
    // "Subsections" and its trailing blanks: eleven bytes before the blanks.
    if (const auto m = tail_match(*SUBSECTION_TAIL_RE, text, 11)) {
      out.push_back(tex_violation(input.path, input.line_index(), positions.at(m->whole().start),
                                  "KVT-XREF-003", std::string(kSuggestion)));
    }
  }
  return out;
}

}  // namespace kvt
