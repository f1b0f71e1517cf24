// KVT-MARKUP-004: sectioning titles that hold markup without a plain optional
// title, and the plain-text reading of a title that the fix proposes.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "intake/tex/prose.hpp"
#include "rules/markup/checks.hpp"
#include "rules/support/plain_text.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 53> PLAIN_TEXT_MACROS = {
    "label", "index", "nocite", "ignorespaces", "dots", "ldots", "cdots", "vdots", "textbackslash",
    "textunderscore",
    // accents
    "'", "`", "\"", "^", "~", "=", ".", "u", "v", "H", "t", "c", "d", "b", "r", "k",
    // control space and escaped punctuation
    " ", ",", ";", ":", "!", "&", "_", "$", "#", "%", "{", "}",
    // letters
    "ss", "aa", "AA", "ae", "AE", "oe", "OE", "o", "O", "l", "L", "i", "j", "S", "P"};

bool is_plain_text_macro(std::string_view name) {
  static const auto* const kNames =
      new std::unordered_set<std::string_view>(PLAIN_TEXT_MACROS.begin(), PLAIN_TEXT_MACROS.end());
  return kNames->count(name) > 0;
}

// Visits what `walk` visits, in the same order, and stops at the first markup.
bool slots_contain_markup(SlotView slots) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (node->is_math() || (node->is_macro() && !is_plain_text_macro(node->name()))) return true;
    if (slots_contain_markup(children_slots(*node))) return true;
  }
  return false;
}

}  // namespace

// Flags a sectioning command whose title holds markup or math but gives no
// plain optional title, which the PDF bookmarks and running heads need.
//   \section{Using \pkg{zoo}}        -> \section[Using zoo]{Using \pkg{zoo}}
std::vector<Violation> check_markup_004(const TexInput& input) {
  std::vector<Violation> out;
  std::vector<SiteId> sections;
  for (std::string_view name : sectioning_macro_names()) {
    const std::span<const SiteId> ids = input.facts.macros(name);
    sections.insert(sections.end(), ids.begin(), ids.end());
  }
  std::sort(sections.begin(), sections.end());
  for (const SiteId id : sections) {
    const Node& node = *input.facts.site(id).node();
    if (std::any_of(node.args.begin(), node.args.end(),
                    [](const auto& slot) { return slot && slot->bracketed(); }))
      continue;
    const Node* group = first_group_arg(node);
    if (group == nullptr || !mandatory_arg_contains_markup(group->children)) continue;
    const LineIndex& line_index = input.line_index();
    std::string suggestion =
        "Provide a plain-text section title as the optional argument: \\section[plain]{...}.";
    // A starred command takes no optional argument: `\section*[plain]{...}`
    // would typeset the brackets, so the finding is reported without a fix.
    const bool starred = !node.args.empty() && node.args.front() && node.args.front()->is_chars() &&
                         node.args.front()->text() == "*";
    // The copy must print what the title prints: a title whose math, \TeX or
    // \cite has no plain form offers no fix.
    std::optional<std::string> plain;
    if (!starred)
      plain = printed_plain_text(group->children, input.tex.chars, PlainTextUse::SectionTitle);
    if (!plain || plain->empty()) {
      out.push_back(
          tex_violation(input.path, line_index, node.pos, "KVT-MARKUP-004", std::move(suggestion)));
      continue;
    }
    Fix fix{fill_template("[{plain}]", {{"plain", *plain}}),
            fill_template("Insert plain-text optional arg [{plain}] before the section title.",
                          {{"plain", *plain}}),
            group->pos, group->pos};
    out.push_back(tex_violation_with_fix(input.path, line_index, node.pos, "KVT-MARKUP-004",
                                         std::move(suggestion), std::move(fix)));
  }
  return out;
}

bool mandatory_arg_contains_markup(const NodeList& nodes) {
  return slots_contain_markup(SlotView(nodes));
}

}  // namespace kvt
