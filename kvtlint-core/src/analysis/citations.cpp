/*
 * Collects the keys a manuscript cites, by two routes that share one reader: cited_keys walks a
 * node list with iter_with_parent_visit, while add_cited_keys looks up the sites of each citation
 * macro name in a document's facts. Both call collect_cited_keys, which finds the key group and
 * splits its text at commas into the CitedKeys set; a bare "*" sets cite_all instead of adding a
 * key.
 */
#include "analysis/citations.hpp"

#include <string>
#include <string_view>

#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "intake/tex/prose.hpp"

namespace kvt {

namespace {

// The group holding a citation's keys: its last brace-group argument, else the
// brace group written right after it.
const Node* citation_key_group(const Node& macro, SlotView slots, std::size_t index) {
  // Every slot overwrites `found`, so the last unbracketed brace group wins: \citep[see][p.
  // 2]{Key} yields {Key}.
  const Node* found = nullptr;
  for (const auto& slot : macro.args)
    if (slot && slot->is_group() && !slot->bracketed()) found = &*slot;
  if (found != nullptr) return found;
  // A slot past the end reads as nullptr, so a citation macro at the end of its list finds no
  // group.
  const Node* next = slots[index + 1];
  if (next != nullptr && next->is_group() && !next->bracketed()) return next;
  return nullptr;
}

}  // namespace

void collect_cited_keys(CitedKeys& cited, SlotView slots, std::size_t index, const Node& node) {
  if (!node.is_macro() || !node.has_class(kCiteMacro)) return;
  const Node* group = citation_key_group(node, slots, index);
  if (group == nullptr) return;
  const std::string text = group_text(*group);
  std::string_view rest = text;
  while (true) {
    // For "a, b,,*" the pieces are "a", "b", "" (dropped) and "*", giving keys {a, b} with
    // cite_all set.
    const std::size_t comma = rest.find(',');
    const std::string_view piece = trim_py_ws(rest.substr(0, comma));
    if (piece == "*") {
      cited.cite_all = true;
    } else if (!piece.empty()) {
      cited.keys.emplace(piece);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

CitedKeys cited_keys(const NodeList& nodes) {
  CitedKeys cited;
  iter_with_parent_visit(nodes, cited, collect_cited_keys);
  return cited;
}

void add_cited_keys(CitedKeys& cited, const DocumentFacts& facts) {
  for (std::string_view name : cite_macro_names()) {
    for (const SiteId id : facts.macros(name)) {
      const Site& site = facts.site(id);
      collect_cited_keys(cited, site.siblings, site.index, *site.node());
    }
  }
}

}  // namespace kvt
