#include "analysis/project_references.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

namespace {

struct ReferenceMacro {
  std::string_view name;
  ReferenceKind kind;
  bool list;  // a comma-separated list of names
};

constexpr std::array<ReferenceMacro, 5> kReferenceMacros = {{
    {"input", ReferenceKind::Tex, false},
    {"include", ReferenceKind::Tex, false},
    {"subfile", ReferenceKind::Tex, false},
    {"bibliography", ReferenceKind::Bib, true},
    {"addbibresource", ReferenceKind::Bib, false},
}};

// The characters between the braces of a brace group, as written.
std::string raw_group_text(const ParsedTex& tex, const Node& group) {
  if (group.len < 2 || group.end() > tex.chars.size()) return std::string();
  return encode_utf8(tex.chars.substr(group.pos + 1, group.len - 2));
}

// The brace group holding the file name: the first braced argument the parser
// attached, else the first brace group written after the macro (skipping one
// bracketed option and blanks, as in `\addbibresource[label=x]{refs.bib}`).
const Node* name_group(const Node& macro, SlotView siblings, std::size_t index) {
  for (const std::optional<Node>& slot : macro.args) {
    if (slot && slot->is_group() && !slot->bracketed()) return &*slot;
  }
  // Without an argument specification the parser leaves `[...]` as text.
  bool option_seen = false;
  bool option_open = false;
  for (std::size_t i = index + 1; const Node* next = siblings[i]; ++i) {
    if (option_open) {
      if (!next->is_chars() && !next->is_specials()) continue;
      const std::size_t close = next->text().find(']');
      if (close == std::string::npos) continue;
      option_open = false;
      if (!trim_unicode_ws(next->text().substr(close + 1)).empty()) return nullptr;
      continue;
    }
    if (next->is_group()) {
      if (!next->bracketed()) return next;
      if (option_seen) return nullptr;
      option_seen = true;
      continue;
    }
    if (!next->is_chars()) return nullptr;
    const std::string_view text = trim_unicode_ws(next->text());
    if (text.empty()) continue;
    if (option_seen || text.front() != '[') return nullptr;
    option_seen = true;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      option_open = true;
    } else if (close + 1 != text.size()) {
      return nullptr;
    }
  }
  return nullptr;
}

std::string cleaned_name(std::string_view written) {
  std::string_view name = trim_unicode_ws(written);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = trim_unicode_ws(name.substr(1, name.size() - 2));
  }
  return std::string(name);
}

bool resolvable(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         name.find('#') == std::string_view::npos;
}

const ReferenceMacro* reference_macro(std::string_view name) {
  for (const ReferenceMacro& macro : kReferenceMacros) {
    if (macro.name == name) return &macro;
  }
  return nullptr;
}

void add_references(const ParsedTex& tex, const ReferenceMacro& macro, const Node& node,
                    SlotView siblings, std::size_t index, std::vector<ProjectReference>& out) {
  const Node* group = name_group(node, siblings, index);
  if (group == nullptr) return;
  const std::string written = raw_group_text(tex, *group);
  std::vector<std::string_view> names;
  if (macro.list) {
    std::string_view rest = written;
    while (true) {
      const std::size_t comma = rest.find(',');
      names.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    names.push_back(written);
  }
  for (std::string_view name : names) {
    std::string target = cleaned_name(name);
    if (!resolvable(target)) continue;
    const auto [line, column0] = tex.line_index().lineno_colno(node.pos);
    out.push_back({macro.kind, std::string(macro.name), std::move(target), node.pos, line,
                   static_cast<std::uint32_t>(column0 + 1)});
  }
}

}  // namespace

