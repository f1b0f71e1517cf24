/*
 * Checks how the Regex wrapper in base/regex.hpp behaves on UTF-8 text. It covers Unicode
 * character classes and how (?-u) turns them off, anchors and inline flags, leftmost-first
 * alternation, named and numbered captures, searches from an offset or within a sub-range, and the
 * find_all, split, replace and escape helpers. It also checks that match positions are byte
 * offsets, that a LazyRegex shared by several threads yields one object, and that interpreted
 * patterns match the same as compiled ones. The last test checks that a pattern which backtracks
 * exponentially returns no match instead of running without end.
 */
#include "base/regex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace kvt {
namespace {

TEST(Regex, UnicodeClassesByDefault) {
  EXPECT_TRUE(Regex(R"(^\w+\z)").is_match("Jörg"));
  EXPECT_TRUE(Regex(R"(^\w+\z)").is_match("数据"));
  EXPECT_TRUE(Regex(R"(^\d+\z)").is_match("١٢٣"));  // Arabic-Indic digits are Nd
  // \s is Unicode White_Space, NEL included.
  for (const char* space : {" ", "\t", "\u00a0", "\u2028", "\u3000", "\u0085"}) {
    EXPECT_TRUE(Regex(R"(^\s\z)").is_match(space)) << space;
    EXPECT_FALSE(Regex(R"(^\S\z)").is_match(space)) << space;
    // The bracketed and negated-bracket forms must give the same answer as the bare escapes for
    // each listed space.
    EXPECT_TRUE(Regex(R"(^[\s]\z)").is_match(space)) << space;
    EXPECT_FALSE(Regex(R"(^[^\s]\z)").is_match(space)) << space;
  }
  // A letter must fail, so \s cannot be passing by matching anything at all.
  EXPECT_FALSE(Regex(R"(^\s\z)").is_match("x"));
}

TEST(Regex, WordBoundaryIsUnicodeAware) {
  // 'é' is a word character, so there is no boundary between it and 'R'.
  EXPECT_FALSE(Regex(R"(\bR\b)").is_match("éR"));
  EXPECT_TRUE(Regex(R"(\bR\b)").is_match("é R"));
  // With Unicode off, 'é' is not a word character.
  EXPECT_TRUE(Regex(R"((?-u)\bR\b)").is_match("éR"));
  // With Unicode off, \w does not match the single character é.
  EXPECT_FALSE(Regex(R"((?-u)^\w\z)").is_match("é"));
}

TEST(Regex, DollarOnlyAtTheVeryEndWithoutMultiline) {
  // Unlike Perl-style engines, $ here does not match before a trailing line feed unless (?m) is
  // on.
  EXPECT_FALSE(Regex("a$").is_match("a\n"));
  EXPECT_TRUE(Regex("a$").is_match("a"));
  EXPECT_TRUE(Regex("(?m)a$").is_match("a\nb"));
  EXPECT_FALSE(Regex(R"(a\z)").is_match("a\n"));
  // Multiline ^ also matches after a final line feed.
  EXPECT_EQ(Regex("(?m)^").count("a\n"), 2u);
}

TEST(Regex, LeftmostFirstAlternation) {
  // Leftmost-first means the earlier alternative wins even though "samwise" is longer, so the
  // match is {0, 3} and not {0, 7}.
  const auto m = Regex("sam|samwise").find("samwise");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Span{0, 3}));
}

TEST(Regex, NamedAndIndexedCaptures) {
  // (?:re) does not capture, so env is group 1 and cmd is group 2, as group_index confirms below.
  const Regex re(R"((?P<env>(?:re)?newenvironment)|(?P<cmd>newcommand))");
  // The C++ literal holds "x \renewenvironment", with the backslash at byte 2, so the match runs
  // from byte 3 to 3 + 16 = 19.
  const auto caps = re.captures("x \\renewenvironment");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->str("env"), "renewenvironment");
  // A group that took no part in the match gives an empty optional, not an empty span.
  EXPECT_FALSE(caps->span("cmd"));
  EXPECT_TRUE(caps->matched(1));
  EXPECT_FALSE(caps->matched(2));
  EXPECT_EQ(caps->whole(), (Span{3, 19}));
  EXPECT_EQ(re.group_index("cmd"), 2);
  EXPECT_EQ(re.group_index("nope"), -1);
}

