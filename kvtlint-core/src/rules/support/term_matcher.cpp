/*
 * Finds whole-term hits with a plain substring search, then rejects any hit whose neighbouring
 * character is a word character, reading that character across UTF-8 boundaries.
 * first_term_mention runs find_whole_term once per term from the start of the text and keeps the
 * earliest hit, preferring the longer term when two start together.
 */
#include "rules/support/term_matcher.hpp"

#include "base/regex.hpp"
#include "base/text.hpp"

namespace kvt {

namespace {

// ASCII bytes are tested directly. A multibyte character goes through a Unicode
// letter/number/mark/connector regex, which is compiled once on first use. The caller must pass
// exactly one whole, non-empty character.
bool is_word_char(std::string_view one_char) {
  const auto b = static_cast<unsigned char>(one_char.front());
  if (b < 0x80) {
    return b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
  }
  static const LazyRegex WORD_CHAR_RE{R"(^[\p{L}\p{N}\p{M}\p{Pc}])"};
  return WORD_CHAR_RE->is_match(one_char);
}

// The character ending just before byte `i` is a word character.
bool word_char_before(std::string_view text, std::size_t i) {
  if (i == 0) return false;
  const std::size_t start = floor_char_boundary(text, i - 1);
  return is_word_char(text.substr(start, i - start));
}

// The character starting at byte `i` is a word character.
bool word_char_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return false;
  const std::size_t end = ceil_char_boundary(text, i + 1);
  return is_word_char(text.substr(i, end - i));
}

}  // namespace

std::optional<std::size_t> find_whole_term(std::string_view text, std::string_view term,
                                           std::size_t from) {
  if (term.empty()) return std::nullopt;
  // A rejected hit restarts the search one byte later, not after the term, so overlapping
  // occurrences are tried too. For "aa" in "aaa", the hit at 0 fails on the 'a' after it and the
  // hit at 1 fails on the 'a' before it.
  for (std::size_t at = text.find(term, from); at != std::string_view::npos;
       at = text.find(term, at + 1)) {
    if (!word_char_before(text, at) && !word_char_at(text, at + term.size())) return at;
  }
  return std::nullopt;
}

std::optional<TermMention> first_term_mention(std::string_view text, const StringSet& terms) {
  std::optional<TermMention> best;
  for (const std::string& term : terms) {
    const auto at = find_whole_term(text, term);
    if (!at) continue;
    // In "C++ code", both C (followed by '+', which is not a word character) and C++ are whole
    // terms at 0, so the size test keeps C++.
    if (!best || *at < best->start || (*at == best->start && term.size() > best->term.size()))
      best = TermMention{*at, term};
  }
  return best;
}

}  // namespace kvt
