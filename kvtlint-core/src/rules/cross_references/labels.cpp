/*
 * Implements the shared label and reference helpers. Name lists are checked by linear search.
 * Label keys are normalised by collapsing white space. Referenced keys come from every document's
 * reference macros, split on commas. Questions about labels, captions and sub-floats are answered
 * in two ways: by walking node subtrees, or, for an environment body, by binary search over the
 * facts' per-name site lists. The body_ variants need those lists sorted by ascending node
 * position.
 */
#include "rules/cross_references/labels.hpp"

#include <algorithm>
#include <array>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex WS_RUN_RE{R"re(\s+)re"};

constexpr std::array<std::string_view, 10> REFERENCE_MACROS = {
    "ref", "Ref", "vref", "cref", "Cref", "eqref", "subref", "pageref", "nameref", "autoref"};

constexpr std::array<std::string_view, 4> FLOAT_ENVIRONMENTS = {"figure", "figure*", "table",
                                                                "table*"};

constexpr std::array<std::string_view, 8> SUB_FLOAT_ENVIRONMENTS = {
    "subtable",  "subfloat",   "minipage",      "subfigure",
    "wraptable", "wrapfigure", "sidewaystable", "sidewaysfigure"};

// The prefix is lowercased before the lookup, so "Fig:x" and "FIG:x" both match "fig".
constexpr std::array<std::string_view, 21> NON_EQUATION_LABEL_PREFIXES = {
    "sec",     "subsec", "subsubsec", "ssec",      "section", "fig",      "figure",
    "tab",     "table",  "alg",       "algorithm", "app",     "appendix", "chap",
    "chapter", "ch",     "mod",       "model",     "lst",     "listing",  "code"};

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Bytes \s can match: ASCII white space, the separators U+001C..U+001F and
// anything beyond ASCII. A key made of none of them needs no pattern at all.
bool may_hold_white_space(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F) || b >= 0x80;
  });
}

}  // namespace

bool is_reference_macro(std::string_view name) {
  return in_list(REFERENCE_MACROS, name);
}
std::span<const std::string_view> reference_macro_names() {
  return REFERENCE_MACROS;
}
bool is_float_environment(std::string_view name) {
  return in_list(FLOAT_ENVIRONMENTS, name);
}
std::span<const std::string_view> float_environment_names() {
  return FLOAT_ENVIRONMENTS;
}
bool is_sub_float_environment(std::string_view name) {
  return in_list(SUB_FLOAT_ENVIRONMENTS, name);
}

std::string norm_label_key(std::string_view text) {
  // Fast path: a key such as "fig:fit", with no byte that \s could match, comes back unchanged and
  // skips the regex.
  if (!may_hold_white_space(text)) return std::string(text);
  // Example: " fig:\n  a " collapses to " fig: a ", then the trim below gives "fig: a". Only ' '
  // needs trimming because every run is now one blank.
  const std::string collapsed = WS_RUN_RE->replace_all_literal(text, " ");
  std::string_view view = collapsed;
  while (!view.empty() && view.front() == ' ')
    view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ')
    view.remove_suffix(1);
  return std::string(view);
}

std::string label_arg_text(const Node& macro) {
  std::string text;
  // Only Chars nodes directly inside the first group are joined. Macros or nested groups in the
  // argument add nothing, so \label{fig:\x} yields "fig:".
  if (const Node* group = first_group_arg(macro)) {
    for (const Node& child : group->children)
      if (child.is_chars()) text += child.text();
  }
  return text;
}

bool label_has_non_equation_prefix(const Node& macro) {
  const std::string text = label_arg_text(macro);
  // Example: " Fig : a" trims to "Fig : a", the prefix "Fig " trims and lowercases to "fig", which
  // is listed, so the result is true. A label with no colon, such as "eq1", gives false.
  const std::string_view label = trim_unicode_ws(text);
  const std::size_t colon = label.find(':');
  if (colon == std::string_view::npos) return false;
  return in_list(NON_EQUATION_LABEL_PREFIXES, ascii_lower(trim_unicode_ws(label.substr(0, colon))));
}