TEST(Regex, CodePointEscapeAndInlineFlags) {
  EXPECT_TRUE(Regex(R"([A-Za-z](?:'|\u{2019})s\z)").is_match("Student\u2019s"));
  EXPECT_TRUE(Regex("(?i)of the\\s*\\z").is_match("OF THE "));
  EXPECT_TRUE(Regex("(?s)a.b").is_match("a\nb"));
  EXPECT_FALSE(Regex("a.b").is_match("a\nb"));
  // Option flags passed to the constructor act like the inline (?s) and (?i) flags.
  EXPECT_TRUE(Regex("a.b", Regex::kDotMatchesNewline).is_match("a\nb"));
  EXPECT_TRUE(Regex("abc", Regex::kCaseInsensitive).is_match("ABC"));
  // Case-insensitive matching also folds non-ASCII letters.
  EXPECT_TRUE(Regex("(?i)é").is_match("É"));
}

TEST(Regex, SearchesWithOffsetsAndSubRanges) {
  const Regex re(R"(\bab)");
  // Text before the start offset is seen by \b.
  EXPECT_FALSE(re.find("xab", 1));
  // From offset 1 the "b" at 1 follows "a", so it has no \b; the next hit is the "ab" at 3 to 5.
  EXPECT_EQ(re.find("ab ab", 1), (Span{3, 5}));
  // ^ without (?m) matches only at 0, not at the start offset.
  EXPECT_FALSE(Regex("^a").find("ba", 1));
  // A sub-range ends the subject: \z matches at its end.
  EXPECT_EQ(Regex(R"(b\z)").find_in("abc", 0, 2), (Span{1, 2}));
}

TEST(Regex, FindAllCountAndEmptyMatches) {
  const Regex words(R"(\w+)");
  // The three runs are "a" {0,1}, "bb" {2,4} and "ccc" {6,9}.
  const auto all = words.find_all("a bb  ccc");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], (Span{6, 9}));
  EXPECT_EQ(words.count(""), 0u);
  // An empty match right after a match is skipped; others are kept.
  const auto empties = Regex("a*").find_all("baaa");
  ASSERT_EQ(empties.size(), 2u);
  EXPECT_EQ(empties[0], (Span{0, 0}));
  EXPECT_EQ(empties[1], (Span{1, 4}));
  // Empty matches advance by whole characters.
  EXPECT_EQ(Regex("").count("é"), 2u);
}

TEST(Regex, SplitReplaceEscape) {
  // The parts are "a", "b", "", "c", "": ",," gives an empty part and the trailing comma a final
  // one.
  const auto parts = Regex(R"(\s*,\s*)").split("a , b,,c,");
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0], "a");
  EXPECT_EQ(parts[2], "");
  EXPECT_EQ(parts[4], "");
  // An empty subject splits into one empty part, not none.
  EXPECT_EQ(Regex("x").split("").size(), 1u);

  const Regex kv(R"((?P<k>\w+)=(\w+))");
  // $2 picks a group by number and ${k} by name; each match "a=1" becomes "1:a".
  EXPECT_EQ(kv.replace_all("a=1 b=2", "$2:${k}"), "1:a 2:b");
  EXPECT_EQ(kv.replace_all("a=1", "$$1"), "$1");
  // A group number the pattern lacks expands to nothing, so the whole match is removed.
  EXPECT_EQ(kv.replace_all("a=1", "$9"), "");
  // Group 1 is ": " and group 2 is "  ", so "x" + ": " + "  " + "y" gives three spaces.
  EXPECT_EQ(Regex(R"((:\s*)!r(\s+))").replace_all("x: !r  y", "$1$2"), "x:   y");
  // The literal variant inserts the replacement as written; each whitespace run, " \n " included,
  // becomes one space.
  EXPECT_EQ(Regex(R"(\s+)").replace_all_literal(" a \n b ", " "), " a b ");

  const std::string literal = "C++ (1.0) $x^2$ a-b ~";
  // Anchored at both ends, the escaped pattern must match the whole literal, so each metacharacter
  // in it must have been neutralised.
  EXPECT_TRUE(Regex("^" + Regex::escape(literal) + "\\z").is_match(literal));
}

