#include "rules/preamble/preamble_reading.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "intake/tex/walk.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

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
    if (!visit_all(children_slots(*node), fn)) return false;
  }
  return true;
}

void project_into(const NodeList& children, std::vector<std::string>& out) {
  for (const Node& node : children) {
    switch (node.kind) {
      case NodeKind::Chars:
        out.emplace_back(node.text());
        break;
      case NodeKind::Macro:
        if (node.name() == "and" || node.name() == "And" || node.name() == "AND") {
          out.emplace_back(", ");
        } else {
          for (const auto& slot : node.args) {
            if (!slot) continue;
            if (slot->is_group()) project_into(slot->children, out);
            // An accent's letter, as in Ren\'e, is the name's own text.
            if (slot->is_chars()) out.emplace_back(slot->text());
          }
        }
        break;
      case NodeKind::Group:
        project_into(node.children, out);
        break;
      default:
        break;
    }
  }
}

void plain_into(CharView chars, const NodeList& children, std::string& out) {
  for (const Node& node : children) {
    switch (node.kind) {
      case NodeKind::Chars:
        out += node.text();
        break;
      case NodeKind::Macro:
        for (const auto& slot : node.args) {
          if (!slot) continue;
          if (slot->is_group()) plain_into(chars, slot->children, out);
          // An accent's letter, as in Na\"ive, is the title's own text.
          if (slot->is_chars()) out += slot->text();
        }
        break;
      case NodeKind::Group:
        plain_into(chars, node.children, out);
        break;
      case NodeKind::Math: {
        CharView source = char_slice(chars, node.pos, node.end());
        while (!source.empty() && source.front() == U'$')
          source.remove_prefix(1);
        while (!source.empty() && source.back() == U'$')
          source.remove_suffix(1);
        out += encode_utf8(source);
        break;
      }
      default:
        break;
    }
  }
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
  if (ids.empty()) return std::nullopt;
  const Site& site = facts.site(ids.front());
  return MacroSite{site.node(), &site};
}

const Node* argument_group(const MacroSite& found) {
  if (const Node* group = first_group_arg(*found.macro)) return group;
  const Node* next = found.site->next_sibling();
  return next != nullptr && next->is_group() ? next : nullptr;
}

std::optional<ClassRecord> class_and_options(const DocumentFacts& facts) {
  const auto found = first_macro(facts, "documentclass");
  if (!found) return std::nullopt;
  ClassRecord record;
  record.macro = found->macro;
  for (const auto& slot : found->macro->args) {
    if (!slot || !slot->is_group()) continue;
    std::string text = group_plain_text(slot->children);
    if (!slot->bracketed()) {
      record.class_name = std::move(text);
      continue;
    }
    record.options.clear();
    std::string_view rest = text;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view option = trim_unicode_ws(rest.substr(0, comma));
      if (!option.empty()) record.options.emplace_back(option);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return record;
}

bool has_kvt_class(const DocumentFacts& facts) {
  const auto record = class_and_options(facts);
  return record && record->class_name == "kvt";
}

bool has_strict_kvt_class(const DocumentFacts& facts) {
  const auto record = class_and_options(facts);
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
  return !visit_all(SlotView(children), plain);
}

std::vector<std::string> project_nodes(const NodeList& children) {
  std::vector<std::string> out;
  project_into(children, out);
  return out;
}

std::string project_nodelist_to_plain(CharView chars, const NodeList& children) {
  std::string joined;
  plain_into(chars, children, joined);
  return identifier(joined, kUnlimited);
}

}  // namespace kvt
