#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "rules/preamble/checks.hpp"
#include "rules/preamble/preamble_reading.hpp"
#include "rules/support/plain_text.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// A macro whose argument holds markup and that has no markup-free companion
// for the PDF metadata, with a fix inserting the companion after it.
struct MarkupPlainPair {
  std::string_view markup_name;
  std::string_view plain_name;
  std::string_view rule_id;
};

std::vector<Violation> check_markup_plain_pair(const TexInput& input, const MarkupPlainPair& pair) {
  if (!has_strict_kvt_class(input.facts)) return {};
  const auto found = first_macro(input.facts, pair.markup_name);
  if (!found) return {};
  const Node* group = argument_group(*found);
  if (group == nullptr || !group_contains_markup(group->children)) return {};
  if (!input.facts.macros(pair.plain_name).empty()) return {};
  std::string suggestion = fill_template(
      "\\{markup_name}{} contains LaTeX markup; add a \\{plain_name}{} with the markup-free form "
      "for PDF metadata.",
      {{"markup_name", pair.markup_name}, {"plain_name", pair.plain_name}});
  // The companion must say what the original prints (an author list: the
  // names before each line break); without a plain form there is no fix.
  const std::optional<std::string> plain = printed_plain_text(
      group->children, input.tex.chars,
      pair.markup_name == "author" ? PlainTextUse::AuthorList : PlainTextUse::Metadata);
  const std::size_t pos = found->macro->pos;
  if (!plain || plain->empty()) {
    return {
        tex_violation(input.path, input.line_index(), pos, pair.rule_id, std::move(suggestion))};
  }
  const std::size_t at = group->end();
  Fix fix{
      fill_template("\n\\{plain_name}{{plain}}",
                    {{"plain_name", pair.plain_name}, {"plain", *plain}}),
      fill_template(
          "Insert \\{plain_name}{{plain}} after \\{markup_name}{}.",
          {{"plain_name", pair.plain_name}, {"plain", *plain}, {"markup_name", pair.markup_name}}),
      at, at};
  return {tex_violation_with_fix(input.path, input.line_index(), pos, pair.rule_id,
                                 std::move(suggestion), std::move(fix))};
}

// The group ends in its closing delimiter (an unclosed group runs to the end
// of the text instead, with nothing after its last child).
bool is_closed(CharView chars, const Node& group) {
  if (group.len < 2 || group.end() > chars.size()) return false;
  if (!group.children.empty() && group.children.back().end() >= group.end()) return false;
  return chars[group.end() - 1] == (group.bracketed() ? U']' : U'}');
}

}  // namespace

// Flags a \title with markup when no \Plaintitle gives the PDF metadata its
// plain form; the fix adds one after the title.
//   \title{The \pkg{foo} Package}    -> \title{The \pkg{foo} Package}
//                                       \Plaintitle{The foo Package}
std::vector<Violation> check_pre_003(const TexInput& input) {
  if (!has_strict_kvt_class(input.facts)) return {};
  const auto found = first_macro(input.facts, "title");
  if (!found) return {};
  const Node* group = argument_group(*found);
  if (group == nullptr || !group_contains_markup(group->children)) return {};
  if (!input.facts.macros("Plaintitle").empty()) return {};
  const std::optional<std::string> plain =
      printed_plain_text(group->children, input.tex.chars, PlainTextUse::Metadata);
  const std::size_t pos = found->macro->pos;
  std::string suggestion =
      "\\title{} contains LaTeX markup; add a \\Plaintitle{} with the markup-free form for PDF "
      "metadata.";
  if (!plain || plain->empty()) {
    return {
        tex_violation(input.path, input.line_index(), pos, "KVT-PRE-003", std::move(suggestion))};
  }
  // After the title's argument, wherever the parser put it.
  const std::size_t at = std::max(found->macro->end(), group->end());
  Fix fix{"\n\\Plaintitle{" + *plain + "}",
          fill_template("insert \\Plaintitle{{plain}}", {{"plain", *plain}}), at, at};
  return {tex_violation_with_fix(input.path, input.line_index(), pos, "KVT-PRE-003",
                                 std::move(suggestion), std::move(fix))};
}

// Flags markup inside \Plaintitle, \Plainauthor or \Plainkeywords, which go
// into the PDF metadata as they are written; the fix keeps only the text.
//   \Plainauthor{Jane \textbf{Doe}}  -> \Plainauthor{Jane Doe}
std::vector<Violation> check_pre_006(const TexInput& input) {
  std::vector<Violation> out;
  for (const std::string_view name : {"Plaintitle", "Plainauthor", "Plainkeywords"}) {
    for (const MacroSite& found : iter_macros(input.facts, name)) {
      const Node* group = argument_group(found);
      if (group == nullptr || !group_contains_markup(group->children)) continue;
      std::string suggestion = fill_template(
          "Strip LaTeX macros from \\{name}{}: PDF metadata must be plain text.", {{"name", name}});
      const std::optional<std::string> plain =
          printed_plain_text(group->children, input.tex.chars, PlainTextUse::Metadata);
      if (!plain || plain->empty() || !is_closed(input.tex.chars, *group)) {
        out.push_back(tex_violation(input.path, input.line_index(), found.macro->pos, "KVT-PRE-006",
                                    std::move(suggestion)));
        continue;
      }
      Fix fix{*plain, "strip markup from \\Plain*{}", group->pos + 1, group->end() - 1};
      out.push_back(tex_violation_with_fix(input.path, input.line_index(), found.macro->pos,
                                           "KVT-PRE-006", std::move(suggestion), std::move(fix)));
    }
  }
  return out;
}

// Flags an \author with markup when no \Plainauthor gives the PDF metadata its
// plain form; the fix adds one with the authors separated by commas.
//   \author{Jane Doe \And John Smith} -> ... \Plainauthor{Jane Doe, John Smith}
std::vector<Violation> check_pre_007(const TexInput& input) {
  return check_markup_plain_pair(input, {"author", "Plainauthor", "KVT-PRE-007"});
}

// Flags \Keywords with markup when no \Plainkeywords gives the PDF metadata
// their plain form.
//   \Keywords{\proglang{R}, ordinal data} -> ... \Plainkeywords{R, ordinal data}
std::vector<Violation> check_pre_008(const TexInput& input) {
  return check_markup_plain_pair(input, {"Keywords", "Plainkeywords", "KVT-PRE-008"});
}

}  // namespace kvt
