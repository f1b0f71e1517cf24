// Reading the preamble of a manuscript: the document class and its options,
// the class's metadata macros and their argument groups, and the plain text
// those groups hold. The preamble rules and the house-style rule about
// packages the class already loads read the document through these.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/class_facts.hpp"
#include "analysis/document_facts.hpp"
#include "intake/tex/node.hpp"

namespace kvt {

// One occurrence of a macro with the slot list that holds it.
struct MacroSite {
  const Node* macro = nullptr;
  const Site* site = nullptr;
};

// Every Macro named `name` (exactly) in document order.
std::vector<MacroSite> iter_macros(const DocumentFacts& facts, std::string_view name);
// The first Macro named `name`, if any.
std::optional<MacroSite> first_macro(const DocumentFacts& facts, std::string_view name);

// The group a metadata macro's text is in: its first argument slot holding a
// Group (braced or bracketed), else the Group written right after it (macros
// the parser knows no arguments for, such as \Abstract{...}), else nullptr.
const Node* argument_group(const MacroSite& found);

// The first \documentclass and its options: class_and_options (analysis/class_facts.hpp).

// The document class is exactly `kvt`.
bool has_kvt_class(const DocumentFacts& facts);
// ... and no option is `nokvt`, which turns the class's own front matter off.
bool has_strict_kvt_class(const DocumentFacts& facts);

// Macros that only spell characters (accents, escaped symbols, special
// letters, line breaks, \and between authors): text that PDF metadata can keep.
bool is_plain_text_safe_macro(std::string_view name);
std::span<const std::string_view> plain_text_safe_macros();

// The Chars texts of `children` at any depth, in walk order, trimmed.
std::string group_plain_text(const NodeList& children);
// Some node of `children` at any depth is math, specials, or a macro that is
// not plain-text safe.
bool group_contains_markup(const NodeList& children);

}  // namespace kvt
