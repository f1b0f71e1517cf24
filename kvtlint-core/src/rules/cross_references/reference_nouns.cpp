#include <string>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/cross_references/ref_context.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex EQ_ABBREV_TAIL_RE{R"re(\b(Eqs?|Eqns?)\.?\s*~?\s*\z)re"};
// The noun an equation reference can already have before it, spelt out or
// abbreviated; group 1 takes the plural ones.
const LazyRegex EQUATION_NOUN_TAIL_RE{
    R"re(\b(?:(Equations|equations|Eqs\.?|Eqns\.?)|Equation|equation|Eq\.?|Eqn\.?)\s*\z)re"};
const LazyRegex FIGSECTAB_ABBREV_TAIL_RE{R"re((?i)\b(Figs?|Secs?|Tabs?)\.\s*~?\s*\z)re"};

// Bytes before the trailing blanks that an abbreviated noun can take: "Eqns."
// is five, and a case-insensitive "Figs." may spell its letters with two-byte
// case variants.
constexpr std::size_t kNounReach = 16;

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Where an equation noun written before a reference starts, and whether it
// is plural.
struct NounBefore {
  std::size_t start;
  bool plural;
};

std::optional<NounBefore> noun_at_end(const Node& chars_node, std::size_t byte_end) {
  if (!chars_node.is_chars()) return std::nullopt;
  const std::optional<Captures> m =
      tail_match(*EQUATION_NOUN_TAIL_RE, chars_node.text().substr(0, byte_end), kNounReach);
  if (!m) return std::nullopt;
  return NounBefore{position_from_end(chars_node, m->whole().start), m->matched(1)};
}

// The equation noun right before what starts at slot `index` of `siblings`
// (after byte `byte_end` of the Chars node there, when `holder` is that node):
// in the same text after a blank, or before a tie. A fix that writes its own
// noun replaces this one too, so the paper never reads "Equation Equation 5".
std::optional<NounBefore> equation_noun_before(SlotView siblings, std::size_t index,
                                               const Node* holder, std::size_t byte_end) {
  if (holder != nullptr && !trim_end_unicode_ws(holder->text().substr(0, byte_end)).empty())
    return noun_at_end(*holder, byte_end);
  if (index == 0) return std::nullopt;
  const Node* before = siblings[index - 1];
  if (before != nullptr && before->is_specials() && before->text() == "~")
    before = index >= 2 ? siblings[index - 2] : nullptr;
  if (before == nullptr) return std::nullopt;
  return noun_at_end(*before, before->text().size());
}

// The group ends in its own closing brace (an unclosed one runs to the end of
// the text, its last child reaching its end).
bool is_closed_group(CharView chars, const Node& group) {
  if (group.len < 2 || group.end() > chars.size() || chars[group.end() - 1] != U'}') return false;
  return group.children.empty() || group.children.back().end() < group.end();
}

// Eq./Eqs./Eqn. right before \ref{eq:a}.
std::optional<Violation> abbreviated_equation_noun(const TexInput& input, const Node& ref,
                                                   const Node& prev) {
  const std::optional<Captures> m = tail_match(*EQ_ABBREV_TAIL_RE, prev.text(), kNounReach);
  if (!m || label_has_non_equation_prefix(ref)) return std::nullopt;
  const std::string_view abbr = m->str(0);
  const std::string lowered = ascii_lower(abbr);
  const bool plural =
      lowered.starts_with("eqs") || (lowered.size() >= 4 && lowered.starts_with("eqns"));
  const std::string noun = plural ? "Equations" : "Equation";
  const std::string label = label_arg_text(ref);
  const std::string ref_text = label.empty() ? std::string("\\ref") : "\\ref{" + label + "}";
  const std::string_view trimmed = trim_py_ws(abbr);
  const std::string source = node_source(input.tex.chars, ref);
  return tex_violation_with_fix(
      input.path, input.line_index(), ref.pos, "KVT-XREF-002",
      fill_template("Replace {quoted_abbr} before {ref} with '{noun}~' (capitalised, "
                    "non-breaking space).",
                    {{"abbr", trimmed}, {"ref", ref_text}, {"noun", noun}}),
      Fix{noun + "~" + source,
          fill_template("replace '{abbr}' with '{noun}~'", {{"abbr", trimmed}, {"noun", noun}}),
          position_from_end(prev, m->whole().start), ref.end()});
}

// (\ref{eq:a}) with the parentheses written by hand, and the noun before it
// if there is one: equation~(\ref{eq:a}) becomes Equation~\ref{eq:a}.
std::optional<Violation> parenthesised_reference(const TexInput& input, const Site& site,
                                                 const Node& prev, const Node* next) {
  const Node& ref = *site.node();
  if (next == nullptr || !next->is_chars()) return std::nullopt;
  std::string_view before = prev.text();
  while (!before.empty() && is_blank_byte(before.back()))
    before.remove_suffix(1);
  if (before.empty() || before.back() != '(') return std::nullopt;
  const std::string_view after_text = next->text();
  std::size_t close = 0;
  while (close < after_text.size() && is_blank_byte(after_text[close]))
    ++close;
  if (close >= after_text.size() || after_text[close] != ')') return std::nullopt;
  if (label_has_non_equation_prefix(ref)) return std::nullopt;
  const std::string label = label_arg_text(ref);
  std::string suggestion =
      label.empty() ? std::string(
                          "Replace '(\\ref{...})' or '\\eqref{...}' with 'Equation~\\ref{...}' "
                          "(capitalised, non-breaking space).")
                    : fill_template(
                          "Replace '(\\ref{{label}})' with 'Equation~\\ref{{label}}' "
                          "(capitalised, non-breaking space).",
                          {{"label", label}});
  std::size_t start = position_from_end(prev, before.size() - 1);
  std::string noun = "Equation";
  // `prev` stands right before the reference, or before a tie there.
  const std::size_t prev_index =
      site.siblings[site.index - 1] == &prev ? site.index - 1 : site.index - 2;
  if (const auto word = equation_noun_before(site.siblings, prev_index, &prev, before.size() - 1)) {
    start = word->start;
    if (word->plural) noun = "Equations";
  }
  // The text after the reference starts with blanks and ')', all one character each.
  return tex_violation_with_fix(
      input.path, input.line_index(), ref.pos, "KVT-XREF-002", std::move(suggestion),
      Fix{noun + "~" + node_source(input.tex.chars, ref), "replace (\\ref{}) with Equation~\\ref{}",
          start, next->pos + close + 1});
}

}  // namespace

