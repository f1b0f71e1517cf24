// Labels, references and the float and equation environments they belong to:
// the name lists and label functions the cross-reference rules share, kept
// here once so later rules ask the same questions the same way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/submission_facts.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

// \ref, \Ref, \vref, \cref, \Cref, \eqref, \subref, \pageref, \nameref, \autoref.
bool is_reference_macro(std::string_view name);
std::span<const std::string_view> reference_macro_names();
// figure, figure*, table, table*.
bool is_float_environment(std::string_view name);
std::span<const std::string_view> float_environment_names();
// subtable, subfloat, minipage, subfigure, wraptable, wrapfigure, sidewaystable, sidewaysfigure.
bool is_sub_float_environment(std::string_view name);

// White-space runs collapsed to one blank, then trimmed; "" is not a label.
std::string norm_label_key(std::string_view text);
// The direct Chars texts of the macro's first argument Group, untrimmed.
std::string label_arg_text(const Node& macro);
// The macro's label reads `prefix:...` with a prefix that names a section,
// figure, table, listing and the like, never an equation (`fig:x`).
bool label_has_non_equation_prefix(const Node& macro);

// Every key referenced from any TeX-like document of the run (\ref{a,b} and
// the other reference macros), normalised with norm_label_key.
std::unordered_set<std::string> referenced_labels(const SubmissionFacts& submission);

struct PlacedLabel {
  std::string key;
  std::size_t pos = 0;  // position of the \label macro
};

// The keys of every \label in the nodes and below them, in document order.
void collect_label_keys(SlotView nodes, std::vector<PlacedLabel>& out);
void collect_label_keys(const Node& node, std::vector<PlacedLabel>& out);
std::vector<std::string> label_keys(const NodeList& nodes);

// The same questions about an environment's body (its children and every
// node below them) answered from the facts' lists by position, so nested or
// unclosed environments do not walk the same subtree again for each one.
// label_keys(env.children), has_caption(env.children) and
// contains_sub_float(env.children), in that order.
std::vector<std::string> body_label_keys(const DocumentFacts& facts, const Node& env);
bool body_has_caption(const DocumentFacts& facts, const Node& env);
bool body_has_sub_float(const DocumentFacts& facts, const Node& env);

// Some node in `nodes` or below satisfies `pred`; stops at the first.
template <typename Pred>
bool any_node_below(SlotView nodes, Pred&& pred) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node* node = nodes[i];
    if (node == nullptr) continue;
    if (pred(*node)) return true;
    if (any_node_below(children_slots(*node), pred)) return true;
  }
  return false;
}

// `node` or some node below it satisfies `pred`.
template <typename Pred>
bool node_or_below(const Node& node, Pred&& pred) {
  return pred(node) || any_node_below(children_slots(node), pred);
}

bool is_no_number_macro(const Node& node);

// A \caption or \captionof somewhere in the nodes.
bool has_caption(SlotView nodes);
// A \tag or \tag* somewhere in the nodes.
bool has_tag(SlotView nodes);
// A \nonumber or \notag somewhere in the nodes.
bool has_no_number(SlotView nodes);
// A sub-float environment somewhere in the nodes.
bool contains_sub_float(SlotView nodes);

}  // namespace kvt
