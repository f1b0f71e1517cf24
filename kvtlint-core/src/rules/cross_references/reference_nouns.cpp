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
const LazyRegex FIGSECTAB_ABBREV_TAIL_RE{R"re((?i)\b(Figs?|Secs?|Tabs?)\.\s*~?\s*\z)re"};

// Bytes before the trailing blanks that an abbreviated noun can take: "Eqns."
// is five, and a case-insensitive "Figs." may spell its letters with two-byte
// case variants.
constexpr std::size_t kNounReach = 16;

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n';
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

// (\ref{eq:a}) with the parentheses written by hand.
std::optional<Violation> parenthesised_reference(const TexInput& input, const Node& ref,
                                                 const Node& prev, const Node* next) {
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
  // The text after the reference starts with blanks and ')', all one character each.
  return tex_violation_with_fix(
      input.path, input.line_index(), ref.pos, "KVT-XREF-002", std::move(suggestion),
      Fix{"Equation~" + node_source(input.tex.chars, ref),
          "replace (\\ref{}) with Equation~\\ref{}", position_from_end(prev, before.size() - 1),
          next->pos + close + 1});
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
    } else if (auto paren =
                   parenthesised_reference(input, *site.node(), *prev, site.next_sibling())) {
      out.push_back(std::move(*paren));
    }
  }
  for (const SiteId id : input.facts.macros("eqref")) {
    const Node& eqref = *input.facts.site(id).node();
    const std::string label = label_arg_text(eqref);
    if (label.empty() || label_has_non_equation_prefix(eqref)) continue;
    out.push_back(tex_violation_with_fix(
        input.path, input.line_index(), eqref.pos, "KVT-XREF-002",
        fill_template("Replace '\\eqref{{label}}' with 'Equation~\\ref{{label}}' (capitalised, "
                      "non-breaking space; \\eqref renders as parenthesised which reviewers "
                      "discourage).",
                      {{"label", label}}),
        Fix{fill_template("Equation~\\ref{{label}}", {{"label", label}}),
            "replace \\eqref{} with Equation~\\ref{}", eqref.pos, eqref.end()}));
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
