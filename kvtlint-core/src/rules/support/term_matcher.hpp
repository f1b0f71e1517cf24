// Finding whole terms of a word list in a text.
//
// A term is a whole term where the characters on both sides of it are not
// word characters (Unicode letters, digits, marks, connector punctuation) or
// the text ends there. The test is the same whether the term's own edge
// character is a letter or a symbol, so `C++` is found in "C++ code" and at the
// end of a sentence, and `R` is not found inside "R2" or "GRASS". When two
// terms begin at the same place, the longer one is the mention: "C++" mentions
// C++, not C.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "catalogue/terms.hpp"

namespace kvt {

// The byte offset of the first whole-term occurrence of `term` in `text` at
// or after byte `from`.
std::optional<std::size_t> find_whole_term(std::string_view text, std::string_view term,
                                           std::size_t from = 0);

struct TermMention {
  std::size_t start = 0;  // byte offset in the text
  std::string_view term;  // a view of the set's element
};

// The term of `terms` whose first whole-term occurrence starts earliest; at the
// same start, the longer term.
std::optional<TermMention> first_term_mention(std::string_view text, const StringSet& terms);

}  // namespace kvt
