// KVT-CITE-002: the first mention of a software package is cited in its
// paragraph. The first mention is counted over the whole submission, so the
// rule runs once over every TeX-like document in run order.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "intake/tex/extract.hpp"
#include "rules/citations/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

const LazyRegex BLANK_LINE_RE{R"(\n\s*\n)"};

// A blank line needs two line ends; most texts between two macros hold fewer,
// and memchr tells so faster than the pattern.
bool holds_blank_line(std::string_view text) {
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos || text.find('\n', first + 1) == std::string_view::npos)
    return false;
  return BLANK_LINE_RE->find(text).has_value();
}
const LazyRegex SENTENCE_BREAK_RE{R"(\.\s)"};
const LazyRegex BARE_URL_RE{R"((?i)(?:https?://|www\.)\S)"};
const LazyRegex RMD_BRACKET_RE{R"(\[\s*@[A-Za-z][\w:.\-]*)"};
const LazyRegex RMD_BARE_AT_RE{R"(@[A-Za-z][\w:.\-]*)"};
const LazyRegex TEXTUAL_AUTHOR_YEAR_RE{
    R"(\b[A-Z][A-Za-z'\u{00C0}-\u{017F}]{2,}(?:\s+(?:and|&)\s+[A-Z][A-Za-z'\u{00C0}-\u{017F}]{2,}|\s+et\s+al\.?)?\s*\((?:18|19|20)\d{2}\b)"};

// Only these count as citing a package; \nocite and the capitalised forms do not.
constexpr std::array<std::string_view, 7> CITATION_MACROS = {
    "cite", "citet", "citep", "citealp", "citealt", "citeyear", "citeauthor"};
// Parts of R itself, never cited.
constexpr std::array<std::string_view, 14> BASE_PACKAGES = {
    "base",    "grid",    "stats",    "stats4",   "tcltk",    "tools",    "utils",
    "methods", "splines", "compiler", "datasets", "graphics", "parallel", "grDevices"};
// Titles, keywords and headings: a citation there would be out of place.
constexpr std::array<std::string_view, 11> NO_CITE_ZONE_MACROS = {
    "title",   "Title",      "Keywords",      "Plaintitle", "Shorttitle",  "Plainkeywords",
    "section", "subsection", "subsubsection", "paragraph",  "subparagraph"};
constexpr std::array<std::string_view, 8> DEFINITION_MACROS = {
    "def",          "edef",          "newcommand",     "newcommand*",
    "renewcommand", "renewcommand*", "providecommand", "providecommand*"};
// A mention in the abstract or the reference list does not need its own
// citation, but one that is cited there still counts as the first mention.
constexpr std::array<std::string_view, 2> SOFT_ZONE_ENVIRONMENTS = {"thebibliography", "abstract"};
constexpr std::array<std::string_view, 3> SOFT_ZONE_MACROS = {"bibitem", "Plainabstract",
                                                              "Abstract"};
constexpr std::array<std::string_view, 6> TABULAR_ENVIRONMENTS = {
    "tabular", "tabbing", "tabular*", "tabularx", "longtable", "supertabular"};
// "\\" is the macro named by one backslash: the row break.
constexpr std::array<std::string_view, 7> ROW_BOUNDARY_MACROS = {
    "\\", "hline", "midrule", "toprule", "cmidrule", "bottomrule", "tabularnewline"};
constexpr std::array<std::string_view, 15> WRAPPER_MACROS = {
    "url",    "href",   "mbox",   "fbox",   "emph",   "text",      "uline",     "textbf",
    "textit", "texttt", "textsf", "textsc", "textrm", "underline", "textnormal"};

// Characters of look-ahead read after a package name, and how many of them
// the URL test looks at.
constexpr std::size_t kLookAheadChars = 120;
constexpr std::size_t kUrlWindowChars = 60;

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

template <std::size_t N>
bool has_macro_in(const Ancestors& ancestors, const std::array<std::string_view, N>& names) {
  return std::any_of(ancestors.begin(), ancestors.end(), [&](const Node* node) {
    return node->is_macro() && in_list(names, node->name());
  });
}

template <std::size_t N>
bool has_environment_in(const Ancestors& ancestors, const std::array<std::string_view, N>& names) {
  return std::any_of(ancestors.begin(), ancestors.end(), [&](const Node* node) {
    return node->is_environment() && in_list(names, node->name());
  });
}

bool is_inside_soft_no_cite_zone(const Ancestors& ancestors) {
  return has_environment_in(ancestors, SOFT_ZONE_ENVIRONMENTS) ||
         has_macro_in(ancestors, SOFT_ZONE_MACROS);
}

bool is_citation_macro(const Node& node) {
  // Every listed name is of the cite class, whose bit turns most nodes away
  // without a name comparison.
  return node.is_macro() && node.has_class(kCiteMacro) && in_list(CITATION_MACROS, node.name());
}

