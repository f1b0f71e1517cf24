// Word tokens that start with an ASCII letter, found by a plain scan: the
// rules that look names up token by token run over every prose run, where a
// pattern match per token costs more than the lookup it feeds.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/regex.hpp"

namespace kvt {

// The patterns these scanners stand for; the tests hold each scanner to its
// pattern's matches.
inline constexpr std::string_view kTermTokenPattern = R"re([A-Za-z][A-Za-z0-9+\-]*)re";
inline constexpr std::string_view kIdentifierTokenPattern = R"re([A-Za-z][A-Za-z0-9_]*)re";

// The byte classes below, one table read each: the scans ask them of every
// byte of every prose run, several rules over.
namespace ascii_class {
inline constexpr unsigned char kLetter = 1;
inline constexpr unsigned char kDigit = 2;
inline constexpr unsigned char kPlusMinus = 4;
inline constexpr unsigned char kUnderscore = 8;
struct Table {
  unsigned char of[256] = {};
  constexpr Table() {
    for (int c = 'a'; c <= 'z'; ++c)
      of[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c)
      of[c] = kLetter;
    for (int c = '0'; c <= '9'; ++c)
      of[c] = kDigit;
    of[static_cast<unsigned char>('+')] = kPlusMinus;
    of[static_cast<unsigned char>('-')] = kPlusMinus;
    of[static_cast<unsigned char>('_')] = kUnderscore;
  }
};
inline constexpr Table kTable{};
inline bool is(char c, unsigned char classes) {
  return (kTable.of[static_cast<unsigned char>(c)] & classes) != 0;
}
}  // namespace ascii_class

inline bool is_ascii_letter(char c) {
  return ascii_class::is(c, ascii_class::kLetter);
}
inline bool is_ascii_alnum(char c) {
  return ascii_class::is(c, ascii_class::kLetter | ascii_class::kDigit);
}
// What follows the first letter: letters, digits, '+' and '-' (kTermTokenPattern).
inline bool continues_term_token(char c) {
  return ascii_class::is(c, ascii_class::kLetter | ascii_class::kDigit | ascii_class::kPlusMinus);
}
// Letters, digits and '_' (kIdentifierTokenPattern).
inline bool continues_identifier_token(char c) {
  return ascii_class::is(c, ascii_class::kLetter | ascii_class::kDigit | ascii_class::kUnderscore);
}

// Calls fn(Span) for each token of `text` in order, as Regex::for_each of
// "[A-Za-z][<continues>]*" does, until fn returns false.
template <typename Continues, typename Fn>
void for_each_ascii_token(std::string_view text, Continues&& continues, Fn&& fn) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (!is_ascii_letter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i++;
    while (i < n && continues(text[i]))
      ++i;
    if (!fn(Span{start, i})) return;
  }
}

// Whether some `c` in `text` stands between bytes that `around(before,
// after)` accepts ('\0' past either end): a quick test for patterns that
// hold `c` with a given byte class on each side.
template <typename Around>
bool char_between(std::string_view text, char c, Around&& around) {
  for (std::size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1)) {
    if (around(at > 0 ? text[at - 1] : '\0', at + 1 < text.size() ? text[at + 1] : '\0'))
      return true;
  }
  return false;
}

// Whether some '(' in `text` is followed, after blanks, by a byte `accepts`
// takes: a quick test for patterns of the form \(\s*X. Bytes past ASCII are
// taken for blanks, since \s matches Unicode spaces: the answer may be yes in
// vain, never no in vain.
template <typename Accepts>
bool paren_then(std::string_view text, Accepts&& accepts) {
  for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
    std::size_t k = at + 1;
    while (k < text.size() && (static_cast<unsigned char>(text[k]) <= 0x20 ||
                               static_cast<unsigned char>(text[k]) >= 0x80))
      ++k;
    if (k < text.size() && accepts(text[k])) return true;
  }
  return false;
}

}  // namespace kvt
