#include <string>
#include <unordered_map>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/prose.hpp"
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex FIG_TAB_NUMBER_RE{
    R"re(\b(?:Figure|Fig\.|Figures|Table|Tab\.|Tables)\s+\d+[a-z]*)re"};
const LazyRegex CITE_FOLLOWERS_RE{R"re(^\s*(?:in|of|from|on)\s*[`'(\[]?\s*\z)re",
                                  Regex::kInterpreted};
const LazyRegex INSIDE_AUTHOR_YEAR_PAREN_RE{
    R"re(\(\s*(?:[A-Z][A-Za-z\-']+(?:,\s*[A-Z][A-Za-z\-']+|\s+(?:and|&)\s+[A-Z][A-Za-z\-']+)*\s+)?(?:19|20)\d{2}[a-z]?(?:,\s*p\.?\s*\d+)?,\s*\z)re",
    Regex::kInterpreted};
const LazyRegex ANAPHORIC_PAPER_REF_RE{
    R"re((?i)^\s*(?:in|of|from|on)\s+(?:that|their|the\s+(?:cited|referenced))\s+(?:paper|article|study|work)\b)re",
    Regex::kInterpreted};

// How far back a hand-written author-year parenthesis may open.
constexpr std::size_t kAuthorYearReach = 60;

bool is_cite_node(const Node* node) {
  return node != nullptr && node->is_macro() && is_cite_macro(node->name());
}

// The innermost \footnote around the text cites something: its figure
// numbers belong to the cited work. Answers are kept per footnote, so a long
// footnote full of numbers is searched once.
class FootnoteCites {
 public:
  bool innermost_cites(const Ancestors& ancestors) {
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      const Node* node = *it;
      if (!node->is_macro("footnote")) continue;
      const auto [entry, fresh] = known_.try_emplace(node, false);
      if (fresh) {
        for (const auto& slot : node->args) {
          if (slot && slot->is_group() &&
              any_node_below(slot->children, [](const Node& n) { return is_cite_node(&n); })) {
            entry->second = true;
            break;
          }
        }
      }
      return entry->second;
    }
    return false;
  }

 private:
  std::unordered_map<const Node*, bool> known_;
};

// A figure or table number that belongs to another work, not to this one.
bool refers_elsewhere(const Site& site, SiteId id, const DocumentFacts& facts,
                      std::string_view text, Span match, FootnoteCites& footnotes) {
  // The match stops at a sub-number ("Table 14.1 in \cite{...}"); what
  // follows the whole number tells whose table it is.
  std::string_view after = text.substr(match.end);
  while (after.size() >= 2 && after[0] == '.' && after[1] >= '0' && after[1] <= '9') {
    after.remove_prefix(1);
    while (!after.empty() && after[0] >= '0' && after[0] <= '9')
      after.remove_prefix(1);
  }
  if (is_cite_node(site.next_sibling()) && CITE_FOLLOWERS_RE->is_match(after)) return true;
  std::size_t window = match.start > kAuthorYearReach ? match.start - kAuthorYearReach : 0;
  window = floor_char_boundary(text, window);
  if (INSIDE_AUTHOR_YEAR_PAREN_RE->is_match(text.substr(window, match.start - window))) return true;
  if (ANAPHORIC_PAPER_REF_RE->is_match(after)) return true;
  const Ancestors ancestors = facts.ancestors(id);
  if (footnotes.innermost_cites(ancestors)) return true;
  return any_ancestor_in(ancestors, kCiteMacro);
}

}  // namespace

// Flags figure and table numbers written by hand in prose, which go stale as
// soon as a float moves: "as shown in Figure 2" should be "as shown in
// Figure~\ref{fig:fit}". Numbers that belong to a cited work ("Figure 2 in
// \citet{x}", "(Smith 2010, Figure 3)", "Figure 1 of the cited paper", a
// citing footnote) are left alone.
std::vector<Violation> check_xref_001(const TexInput& input) {
  std::vector<Violation> out;
  FootnoteCites footnotes;
  for (const SiteId id : input.facts.prose_runs()) {
    const Site& site = input.facts.site(id);
    const std::string_view text = site.node()->text();
    if (text.find("Fig") == std::string_view::npos && text.find("Tab") == std::string_view::npos)
      continue;
    BytePositions positions(*site.node());
    FIG_TAB_NUMBER_RE->for_each(text, [&](Span match) {
      if (refers_elsewhere(site, id, input.facts, text, match, footnotes)) return true;
      const std::string_view matched = std::string_view(text).substr(match.start, match.size());
      // The nouns are ASCII letters with an optional period; white space follows.
      std::size_t noun_end = 0;
      while (noun_end < matched.size() &&
             (matched[noun_end] == '.' || (matched[noun_end] >= 'A' && matched[noun_end] <= 'z')))
        ++noun_end;
      out.push_back(tex_violation(
          input.path, input.line_index(), positions.at(match.start), "KVT-XREF-001",
          fill_template("Replace {quoted_match} with '{noun}~\\ref{<label>}'.",
                        {{"match", matched}, {"noun", matched.substr(0, noun_end)}})));
      return true;
    });
  }
  return out;
}

}  // namespace kvt