TEST(Regex, AstralCharactersAndByteOffsets) {
  const auto m = Regex("b").find("😀b");
  ASSERT_TRUE(m);
  // The emoji takes four bytes in UTF-8, so "b" starts at byte 4.
  EXPECT_EQ(m->start, 4u);  // byte offsets
  // A dot consumes a whole code point, not a single byte.
  EXPECT_TRUE(Regex("^.b\\z").is_match("😀b"));
}

TEST(Regex, LazyCompilesOnceAcrossThreads) {
  // One function-local static is shared by all eight threads; "1 22 333" holds three digit runs.
  static const LazyRegex kPattern{R"(\d+)"};
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(8);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([t, &counts] { counts[t] = kPattern->count("1 22 333"); });
  }
  for (auto& th : threads)
    th.join();
  for (std::size_t c : counts)
    EXPECT_EQ(c, 3u);
  // get returns the same object on each call.
  EXPECT_EQ(&kPattern.get(), &kPattern.get());
}

// A pattern kept interpreted matches exactly as the one compiled to machine
// code does, Unicode classes and case folding included.
TEST(Regex, InterpretedPatternsMatchAsCompiledOnes) {
  // Options are bit flags, which is why kInterpreted can be OR-ed in below.
  const std::pair<const char*, unsigned> patterns[] = {
      {R"re(([A-Za-z]+)\s+\z)re", Regex::kDefault},
      {R"re((?i)^[\s~]+(?:index|statistic)\b)re", Regex::kDefault},
      {R"re(\b(summary|conclusions?)\b)re", Regex::kCaseInsensitive},
      {R"re([A-Za-z](?:'|\u{2019})s\z)re", Regex::kDefault},
  };
  // The texts include no-break and em spaces, a curly and a straight apostrophe, mixed case and an
  // empty string, so Unicode classes and case folding are exercised.
  const std::string texts[] = {"Student\u2019s",
                               "the C index",
                               "\u00a0~Statistic here",
                               "Summary and CONCLUSIONS",
                               "word \u2003",
                               "",
                               "x's"};
  for (const auto& [pattern, options] : patterns) {
    const Regex compiled(pattern, options);
    const Regex interpreted(pattern, options | Regex::kInterpreted);
    for (const std::string& text : texts) {
      // Both the list of match spans and, further down, the text of group 1 must agree.
      EXPECT_EQ(interpreted.find_all(text), compiled.find_all(text)) << pattern << " on " << text;
      const auto a = interpreted.captures(text);
      const auto b = compiled.captures(text);
      ASSERT_EQ(a.has_value(), b.has_value()) << pattern << " on " << text;
      if (a) {
        EXPECT_EQ(a->str(1), b->str(1)) << pattern << " on " << text;
      }
    }
  }
}

// A backtracking engine tries exponentially many splits of the a's before failing at "b"; the test
// expects is_match to report false instead of hanging.
TEST(Regex, CatastrophicPatternCountsAsNoMatchInsteadOfHanging) {
  const Regex re("(a+)+$");
  const std::string text(40, 'a');
  EXPECT_FALSE(re.is_match(text + "b"));
}

}  // namespace
}  // namespace kvt
