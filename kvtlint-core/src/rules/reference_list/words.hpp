// The small words that title-case rules leave in lower case.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace kvt {

// These are the words title-case rules leave lower case after a title's first word; matching is
// exact and case-sensitive, so callers pass lower-case text.
inline constexpr std::array<std::string_view, 35> TITLE_SMALL_WORDS = {
    "a",    "an",   "the", "and", "or",    "but",    "nor", "for", "yet", "so",   "if",   "as",
    "at",   "by",   "in",  "of",  "on",    "to",     "up",  "via", "vs",  "with", "from", "into",
    "onto", "than", "per", "off", "about", "around", "et",  "al",  "is",  "be",   "do"};

// The journal list lacks words such as `from`, `into`, `than` and `et`, so check_refs_007 wants
// those capitalized in journal names.
inline constexpr std::array<std::string_view, 23> JOURNAL_SMALL_WORDS = {
    "a",  "an", "the", "and", "but", "or",  "nor", "for", "so", "yet", "at",  "by",
    "in", "of", "on",  "to",  "up",  "via", "as",  "is",  "vs", "per", "with"};

inline bool is_title_small_word(std::string_view word) {
  return std::find(TITLE_SMALL_WORDS.begin(), TITLE_SMALL_WORDS.end(), word) !=
         TITLE_SMALL_WORDS.end();
}

// The caller strips non-letters first, so `of,` counts as `of`.
inline bool is_journal_small_word(std::string_view word) {
  return std::find(JOURNAL_SMALL_WORDS.begin(), JOURNAL_SMALL_WORDS.end(), word) !=
         JOURNAL_SMALL_WORDS.end();
}

}  // namespace kvt