// Flags equation references in the forms reviewers discourage: abbreviated
// nouns (Eq.~\ref{eq:a}), hand-made parentheses ((\ref{eq:a})) and \eqref{eq:a},
// each with a fix to Equation~\ref{eq:a}. References whose label names a
// figure, section or the like (Eq.~\ref{sec:a}) are someone else's business.
std::vector<Violation> check_xref_002(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.macros("ref")) {
    const Site& site = input.facts.site(id);
    const Node* prev = node_before_reference(site.siblings, site.index);
    if (prev == nullptr || !prev->is_chars()) continue;
    if (auto found = abbreviated_equation_noun(input, *site.node(), *prev)) {
      out.push_back(std::move(*found));
    } else if (auto paren = parenthesised_reference(input, site, *prev, site.next_sibling())) {
      out.push_back(std::move(*paren));
    }
  }
  for (const SiteId id : input.facts.macros("eqref")) {
    const Site& site = input.facts.site(id);
    const Node& eqref = *site.node();
    const std::string label = label_arg_text(eqref);
    if (label.empty() || label_has_non_equation_prefix(eqref)) continue;
    std::string suggestion = fill_template(
        "Replace '\\eqref{{label}}' with 'Equation~\\ref{{label}}' (capitalised, "
        "non-breaking space; \\eqref renders as parenthesised which reviewers discourage).",
        {{"label", label}});
    // The fix rewrites the command word and keeps the argument as written;
    // an argument left open (running to the end of the text) or a word
    // glued to the command ("colu\eqref") gets no fix.
    const Node* argument = first_group_arg(eqref);
    const CharView chars = input.tex.chars;
    if (argument == nullptr || !is_closed_group(chars, *argument) ||
        (eqref.pos > 0 && is_unicode_alnum(chars[eqref.pos - 1]))) {
      out.push_back(tex_violation(input.path, input.line_index(), eqref.pos, "KVT-XREF-002",
                                  std::move(suggestion)));
      continue;
    }
    std::size_t start = eqref.pos;
    std::string noun = "Equation";
    if (const auto word = equation_noun_before(site.siblings, site.index, nullptr, 0)) {
      start = word->start;
      if (word->plural) noun = "Equations";
    }
    out.push_back(tex_violation_with_fix(
        input.path, input.line_index(), eqref.pos, "KVT-XREF-002", std::move(suggestion),
        Fix{noun + "~\\ref" + utf8_slice(chars, eqref.pos + 6, eqref.end()),
            "replace \\eqref{} with Equation~\\ref{}", start, eqref.end()}));
  }
  return out;
}

// Flags abbreviated figure, section and table nouns before a reference
// (Fig.~\ref{fig:a}, Secs. \ref{sec:b}), with a fix spelling them out
// (Figure~\ref{fig:a}).
std::vector<Violation> check_xref_007(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.macros("ref")) {
    const Site& site = input.facts.site(id);
    const Node* prev = node_before_reference(site.siblings, site.index);
    if (prev == nullptr || !prev->is_chars()) continue;
    const std::optional<Captures> m =
        tail_match(*FIGSECTAB_ABBREV_TAIL_RE, prev->text(), kNounReach);
    if (!m) continue;
    const std::string_view abbr = m->str(1);
    const std::string key = ascii_lower(abbr);
    std::string_view noun;
    if (key == "fig")
      noun = "Figure";
    else if (key == "figs")
      noun = "Figures";
    else if (key == "sec")
      noun = "Section";
    else if (key == "secs")
      noun = "Sections";
    else if (key == "tab")
      noun = "Table";
    else if (key == "tabs")
      noun = "Tables";
    else
      continue;  // a case-insensitive spelling outside ASCII ("ſec."): no noun to offer
    const Node& ref = *site.node();
    out.push_back(tex_violation_with_fix(
        input.path, input.line_index(), ref.pos, "KVT-XREF-007",
        fill_template("Spell out the cross-reference noun: '{noun}~\\ref{...}', not "
                      "'{abbr}.~\\ref{...}'.",
                      {{"noun", noun}, {"abbr", abbr}}),
        Fix{std::string(noun) + "~" + node_source(input.tex.chars, ref),
            fill_template("replace '{abbr}.' with '{noun}~'", {{"abbr", abbr}, {"noun", noun}}),
            position_from_end(*prev, m->whole().start), ref.end()}));
  }
  return out;
}

}  // namespace kvt