namespace {

// The walk of walk_with_context (a group right after a macro is that macro's
// argument), carrying only whether some ancestor is verbatim: the resolver
// reads every root file before linting it, so this walk keeps nothing else.
// What a macro met outside verbatim adds to the reading.
void read_macro(const ParsedTex& tex, const Node& node, SlotView slots, std::size_t i,
                ProjectReading& reading) {
  if (node.text() == "documentclass") {
    reading.declares_class = true;
  } else if (const ReferenceMacro* macro = reference_macro(node.text())) {
    add_references(tex, *macro, node, slots, i, reading.references);
  }
}

// Whether the children of slots[i] are inside verbatim, `in_verbatim` telling
// it of the slot itself.
bool children_in_verbatim(SlotView slots, std::size_t i, bool in_verbatim) {
  constexpr std::uint16_t kVerbatim = kVerbatimEnvironment | kVerbOrCodeMacro;
  if (in_verbatim || (slots[i]->name_classes & kVerbatim) != 0) return true;
  const Node* macro = macro_owning_group(slots, i);
  return macro != nullptr && (macro->name_classes & kVerbatim) != 0;
}

void read_nodes(const ParsedTex& tex, SlotView slots, bool in_verbatim, ProjectReading& reading) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (node->is_macro() && !in_verbatim) read_macro(tex, *node, slots, i, reading);
    const SlotView children = children_slots(*node);
    if (children.empty()) continue;
    read_nodes(tex, children, children_in_verbatim(slots, i, in_verbatim), reading);
  }
}

// The slot of `slots` whose node covers character `pos`, or npos. Lists tile
// their text in order, so a long one is narrowed by halves to the first node
// that ends after `pos`; a short stretch, or one with an empty slot (argument
// lists keep them), is searched in turn.
std::size_t slot_covering(SlotView slots, std::size_t pos) {
  constexpr std::size_t kShort = 16;
  std::size_t low = 0;              // every node before it ends at or before pos
  std::size_t high = slots.size();  // the node there, if any, ends after pos
  while (high - low > kShort) {
    const std::size_t middle = low + (high - low) / 2;
    const Node* node = slots[middle];
    if (node == nullptr) break;
    if (node->end() <= pos) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (std::size_t i = low; i < slots.size() && i <= high; ++i) {
    const Node* node = slots[i];
    if (node != nullptr && node->pos <= pos && pos < node->end()) return i;
  }
  return std::string_view::npos;
}

// What read_nodes does at the macro that starts at `pos`, reached from the
// root by the positions the nodes cover, deciding on the way whether some
// ancestor is verbatim as read_nodes does. Nothing happens where the walk
// meets no macro at `pos` (a backslash in a comment, a verbatim body or an
// environment's options, or a longer name).
void read_macro_at(const ParsedTex& tex, std::size_t pos, ProjectReading& reading) {
  SlotView slots(tex.nodes);
  bool in_verbatim = false;
  while (true) {
    const std::size_t i = slot_covering(slots, pos);
    if (i == std::string_view::npos) return;
    const Node* node = slots[i];
    if (node->pos == pos) {
      if (node->is_macro() && !in_verbatim) read_macro(tex, *node, slots, i, reading);
      return;
    }
    in_verbatim = children_in_verbatim(slots, i, in_verbatim);
    slots = children_slots(*node);
  }
}

// Whether the characters after `pos` begin with `word`.
bool followed_by(CharView chars, std::size_t pos, std::string_view word) {
  if (chars.size() - pos <= word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (chars[pos + 1 + k] != static_cast<unsigned char>(word[k])) return false;
  return true;
}

}  // namespace

ProjectReading read_project(const ParsedTex& tex) {
  // The resolver reads every file it is given before linting, and a walk
  // of the whole tree for a handful of macros was most of that on a long
  // manuscript. The backslashes that may start one of them are found in the
  // text instead, and each is looked up in the tree. The tree is walked
  // after all when they are many, where each look-up down a deep tree would
  // cost more than the walk.
  std::vector<std::size_t> candidates;
  const CharView chars = tex.chars;
  for (std::size_t pos = chars.find(U'\\'); pos != CharView::npos;
       pos = chars.find(U'\\', pos + 1)) {
    const bool named = followed_by(chars, pos, "documentclass") ||
                       std::any_of(kReferenceMacros.begin(), kReferenceMacros.end(),
                                   [&](const ReferenceMacro& macro) {
                                     return followed_by(chars, pos, macro.name);
                                   });
    if (named) candidates.push_back(pos);
  }
  ProjectReading reading;
  constexpr std::size_t kMostLookups = 1024;
  if (candidates.size() > kMostLookups) {
    read_nodes(tex, SlotView(tex.nodes), false, reading);
    return reading;
  }
  for (const std::size_t pos : candidates)
    read_macro_at(tex, pos, reading);
  return reading;
}

}  // namespace kvt