// Some node of `slots` or below is a citation macro.
bool slots_hold_citation(SlotView slots) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (is_citation_macro(*node) || slots_hold_citation(children_slots(*node))) return true;
  }
  return false;
}

// What a paragraph (a slot range) holds that counts as a citation.
struct ParagraphCitations {
  bool cite_macro = false;  // a citation macro at any depth
  bool rmd = false;         // an R Markdown citation: [@key] or @key not after a letter
  bool textual = false;     // Author (2020), Author and Other (2020), Author et al. (2020)
};

bool has_rmd_citation(std::string_view text) {
  if (RMD_BRACKET_RE->find(text)) return true;
  bool found = false;
  RMD_BARE_AT_RE->for_each(text, [&](Span m) {
    // An at sign right after a letter is an e-mail address.
    const bool after_letter =
        m.start > 0 && std::isalpha(static_cast<unsigned char>(text[m.start - 1])) != 0;
    found = !after_letter;
    return !found;
  });
  return found;
}

// The slot list a node sits in is known by its first filled slot: every node
// belongs to exactly one list.
const Node* list_key(SlotView slots) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] != nullptr) return slots[i];
  return nullptr;
}

// Paragraph spans and what they hold, worked out once per slot list and span:
// a long paragraph naming many packages is read once, not once per package.
class Paragraphs {
 public:
  // The paragraph around slot `index`: one past the nearest boundary before it
  // up to the nearest boundary after it. A boundary is a text holding a blank
  // line or, inside a table, a row-ending macro.
  std::pair<std::size_t, std::size_t> span(SlotView slots, std::size_t index, bool in_tabular) {
    const std::vector<std::size_t>& marks = boundaries(slots, in_tabular);
    const auto after = std::upper_bound(marks.begin(), marks.end(), index);
    const std::size_t b = after == marks.end() ? slots.size() : *after;
    auto before = std::lower_bound(marks.begin(), marks.end(), index);
    const std::size_t a = before == marks.begin() ? 0 : *std::prev(before) + 1;
    return {a, b};
  }

  const ParagraphCitations& citations(SlotView slots, std::size_t a, std::size_t b) {
    const auto key = std::make_tuple(list_key(slots), a, b);
    const auto found = citations_.find(key);
    if (found != citations_.end()) return found->second;
    ParagraphCitations held;
    for (std::size_t i = a; i < b && i < slots.size(); ++i) {
      const Node* node = slots[i];
      if (node == nullptr) continue;
      if (!held.cite_macro)
        held.cite_macro = is_citation_macro(*node) || slots_hold_citation(children_slots(*node));
      if (node->is_chars()) {
        if (!held.rmd) held.rmd = has_rmd_citation(node->text());
        if (!held.textual) held.textual = TEXTUAL_AUTHOR_YEAR_RE->find(node->text()).has_value();
      }
    }
    return citations_.emplace(key, held).first->second;
  }

  bool cited(SlotView slots, std::size_t a, std::size_t b) {
    const ParagraphCitations& held = citations(slots, a, b);
    return held.cite_macro || held.rmd || held.textual;
  }

 private:
  const std::vector<std::size_t>& boundaries(SlotView slots, bool in_tabular) {
    const auto key = std::make_pair(list_key(slots), in_tabular);
    const auto found = boundaries_.find(key);
    if (found != boundaries_.end()) return found->second;
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Node* node = slots[i];
      if (node == nullptr) continue;
      const bool boundary =
          (node->is_chars() && holds_blank_line(node->text())) ||
          (in_tabular && node->is_macro() && in_list(ROW_BOUNDARY_MACROS, node->name()));
      if (boundary) marks.push_back(i);
    }
    return boundaries_.emplace(key, std::move(marks)).first->second;
  }

  std::map<std::pair<const Node*, bool>, std::vector<std::size_t>> boundaries_;
  std::map<std::tuple<const Node*, std::size_t, std::size_t>, ParagraphCitations> citations_;
};

// The package's sentence points to a web address within the next 60
// characters: a \url or \href, or a bare http(s):// or www. address.
bool url_references_pkg(SlotView slots, std::size_t index, std::size_t b) {
  // \url and \href leave a marker character; where the markers stand is kept
  // beside the text, so a marker character written in the text cannot fake one.
  constexpr char kMarker = '\x01';
  std::string text;
  std::size_t length = 0;  // characters in `text`
  std::vector<std::size_t> markers;
  for (std::size_t i = index + 1; i < b && i < slots.size() && length <= kLookAheadChars; ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (node->is_chars()) {
      // Only the first characters can reach the window; a long text is cut.
      const std::size_t room = kLookAheadChars + 1 - length;
      const std::string_view piece =
          node->text().substr(0, byte_offset_of_char(node->text(), room));
      text += piece;
      length += char_count(piece);
    } else if (node->is_macro("url") || node->is_macro("href")) {
      text += ' ';
      markers.push_back(length + 1);
      text += kMarker;
      text += ' ';
      length += 3;
    } else {
      text += ' ';
      length += 1;
    }
  }
  std::size_t end = byte_offset_of_char(text, kUrlWindowChars);
  if (const auto brk = SENTENCE_BREAK_RE->find(text)) end = std::min(end, brk->start);
  const std::string_view window = std::string_view(text).substr(0, end);
  const std::size_t window_chars = char_count(window);
  if (std::any_of(markers.begin(), markers.end(),
                  [&](std::size_t marker) { return marker < window_chars; }))
    return true;
  return BARE_URL_RE->find(window).has_value();
}

