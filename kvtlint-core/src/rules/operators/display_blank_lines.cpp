#include <algorithm>
#include <array>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/prose.hpp"
#include "rules/operators/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

const LazyRegex CHUNK_COLLAPSE_RE{R"re(\n[ \t]*(?:\n[ \t]*){2,})re"};
const LazyRegex BLANK_LINE_RE{R"re(\n\s*\n)re"};

constexpr std::array<std::string_view, 8> EQUATION_TAIL_MACROS = {
    "tag",      "tag*",       "label",        "notag",
    "nonumber", "leavevmode", "ignorespaces", "ignorespacesafterend"};

constexpr std::string_view PREFIX =
    "Remove the blank line(s) around the display equation (add '%' after/before to suppress "
    "the paragraph break)";

bool is_equation_tail_macro(std::string_view name) {
  return std::find(EQUATION_TAIL_MACROS.begin(), EQUATION_TAIL_MACROS.end(), name) !=
         EQUATION_TAIL_MACROS.end();
}

// Byte length of the leading / trailing run of Unicode white space.
std::size_t leading_ws(std::string_view text) {
  return text.size() - trim_start_unicode_ws(text).size();
}
std::size_t trailing_ws(std::string_view text) {
  return text.size() - trim_end_unicode_ws(text).size();
}

// The equation's last word ends its sentence: the last text before trailing
// \label, \tag and the like (looking into a nested split or aligned) ends in '.'.
bool ends_sentence(const Node& environment) {
  const NodeList* children = &environment.children;
  std::size_t i = children->size();
  while (i > 0) {
    const Node& child = (*children)[--i];
    if (child.is_chars()) {
      const std::string_view text = trim_end_unicode_ws(child.text());
      if (text.empty()) continue;
      return text.ends_with('.');
    }
    if (child.is_macro() && is_equation_tail_macro(child.name())) continue;
    if (child.is_environment()) {
      children = &child.children;
      i = children->size();
      continue;
    }
    return false;
  }
  return false;
}

}  // namespace

bool gap_has_blank_line(std::string_view whitespace) {
  return BLANK_LINE_RE->is_match(CHUNK_COLLAPSE_RE->replace_all_literal(whitespace, "\n"));
}

// KVT-OPER-003: a blank line right before a display equation, or right after
// one that does not end its sentence. The blank line starts a new paragraph,
// so the equation is set apart from the sentence it belongs to:
//   we fit\n\n\begin{equation} y = x \end{equation}  ->  we fit\n\begin{equation}...
// A blank line after an equation ending in '.' is a deliberate paragraph end;
// runs of two or more blank lines (left by removed code chunks) are passed over.
std::vector<Violation> check_oper_003(const TexInput& input) {
  std::vector<Violation> out;
  std::vector<SiteId> ids;
  for (const std::string_view name : math_environment_names()) {
    const std::span<const SiteId> found = input.facts.environments(name);
    ids.insert(ids.end(), found.begin(), found.end());
  }
  std::sort(ids.begin(), ids.end());
  for (const SiteId id : ids) {
    const Site& site = input.facts.site(id);
    const Node& env = *site.node();
    const Node* previous = site.index > 0 ? site.siblings[site.index - 1] : nullptr;
    const Node* next = site.next_sibling();
    bool blank_before = false;
    if (previous != nullptr && previous->is_chars() && !previous->text().empty()) {
      const std::string_view text = previous->text();
      blank_before = gap_has_blank_line(text.substr(text.size() - trailing_ws(text)));
    }
    bool blank_after = false;
    if (next != nullptr && next->is_chars() && !next->text().empty()) {
      const std::string_view text = next->text();
      blank_after = gap_has_blank_line(text.substr(0, leading_ws(text)));
    }
    if (!blank_before && !(blank_after && !ends_sentence(env))) continue;
    const std::string ident = equation_identifier(env, input.tex.chars);
    std::string suggestion(PREFIX);
    suggestion += ident.empty() ? "." : ": '" + ident + "'.";
    out.push_back(tex_violation(input.path, input.line_index(), env.pos, "KVT-OPER-003",
                                std::move(suggestion)));
  }
  return out;
}

}  // namespace kvt
