#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/patterns.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/term_matcher.hpp"

namespace kvt {

using namespace reference_list_patterns;

namespace {

bool is_ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

std::string_view trim_start_py_ws(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_py_whitespace(decode_utf8_at(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

}  // namespace

std::string quoted_entry_key(const Entry& entry) {
  return py_repr(entry.key.empty() ? std::string_view("<unknown>") : std::string_view(entry.key));
}

std::optional<std::string_view> nonempty_field(const Entry& entry, std::string_view name) {
  const Field* field = entry.field(name);
  if (field == nullptr || field->value.empty()) return std::nullopt;
  return std::string_view(field->value);
}

std::string strip_latex(std::string_view text) {
  std::string out = MACRO_STRIP_RE->replace_all_literal(text, "");
  std::erase_if(out, [](char c) { return c == '{' || c == '}'; });
  return out;
}

std::vector<std::string_view> visible_words(std::string_view text) {
  std::vector<std::string_view> out;
  for (const std::string_view piece : WORD_SPLIT_RE->split(text))
    if (HAS_LETTER_RE->is_match(piece)) out.push_back(piece);
  return out;
}

bool word_is_uppercase_start(std::string_view word) {
  for (const char c : word) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

bool starts_with_markup(std::string_view text) {
  std::string_view rest = trim_start_py_ws(text);
  if (rest.starts_with('{')) rest = trim_start_py_ws(rest.substr(1));
  return MARKUP_TITLE_RE->is_match(rest);
}

std::optional<std::string> title_mentions_unwrapped(std::string_view text, const StringSet& terms) {
  if (terms.empty()) return std::nullopt;
  const std::string no_markup = UNWRAP_MACRO_ARG_RE->replace_all_literal(text, "");
  const std::string unbraced = UNWRAP_BRACE_RE->replace_all(no_markup, "$1");
  const std::string plain = UNWRAP_BARE_MACRO_RE->replace_all_literal(unbraced, " ");
  const auto mention = first_term_mention(plain, terms);
  if (!mention) return std::nullopt;
  return std::string(mention->term);
}

// A rewriting that runs to a fixed point: each step replaces a macro name
// (backslash, letters, optional star, blanks) and a brace group without inner
// braces by one blank. Repeating a pattern pass until nothing changes costs a
// pass per nesting level; reducing each group as its closing brace arrives
// gives the same text in one pass, since a group left standing keeps its
// braces and so keeps every group around it from ever being reduced.
std::string drop_markup_content(std::string_view text) {
  struct Open {
    std::size_t at;     // position of the '{' in `out`
    bool holds_braces;  // a group inside it was left standing
  };
  const std::u32string chars = decode_utf8(text);
  std::u32string out;
  out.reserve(chars.size());
  std::vector<Open> open;
  for (const char32_t c : chars) {
    if (c == U'{') {
      open.push_back({out.size(), false});
      out.push_back(c);
      continue;
    }
    if (c != U'}' || open.empty()) {
      out.push_back(c);
      continue;
    }
    const Open group = open.back();
    open.pop_back();
    std::size_t k = group.at;
    while (k > 0 && is_unicode_whitespace(out[k - 1]))
      --k;
    if (k > 0 && out[k - 1] == U'*') --k;
    const std::size_t letters_end = k;
    while (k > 0 && is_ascii_letter(out[k - 1]))
      --k;
    if (!group.holds_braces && k < letters_end && k > 0 && out[k - 1] == U'\\') {
      out.resize(k - 1);
      out.push_back(U' ');
    } else {
      out.push_back(c);
      if (!open.empty()) open.back().holds_braces = true;
    }
  }
  return encode_utf8(out);
}

}  // namespace kvt
