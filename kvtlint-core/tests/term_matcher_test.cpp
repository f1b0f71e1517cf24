#include "rules/support/term_matcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvt {
namespace {

TEST(FindWholeTerm, WordAndSymbolEdges) {
  struct Case {
    const char* text;
    const char* term;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"Fitting models in R", "R", 18},
      {"R2 and GRASS and R", "R", 17},      // not inside words
      {"R_base R", "R", 7},                 // '_' is a word character
      {"written in C++ today", "C++", 11},  // a blank after the symbol
      {"written in C++", "C++", 11},        // the text ends after it
      {"in C++, and", "C++", 3},            // punctuation after it
      {"C++x", "C++", std::nullopt},        // a letter after it
      {"xC++ y", "C++", std::nullopt},      // a letter before it
      {"in C++ code", "C", 3},              // C alone still matches before '+'
      {"S-PLUS and S-Plus", "S-Plus", 11},
      {"Caf\xC3\xA9R R\xC3\xA9 R", "R", 11},  // accented letters are word characters
      {"", "R", std::nullopt},
      {"R", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_whole_term(c.text, c.term), c.at) << c.text << " / " << c.term;
}

TEST(FirstTermMention, EarliestThenLongest) {
  const StringSet terms{"C", "C++", "R", "Python"};
  auto term_of = [&](const char* text) {
    const auto m = first_term_mention(text, terms);
    return m ? std::string(m->term) : std::string("-");
  };
  EXPECT_EQ(term_of("A C++ library for R"), "C++");
  EXPECT_EQ(term_of("Bridging R and Python"), "R");
  EXPECT_EQ(term_of("Python calls C"), "Python");
  EXPECT_EQ(term_of("Rcpp and Cython"), "-");
  EXPECT_FALSE(first_term_mention("R", StringSet{}));
}

TEST(FindWholeTerm, LongTextStaysLinear) {
  // Many near misses ("Rx") before the one whole term.
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "Rx ";
  text += "R";
  EXPECT_EQ(find_whole_term(text, "R"), text.size() - 1);
}

}  // namespace
}  // namespace kvt
