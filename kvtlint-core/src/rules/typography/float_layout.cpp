#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"
#include "rules/typography/checks.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 5> MACROS_BEFORE_CAPTION = {"label", "small", "centering",
                                                                   "scriptsize", "footnotesize"};

// Nothing of the float's content: a layout macro, or a blank run of at most
// two line feeds (a blank line or more separates content).
bool harmless_before_caption(const Node& node) {
  if (node.is_macro())
    return std::find(MACROS_BEFORE_CAPTION.begin(), MACROS_BEFORE_CAPTION.end(), node.name()) !=
           MACROS_BEFORE_CAPTION.end();
  if (!node.is_chars() || !is_blank_unicode(node.text())) return false;
  return std::count(node.text().begin(), node.text().end(), '\n') <= 2;
}

}  // namespace

// Flags footnotes inside tables: table notes belong in the caption.
// "\begin{table}...x\footnote{Imputed.}..." becomes "...\caption{... x is
// imputed.}".
std::vector<Violation> check_typo_003(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.macros("footnote")) {
    const Ancestors ancestors = input.facts.ancestors(id);
    if (!has_environment_ancestor(ancestors, "table") &&
        !has_environment_ancestor(ancestors, "table*"))
      continue;
    out.push_back(tex_violation(input.path, input.line_index(), input.facts.site(id).node()->pos,
                                "KVT-TYPO-003",
                                "Move footnote annotations into the caption text."));
  }
  return out;
}

// Flags a figure or table whose caption comes before its content: the
// journal sets captions below. "\begin{figure}\centering\caption{Fit.}
// \includegraphics{fit}" should put \includegraphics first.
std::vector<Violation> check_typo_004(const TexInput& input) {
  std::vector<SiteId> ids;
  for (std::string_view name : float_environment_names())
    for (const SiteId id : input.facts.environments(name))
      ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  std::vector<Violation> out;
  for (const SiteId id : ids) {
    const NodeList& children = input.facts.site(id).node()->children;
    const auto caption = std::find_if(children.begin(), children.end(),
                                      [](const Node& n) { return n.is_macro("caption"); });
    if (caption == children.end()) continue;
    if (!std::all_of(children.begin(), caption, harmless_before_caption)) continue;
    out.push_back(tex_violation(input.path, input.line_index(), caption->pos, "KVT-TYPO-004",
                                "Place \\caption{} after the figure / table content."));
  }
  return out;
}

}  // namespace kvt
