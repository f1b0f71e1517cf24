#include "rules/support/fix_safety.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// `pos` lies in the body of one of the paper's macro definitions (ordered by
// start). A macro inserted there may make the paper's macros call each other
// without end (\def\Rd@code#1{\texttt{#1}} called by the paper's own \code),
// or meet catcodes and expansion the fix cannot see: the definitions are the
// paper's machinery, never rewritten.
bool in_definition_body(std::span<const MacroDefinition> definitions, std::size_t pos) {
  for (const MacroDefinition& definition : definitions) {
    if (definition.start > pos) break;
    if (pos < definition.end) return true;
  }
  return false;
}

// The fix wraps text already wrapped the same way (\pkg{MASS} around MASS
// inside \pkg{...}): applied again and again it would nest without end.
bool wraps_again(CharView chars, const Fix& fix, std::string_view replaced) {
  const std::string_view replacement = fix.replacement;
  const std::size_t open = replacement.find('{');
  if (!replacement.starts_with('\\') || open == std::string_view::npos ||
      !replacement.ends_with('}') ||
      replacement.substr(open + 1, replacement.size() - open - 2) != replaced)
    return false;
  const std::string_view head = replacement.substr(0, open + 1);  // "\pkg{"
  if (fix.start < head.size() || fix.end >= chars.size() || chars[fix.end] != U'}') return false;
  for (std::size_t k = 0; k < head.size(); ++k)
    if (chars[fix.start - head.size() + k] != static_cast<char32_t>(head[k])) return false;
  return true;
}

// Inline verbatim the parser reads as text: \lstinline!...!, \Verb|...|,
// \mintinline{lang}{...}. What is inside prints as written.
bool in_inline_verbatim(const DocumentFacts& facts, std::size_t pos) {
  const CharView chars = facts.tex().chars;
  for (const std::string_view name : {"lstinline", "Verb", "mintinline"}) {
    for (const SiteId id : facts.macros(name)) {
      const Node& macro = *facts.site(id).node();
      if (macro.pos > pos) break;
      std::size_t k = macro.pos + 1 + name.size();
      if (name == "mintinline") {  // the language in braces first
        while (k < chars.size() && chars[k] != U'}')
          ++k;
        ++k;
      } else if (k < chars.size() && chars[k] == U'[') {  // options
        while (k < chars.size() && chars[k] != U']')
          ++k;
        ++k;
      }
      if (k >= chars.size()) continue;
      const char32_t open = chars[k];
      const char32_t close = open == U'{' ? U'}' : open;
      std::size_t end = k + 1;
      while (end < chars.size() && chars[end] != close && chars[end] != U'\n')
        ++end;
      if (k < pos && pos <= end) return true;
    }
  }
  return false;
}

// What the checks read of one document, gathered once for all its fixes.
struct DocumentContext {
  const TexDocument& document;
  const SubmissionFacts& submission;
  std::optional<std::vector<MacroDefinition>> definitions;  // on first use

  std::span<const MacroDefinition> macro_definitions_once() {
    if (!definitions) definitions = macro_definitions(*document.facts);
    return *definitions;
  }
};

bool fits(const Fix& fix, DocumentContext& context) {
  const TexDocument& document = context.document;
  const SubmissionFacts& submission = context.submission;
  const ParsedTex& tex = document.tex();
  const std::string replaced = utf8_slice(tex.chars, fix.start, fix.end);
  const std::string_view replacement = fix.replacement;
  bool fits = true;
  const ClassFacts& classes = submission.class_facts();
  bool inserts_macro = false;
  for_each_control_word(replacement, [&](std::string_view word) {
    if (!fits || holds_control_word(replaced, word)) return;
    inserts_macro = true;
    fits = classes.provides(word, document.from_rmd);
  });
  if (!fits) return false;
  if (inserts_macro && (in_definition_body(context.macro_definitions_once(), fix.start) ||
                        wraps_again(tex.chars, fix, replaced)))
    return false;
  if (in_inline_verbatim(*document.facts, fix.start)) return false;
  if (document.from_rmd && std::count(replacement.begin(), replacement.end(), '~') >
                               std::count(replaced.begin(), replaced.end(), '~'))
    return false;
  // Markup written into PDF metadata, a URL or an address is text there.
  if (markup_chars(replacement) > markup_chars(replaced) &&
      (in_pdf_metadata(*document.facts, fix.start) || in_address(tex.chars, fix.start, fix.end)))
    return false;
  return true;
}

}  // namespace

bool fix_fits_document(const Fix& fix, const TexDocument& document,
                       const SubmissionFacts& submission) {
  DocumentContext context{document, submission, std::nullopt};
  return fits(fix, context);
}

void drop_unfit_fixes(std::vector<Violation>& findings, const TexDocument& document,
                      const SubmissionFacts& submission) {
  DocumentContext context{document, submission, std::nullopt};
  for (Violation& finding : findings) {
    if (finding.fix && !fits(*finding.fix, context)) finding.fix.reset();
  }
}

}  // namespace kvt
