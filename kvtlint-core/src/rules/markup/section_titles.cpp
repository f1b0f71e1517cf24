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
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex WHITESPACE_RUN_RE{R"re(\s+)re"};

// A title with more text than this is no title a reader would want in the
// bookmarks: the finding then comes without a fix. It also bounds the work
// and the fix text of each of a run of nested sectioning commands, whose
// titles would otherwise each repeat all the text nested inside them.
constexpr std::size_t kMaxPlainTitleBytes = 4096;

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
    std::string collected;
    collect_plain_text(group->children, collected, kMaxPlainTitleBytes);
    // A title cut at the limit offers no fix, and its text, cut at a byte,
    // may end inside a character: it is read no further.
    std::string spaced;
    if (collected.size() <= kMaxPlainTitleBytes)
      spaced = WHITESPACE_RUN_RE->replace_all_literal(collected, " ");
    const std::string_view plain = trim_unicode_ws(spaced);
    const LineIndex& line_index = input.line_index();
    std::string suggestion =
        "Provide a plain-text section title as the optional argument: \\section[plain]{...}.";
    // A starred command takes no optional argument: `\section*[plain]{...}`
    // would typeset the brackets, so the finding is reported without a fix.
    const bool starred = !node.args.empty() && node.args.front() && node.args.front()->is_chars() &&
                         node.args.front()->text() == "*";
    if (plain.empty() || starred) {
      out.push_back(
          tex_violation(input.path, line_index, node.pos, "KVT-MARKUP-004", std::move(suggestion)));
      continue;
    }
    Fix fix{fill_template("[{plain}]", {{"plain", plain}}),
            fill_template("Insert plain-text optional arg [{plain}] before the section title.",
                          {{"plain", plain}}),
            group->pos, group->pos};
    out.push_back(tex_violation_with_fix(input.path, line_index, node.pos, "KVT-MARKUP-004",
                                         std::move(suggestion), std::move(fix)));
  }
  return out;
}

void collect_plain_text(const NodeList& nodes, std::string& out, std::size_t limit) {
  for (const Node& node : nodes) {
    if (out.size() > limit) return;
    switch (node.kind) {
      case NodeKind::Chars: {
        const std::size_t room = limit - out.size();
        const std::string_view text = node.text();
        out += room < text.size() ? text.substr(0, room + 1) : text;
        break;
      }
      case NodeKind::Group:
      case NodeKind::Environment:
        collect_plain_text(node.children, out, limit);
        break;
      case NodeKind::Macro:
        if (is_plain_text_macro(node.name())) break;
        for (const auto& slot : node.args)
          if (slot && slot->is_group() && !slot->bracketed())
            collect_plain_text(slot->children, out, limit);
        break;
      case NodeKind::Comment:
      case NodeKind::Math:
      case NodeKind::Specials:
        break;
    }
  }
}

bool mandatory_arg_contains_markup(const NodeList& nodes) {
  return slots_contain_markup(SlotView(nodes));
}

}  // namespace kvt