// One document's sites of groups and wrapper macros, sorted by node, to find
// the sibling list of a wrapper around a package name. A sorted list rather
// than a hash map: it is built over every group of the document.
using WrapperSites = std::vector<std::pair<const Node*, SiteId>>;

WrapperSites wrapper_sites(const DocumentFacts& facts) {
  WrapperSites out;
  const std::span<const Site> sites = facts.sites();
  for (std::size_t id = 0; id < sites.size(); ++id)
    if (sites[id].node()->is_group()) out.emplace_back(sites[id].node(), static_cast<SiteId>(id));
  // The facts list macros by name: no name comparisons per node.
  for (const std::string_view name : WRAPPER_MACROS)
    for (const SiteId id : facts.macros(name))
      out.emplace_back(facts.site(id).node(), id);
  std::sort(out.begin(), out.end());
  return out;
}

const SiteId* find_wrapper(const WrapperSites& wrappers, const Node* node) {
  const auto it =
      std::lower_bound(wrappers.begin(), wrappers.end(), node,
                       [](const auto& entry, const Node* n) { return entry.first < n; });
  return it != wrappers.end() && it->first == node ? &it->second : nullptr;
}

// A package inside \emph{...} or a brace group whose own paragraph cites.
bool cited_in_wrapper_paragraph(const Ancestors& ancestors, const DocumentFacts& facts,
                                const WrapperSites& wrappers, Paragraphs& paragraphs,
                                bool in_tabular) {
  if (in_tabular || ancestors.empty()) return false;
  for (const Node* ancestor : ancestors) {
    const SiteId* found = find_wrapper(wrappers, ancestor);
    if (found == nullptr) continue;
    const Site& site = facts.site(*found);
    const auto [a, b] = paragraphs.span(site.siblings, site.index, false);
    if (paragraphs.cited(site.siblings, a, b)) return true;
  }
  return false;
}

}  // namespace

// Flags the first mention of a software package that has no citation in its
// paragraph: the journal asks authors to cite every package they use, where
// the reader first meets it. Later mentions are never flagged.
//   We fit the model with \pkg{lme4}.                       -> flagged
//   We fit the model with \pkg{lme4} \citep{Bates2015}.     -> accepted
std::vector<Violation> check_cite_002(const SubmissionInput& input) {
  std::vector<Violation> out;
  const Terms& terms = TERMS();
  std::unordered_set<std::string> seen;
  for (const TexDocument& doc : input.submission.documents()) {
    const DocumentFacts& facts = *doc.facts;
    const std::span<const SiteId> mentions = facts.macros("pkg");
    if (mentions.empty()) continue;
    Paragraphs paragraphs;
    std::optional<WrapperSites> wrappers;
    for (const SiteId id : mentions) {
      const Site& site = facts.site(id);
      const Node& macro = *site.node();
      std::string name = macro_args_text(macro, site.siblings, site.index);
      if (name.empty() || terms.languages.contains(name)) continue;
      if (in_list(BASE_PACKAGES, name)) {
        seen.insert(std::move(name));
        continue;
      }
      const Ancestors ancestors = facts.ancestors(id);
      if (has_macro_in(ancestors, NO_CITE_ZONE_MACROS) ||
          has_macro_in(ancestors, DEFINITION_MACROS))
        continue;
      const bool in_tabular = has_environment_in(ancestors, TABULAR_ENVIRONMENTS);
      const bool cite_ancestor =
          std::any_of(ancestors.begin(), ancestors.end(),
                      [](const Node* node) { return is_citation_macro(*node); });
      const auto [a, b] = paragraphs.span(site.siblings, site.index, in_tabular);
      if (is_inside_soft_no_cite_zone(ancestors)) {
        if (cite_ancestor || paragraphs.citations(site.siblings, a, b).cite_macro)
          seen.insert(std::move(name));
        continue;
      }
      if (!seen.insert(name).second || cite_ancestor) continue;
      if (paragraphs.cited(site.siblings, a, b) || url_references_pkg(site.siblings, site.index, b))
        continue;
      if (!wrappers) wrappers = wrapper_sites(facts);
      if (cited_in_wrapper_paragraph(ancestors, facts, *wrappers, paragraphs, in_tabular)) continue;
      out.push_back(tex_violation(
          doc.path(), doc.tex().line_index(), macro.pos, "KVT-CITE-002",
          "Add a citation for \\pkg{" + name + "} (e.g., \\citep{\u2026}) within this paragraph."));
    }
  }
  return out;
}

}  // namespace kvt
