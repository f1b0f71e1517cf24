#include "rules/support/fix_safety.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// Calls `fn` with every control word (a backslash and its letters) of `text`.
template <typename Fn>
void for_each_control_word(std::string_view text, Fn&& fn) {
  for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    std::size_t end = i + 1;
    while (end < text.size() && is_ascii_letter(text[end]))
      ++end;
    if (end == i + 1) {
      i += 2;  // a control symbol such as \\ or \&
      continue;
    }
    fn(text.substr(i + 1, end - i - 1));
    i = end;
  }
}

bool holds_control_word(std::string_view text, std::string_view word) {
  bool found = false;
  for_each_control_word(text, [&](std::string_view w) { found = found || w == word; });
  return found;
}

bool is_markup_char(char c) {
  return c == '\\' || c == '{' || c == '}' || c == '$' || c == '&' || c == '#' || c == '^' ||
         c == '_' || c == '~' || c == '%';
}

std::size_t markup_chars(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_markup_char));
}

// Macros whose argument is written into the PDF file's metadata as text.
bool in_pdf_metadata(const DocumentFacts& facts, std::size_t pos) {
  for (const std::string_view name : {"hypersetup", "pdfinfo"}) {
    for (const SiteId id : facts.macros(name)) {
      const Site& site = facts.site(id);
      const Node& macro = *site.node();
      std::size_t end = macro.end();
      // Written without an argument the parser knows, the group comes after it.
      if (const Node* next = site.next_sibling(); next != nullptr && next->is_group())
        end = std::max(end, next->end());
      if (macro.pos <= pos && pos < end) return true;
    }
  }
  return false;
}

// chars[start, end) lies in a run without blanks that holds "://", "www."
// or "@": a URL or an e-mail address written in the text.
bool in_address(CharView chars, std::size_t start, std::size_t end) {
  const auto blank = [](char32_t c) { return c == U'~' || is_unicode_whitespace(c); };
  std::size_t left = std::min(start, chars.size());
  while (left > 0 && !blank(chars[left - 1]))
    --left;
  std::size_t right = std::min(std::max(end, left), chars.size());
  while (right < chars.size() && !blank(chars[right]))
    ++right;
  const auto at = [&](std::size_t i, std::u32string_view word) {
    if (i + word.size() > right) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (chars[i + k] != word[k]) return false;
    return true;
  };
  for (std::size_t i = left; i < right; ++i)
    if (chars[i] == U'@' || at(i, U"://") || at(i, U"www.")) return true;
  return false;
}

// Inserting \`word` at `pos` could make a macro of the paper call itself: the
// paper defines `word` itself and `pos` lies in the body of one of its
// definitions (\code's own, or one \code calls, as in
// \def\code{...\Rd@code} with \def\Rd@code#1{\texttt{#1}}).
bool may_recurse(const DocumentFacts& facts, const ClassFacts& classes, std::string_view word,
                 std::size_t pos) {
  if (!classes.defined.contains(word)) return false;
  for (const MacroDefinition& definition : macro_definitions(facts)) {
    if (definition.start > pos) break;
    if (pos < definition.end) return true;
  }
  return false;
}

}  // namespace

bool fix_fits_document(const Fix& fix, const TexDocument& document,
                       const SubmissionFacts& submission) {
  const ParsedTex& tex = document.tex();
  const std::string replaced = utf8_slice(tex.chars, fix.start, fix.end);
  const std::string_view replacement = fix.replacement;
  bool fits = true;
  const ClassFacts& classes = submission.class_facts();
  for_each_control_word(replacement, [&](std::string_view word) {
    if (!fits || holds_control_word(replaced, word)) return;
    fits = classes.provides(word, document.from_rmd) &&
           !may_recurse(*document.facts, classes, word, fix.start);
  });
  if (!fits) return false;
  if (document.from_rmd && std::count(replacement.begin(), replacement.end(), '~') >
                               std::count(replaced.begin(), replaced.end(), '~'))
    return false;
  // Markup written into PDF metadata, a URL or an address is text there.
  if (markup_chars(replacement) > markup_chars(replaced) &&
      (in_pdf_metadata(*document.facts, fix.start) || in_address(tex.chars, fix.start, fix.end)))
    return false;
  return true;
}

void drop_unfit_fixes(std::vector<Violation>& findings, const TexDocument& document,
                      const SubmissionFacts& submission) {
  for (Violation& finding : findings) {
    if (finding.fix && !fix_fits_document(*finding.fix, document, submission)) finding.fix.reset();
  }
}

}  // namespace kvt