std::unordered_set<std::string> referenced_labels(const SubmissionFacts& submission) {
  std::unordered_set<std::string> keys;
  for (const TexDocument& doc : submission.documents()) {
    for (std::string_view name : REFERENCE_MACROS) {
      for (const SiteId id : doc.facts->macros(name)) {
        const Site& site = doc.facts->site(id);
        const std::string text = macro_args_text(*site.node(), site.siblings, site.index);
        std::string_view rest = text;
        while (true) {
          // When no comma is left, substr(0, npos) takes the whole rest, so the last key is still
          // read. Example: "a, b" gives "a" and "b".
          const std::size_t comma = rest.find(',');
          std::string key = norm_label_key(rest.substr(0, comma));
          // Empty pieces from "a,,b" or a trailing comma are dropped.
          if (!key.empty()) keys.insert(std::move(key));
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
      }
    }
  }
  return keys;
}

namespace {

// The keys a \label macro's argument groups hold, one per Chars child.
void add_label_macro_keys(const Node& label, std::vector<PlacedLabel>& out) {
  for (const auto& slot : label.args) {
    // Unlike label_arg_text, every group argument counts, and each Chars child becomes its own
    // key. All keys carry the macro's position.
    if (!slot || !slot->is_group()) continue;
    for (const Node& child : slot->children) {
      if (!child.is_chars()) continue;
      std::string key = norm_label_key(child.text());
      if (!key.empty()) out.push_back(PlacedLabel{std::move(key), label.pos});
    }
  }
}

// The sites among `ids` (ascending positions, as the facts list them) whose
// nodes start inside the text that `env`'s children tile.
std::span<const SiteId> sites_in_body(const DocumentFacts& facts, std::span<const SiteId> ids,
                                      const Node& env) {
  // An empty body holds no sites. The searched range runs from the first child's pos up to, but
  // not including, the last child's end().
  if (env.children.empty()) return {};
  const std::size_t begin = env.children.front().pos;
  const std::size_t end = env.children.back().end();
  const auto at = [&](std::size_t pos) {
    // partition_point requires ids ordered by node position. It returns the first site whose node
    // starts at or after pos, so the environment's own start, which lies before begin, is
    // excluded.
    return std::partition_point(ids.begin(), ids.end(),
                                [&](SiteId id) { return facts.site(id).node()->pos < pos; });
  };
  const auto first = at(begin);
  return {first, at(end)};
}

}  // namespace

void collect_label_keys(const Node& node, std::vector<PlacedLabel>& out) {
  // The macro's own keys come first, then the recursion into its child slots. Together with the
  // overload below, this keeps keys in document order.
  if (node.is_macro("label")) add_label_macro_keys(node, out);
  collect_label_keys(children_slots(node), out);
}

void collect_label_keys(SlotView nodes, std::vector<PlacedLabel>& out) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Null slots are skipped.
    if (const Node* node = nodes[i]) collect_label_keys(*node, out);
  }
}

std::vector<std::string> label_keys(const NodeList& nodes) {
  std::vector<PlacedLabel> placed;
  collect_label_keys(nodes, placed);
  std::vector<std::string> keys;
  keys.reserve(placed.size());
  for (PlacedLabel& label : placed)
    keys.push_back(std::move(label.key));
  return keys;
}

bool has_caption(SlotView nodes) {
  return any_node_below(nodes, [](const Node& node) {
    // \captionof counts too, so a caption set that way inside the nodes answers true.
    return node.is_macro("caption") || node.is_macro("captionof");
  });
}

bool has_tag(SlotView nodes) {
  return any_node_below(
      nodes, [](const Node& node) { return node.is_macro("tag") || node.is_macro("tag*"); });
}

bool is_no_number_macro(const Node& node) {
  return node.is_macro("nonumber") || node.is_macro("notag");
}

bool has_no_number(SlotView nodes) {
  return any_node_below(nodes, is_no_number_macro);
}

std::vector<std::string> body_label_keys(const DocumentFacts& facts, const Node& env) {
  std::vector<PlacedLabel> placed;
  // The document-wide \label list is narrowed to the body. Its sites stay in position order, so
  // the keys come out in document order.
  for (const SiteId id : sites_in_body(facts, facts.macros("label"), env))
    add_label_macro_keys(*facts.site(id).node(), placed);
  std::vector<std::string> keys;
  keys.reserve(placed.size());
  for (PlacedLabel& label : placed)
    keys.push_back(std::move(label.key));
  return keys;
}

bool body_has_caption(const DocumentFacts& facts, const Node& env) {
  // Each macro name has its own list, so \caption and \captionof are searched separately.
  return !sites_in_body(facts, facts.macros("caption"), env).empty() ||
         !sites_in_body(facts, facts.macros("captionof"), env).empty();
}

bool body_has_sub_float(const DocumentFacts& facts, const Node& env) {
  // One range search per sub-float name, stopping at the first name with a site in the body.
  return std::any_of(std::begin(SUB_FLOAT_ENVIRONMENTS), std::end(SUB_FLOAT_ENVIRONMENTS),
                     [&](std::string_view name) {
                       return !sites_in_body(facts, facts.environments(name), env).empty();
                     });
}

bool contains_sub_float(SlotView nodes) {
  // Walks the tree instead of using the facts, so its cost grows with the size of the subtree.
  return any_node_below(nodes, [](const Node& node) {
    return node.is_environment() && is_sub_float_environment(node.name());
  });
}

}  // namespace kvt
