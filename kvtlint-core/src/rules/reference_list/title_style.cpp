#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "rules/reference_list/checks.hpp"
#include "rules/reference_list/patterns.hpp"
#include "rules/reference_list/words.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

using namespace reference_list_patterns;

namespace {

// Lower-casing would change the text: it holds an upper-case or title-case
// letter (or a letter-like symbol with a lower-case form).
bool has_upper(std::string_view text) {
  static const LazyRegex UPPER_RE{R"re([\p{Lu}\p{Lt}\x{2160}-\x{216F}\x{24B6}-\x{24CF}])re"};
  return UPPER_RE->is_match(text);
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// The word without leading characters that are not ASCII letters and trailing
// characters that are neither ASCII letters nor digits. Bytes of non-ASCII
// characters are neither, so the trim works on bytes.
std::string_view trim_punctuation(std::string_view word) {
  std::size_t a = 0;
  while (a < word.size() && !is_ascii_letter(word[a]))
    ++a;
  std::size_t b = word.size();
  while (b > a && !is_ascii_alnum(word[b - 1]))
    --b;
  return word.substr(a, b - a);
}

// Lower-case principal words (four letters or more, not small words or
// package names) after the first word, with markup and its content removed.
std::vector<std::string_view> lowercase_principal_words(std::string_view words_text) {
  std::vector<std::string_view> out;
  bool first = true;
  for (const std::string_view piece : WS_SPLIT_RE->split(words_text)) {
    if (!HAS_LETTER_RE->is_match(piece)) continue;
    if (first) {
      first = false;
      continue;
    }
    const std::string_view q = trim_punctuation(piece);
    if (q.empty() || has_upper(q) || char_count(q) < 4 || is_title_small_word(q) ||
        TERMS().r_packages.contains(q))
      continue;
    out.push_back(piece);
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace

// Flags a cited entry's title that is not in title style, by a loose test: a
// lower-case first word, a lower-case first word after a colon, or lower-case
// principal words. At most one finding per entry.
//   title = {a new method}                 -> title = {A New Method}
//   title = {ggplot2: elegant graphics}    -> title = {ggplot2: Elegant Graphics}
// Titles opening with a package name or markup keep their first word as
// written, and one-word lower-case titles (a package name) pass.
std::vector<Violation> check_refs_006(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    const auto title = nonempty_field(*entry, "title");
    if (!title) continue;
    const std::string_view v = *title;
    const std::string s = strip_latex(v);
    const std::vector<std::string_view> words = visible_words(s);
    if (words.empty() || (words.size() == 1 && !has_upper(words[0]))) continue;
    if (!starts_with_markup(v) && !PACKAGE_LIKE_TITLE_RE->is_match(v) &&
        !word_is_uppercase_start(words[0])) {
      out.push_back(entry_violation(input.path, *entry, "KVT-REFS-006",
                                    "Capitalize the first word of the title."));
      continue;
    }
    if (const auto after = AFTER_COLON_WORD_RE->captures(s)) {
      const auto rest = AFTER_COLON_RE->captures(v);
      const bool opens_with_markup = rest && starts_with_markup(rest->str(1));
      if (!opens_with_markup && !word_is_uppercase_start(after->str(1))) {
        out.push_back(entry_violation(input.path, *entry, "KVT-REFS-006",
                                      "Capitalize the first word after ':' in the title."));
        continue;
      }
    }
    std::string plain = drop_markup_content(v);
    std::erase_if(plain, [](char c) { return c == '{' || c == '}'; });
    const std::vector<std::string_view> lower = lowercase_principal_words(plain);
    if (lower.empty()) continue;
    std::string listed;
    for (const std::string_view word : lower) {
      if (!listed.empty()) listed += ", ";
      listed += py_repr(word);
    }
    out.push_back(entry_violation(
        input.path, *entry, "KVT-REFS-006",
        fill_template("Capitalize the principal words in the title (found lowercase: {words}).",
                      {{"words", listed}})));
  }
  return out;
}

}  // namespace kvt
