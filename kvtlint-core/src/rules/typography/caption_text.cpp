#include <array>
#include <string>

#include "base/text.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/typography/captions.hpp"
#include "rules/typography/checks.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 5> EMPHASIS_MACROS = {"emph", "textbf", "textit", "textsl",
                                                             "textsc"};

bool is_emphasis_macro(const Node& node) {
  return node.is_macro() && std::find(EMPHASIS_MACROS.begin(), EMPHASIS_MACROS.end(),
                                      node.name()) != EMPHASIS_MACROS.end();
}

// Text that may follow a wrapped caption without unwrapping it: blanks and
// sentence punctuation.
bool only_caption_trailing(std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '.':
      case ',':
      case ';':
      case ':':
      case '!':
      case '?':
      case '-':
        break;
      default:
        return false;
    }
  }
  return true;
}

// Where the missing period goes: after the last text child, passing over
// trailing labels and blanks (but never the group's first child). Any other
// last node (a macro, math, a comment) leaves the place open.
std::optional<std::size_t> period_position(const Node& group) {
  const NodeList& children = group.children;
  for (std::size_t i = children.size(); i-- > 0;) {
    const Node& child = children[i];
    const bool first = i == 0;
    if (!first && child.is_macro("label")) continue;
    if (child.is_chars()) {
      const std::string_view kept = trim_end_unicode_ws(child.text());
      if (kept.empty()) {
        if (first) return std::nullopt;
        continue;
      }
      return child.pos + char_count(kept);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Flags figure and table captions that do not end with a period; the house
// style writes captions as sentences. "\caption{Results of the fit}" becomes
// "\caption{Results of the fit.}"; a caption ending in '!' or '?', or in a
// sentence closed inside brackets or quotes ("(see text.)"), is reported
// without a fix.
std::vector<Violation> check_typo_001(const TexInput& input) {
  std::vector<Violation> out;
  for (const CaptionSite& site : iter_captions(input.facts, true)) {
    if (site.float_env == nullptr) continue;
    const Node* group = site.group();
    if (group == nullptr) continue;
    std::string text;
    for (const Node& child : group->children)
      if (child.is_chars()) text += child.text();
    const std::string_view caption = trim_end_unicode_ws(text);
    if (caption.empty() || caption.back() == '.') continue;
    std::string suggestion = fill_template("End the caption with a period: '{caption}'.",
                                           {{"caption", identifier(caption, 40)}});
    // A caption ending in '!' or '?', or in a sentence closed inside brackets
    // or quotes ("(... adjustment.)"), would read wrongly with one more period.
    const std::string_view closers = ")]'\"";
    std::string_view before_closers = caption;
    while (!before_closers.empty() && closers.find(before_closers.back()) != std::string_view::npos)
      before_closers.remove_suffix(1);
    const bool sentence_closed = before_closers.size() < caption.size() &&
                                 !before_closers.empty() && before_closers.back() == '.';
    const std::optional<std::size_t> at =
        caption.back() == '!' || caption.back() == '?' || sentence_closed ? std::nullopt
                                                                          : period_position(*group);
    if (at) {
      out.push_back(tex_violation_with_fix(input.path, input.line_index(), site.macro->pos,
                                           "KVT-TYPO-001", std::move(suggestion),
                                           Fix{".", "end caption with a period", *at, *at}));
    } else {
      out.push_back(tex_violation(input.path, input.line_index(), site.macro->pos, "KVT-TYPO-001",
                                  std::move(suggestion)));
    }
  }
  return out;
}

// Flags a caption whose whole text sits in one emphasis macro: the class sets
// captions itself. "\caption{\textbf{Results}.}" should be "\caption{Results.}";
// markup inside the caption ("Results in \textbf{bold}") is fine.
std::vector<Violation> check_typo_002(const TexInput& input) {
  std::vector<Violation> out;
  for (const CaptionSite& site : iter_captions(input.facts, false)) {
    if (site.float_env == nullptr) continue;
    const Node* group = site.group();
    if (group == nullptr) continue;
    std::vector<const Node*> visible = group_visible_children(*group);
    while (!visible.empty() && visible.back()->is_chars() &&
           only_caption_trailing(visible.back()->text()))
      visible.pop_back();
    if (visible.size() != 1 || !is_emphasis_macro(*visible.front())) continue;
    out.push_back(tex_violation(
        input.path, input.line_index(), visible.front()->pos, "KVT-TYPO-002",
        fill_template("Remove the wrapping \\{macro}{...} from the caption (intra-caption markup "
                      "is fine).",
                      {{"macro", visible.front()->name()}})));
  }
  return out;
}

}  // namespace kvt
