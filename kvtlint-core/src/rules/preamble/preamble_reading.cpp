/*
 * Reads the manuscript's preamble through the document facts: it finds macro occurrences by name,
 * picks the group holding a metadata macro's text, checks the document class, and pulls plain text
 * from or detects markup in a group. Both group readers rely on visit_all, a recursive pre-order
 * walk whose callback can stop it early. group_contains_markup treats a stopped walk as markup
 * found.
 */
#include "rules/preamble/preamble_reading.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "intake/tex/walk.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// Names are matched exactly, and any macro not listed here counts as markup in
// group_contains_markup.
constexpr std::array<std::string_view, 47> PLAIN_TEXT_SAFE_MACROS = {
    // accents
    "'", "`", "\"", "^", "~", "=", ".", "u", "v", "H", "t", "c", "d", "b", "r", "k",
    // control space and escaped symbols
    " ", ",", ";", ":", "!", "&", "_", "$", "#", "%", "{", "}",
    // letters
    "ss", "aa", "AA", "ae", "AE", "oe", "OE", "o", "O", "l", "L", "i", "j", "S", "P",
    // author separators and line breaks
    "and", "\\", "newline", "linebreak"};

// Pre-order over the filled slots below `slots`, as `walk` visits them;
// `fn` returns false to stop. Returns false when stopped.
template <typename Fn>
bool visit_all(SlotView slots, Fn& fn) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (!fn(*node)) return false;
    // The node is visited before its children, and a stop inside a child ends the walk at every
    // level.
    if (!visit_all(children_slots(*node), fn)) return false;
  }
  return true;
}

}  // namespace

std::vector<MacroSite> iter_macros(const DocumentFacts& facts, std::string_view name) {
  std::vector<MacroSite> out;
  for (const SiteId id : facts.macros(name)) {
    const Site& site = facts.site(id);
    out.push_back({site.node(), &site});
  }
  return out;
}

std::optional<MacroSite> first_macro(const DocumentFacts& facts, std::string_view name) {
  const std::span<const SiteId> ids = facts.macros(name);
  // No occurrence gives nullopt; the first id is the first in document order.
  if (ids.empty()) return std::nullopt;
  const Site& site = facts.site(ids.front());
  return MacroSite{site.node(), &site};
}

const Node* argument_group(const MacroSite& found) {
  if (const Node* group = first_group_arg(*found.macro)) return group;
  // Only the slot right after the macro is checked, so the group must follow it directly.
  const Node* next = found.site->next_sibling();
  return next != nullptr && next->is_group() ? next : nullptr;
}

bool has_kvt_class(const DocumentFacts& facts) {
  const auto record = class_and_options(facts);
  return record && record->class_name == "kvt";
}

bool has_strict_kvt_class(const DocumentFacts& facts) {
  const auto record = class_and_options(facts);
  // A kvt document with the nokvt option passes has_kvt_class but not this check.
  return record && record->class_name == "kvt" &&
         std::find(record->options.begin(), record->options.end(), "nokvt") ==
             record->options.end();
}

bool is_plain_text_safe_macro(std::string_view name) {
  return std::find(PLAIN_TEXT_SAFE_MACROS.begin(), PLAIN_TEXT_SAFE_MACROS.end(), name) !=
         PLAIN_TEXT_SAFE_MACROS.end();
}

std::span<const std::string_view> plain_text_safe_macros() {
  return PLAIN_TEXT_SAFE_MACROS;
}

std::string group_plain_text(const NodeList& children) {
  std::string text;
  auto collect = [&](const Node& node) {
    // Only Chars text is kept, and macros add nothing. For example, "Jane \textbf{Doe}" yields
    // "Jane " and "Doe", giving "Jane Doe".
    if (node.is_chars()) text += node.text();
    return true;
  };
  visit_all(SlotView(children), collect);
  return std::string(trim_unicode_ws(text));
}

bool group_contains_markup(const NodeList& children) {
  auto plain = [](const Node& node) {
    return !(node.is_math() || node.is_specials() ||
             (node.is_macro() && !is_plain_text_safe_macro(node.name())));
  };
  // The callback returns false at the first markup node, which stops the walk, and the negation
  // turns that into true. Empty children give false.
  return !visit_all(SlotView(children), plain);
}

}  // namespace kvt
