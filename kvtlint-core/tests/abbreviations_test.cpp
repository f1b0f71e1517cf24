/*
 * Tests check_abbr_001 through the rule harness. They cover where a finding lands and what its fix
 * replaces, which dotted capitals the rule reads as personal initials or skips inside markup, how
 * its byte windows treat multibyte characters, and that megabyte-long lines still give the
 * expected counts.
 */
#include "rules/abbreviations/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rule_harness.hpp"

namespace kvt {
namespace {

// "line:column found" of each finding.
std::vector<std::string> findings(std::string_view text) {
  std::vector<std::string> out;
  for (const Violation& v : testing::lint_text(check_abbr_001, text))
    out.push_back(std::to_string(v.line) + ":" + std::to_string(v.column.value_or(0)) + " " +
                  v.suggestion.value_or(""));
  return out;
}

TEST(Abbr001, FindingAndFix) {
  // Columns and fix offsets count characters, not bytes. "Café in the " holds 12 characters, so U
  // sits at offset 12, which is column 13 counted from one, even though é takes two UTF-8 bytes.
  // The fix spans 12 to 18, the six characters of "U.S.A.".
  const auto found = testing::lint_text(check_abbr_001, "Caf\u00e9 in the U.S.A. and more");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].column, 13u);
  EXPECT_EQ(found[0].suggestion, "Replace 'U.S.A.' with 'USA' (uppercase, no periods).");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "USA");
  EXPECT_EQ(found[0].fix->description, "Normalize abbreviation 'U.S.A.' to canonical 'USA'.");
  EXPECT_EQ(found[0].fix->start, 12u);
  EXPECT_EQ(found[0].fix->end, 18u);
}

TEST(Abbr001, InitialsAreNotAbbreviations) {
  struct Row {
    const char* tex;
    std::vector<std::string> expected;
  };
  // Each row pairs an input with its "line:column suggestion" strings. A dotted group after a
  // surname, or before a capitalised name or a tie, is left alone. Dotted groups in a section
  // title, math, a citation key, a \code argument or a verbatim block give no finding either.
  const Row rows[] = {
      {"the U.S. Census", {"1:5 Replace 'U.S.' with 'US' (uppercase, no periods)."}},
      {"written by J.R. Smith", {}},
      {"written by J.R.~Smith", {}},
      {"written by J.R. ~Smith", {}},  // blanks before the tie
      {"see Smith, J.R. for", {}},
      {"see Smith-Jones, M.A. for", {}},
      {"Smith J.R., Doe A.B.", {}},
      {"Smith J.R. (2019)", {}},
      {"Smith J.R.; Doe", {}},
      {"Smith J.R. argued", {"1:7 Replace 'J.R.' with 'JR' (uppercase, no periods)."}},
      {"the A.Bc", {}},
      {"the A.B.\u00e9l\u00e8ve", {}},  // a lower-case letter of any script follows
      {"e.g. and i.e. here", {}},
      {"the A.B.", {"1:5 Replace 'A.B.' with 'AB' (uppercase, no periods)."}},
      {"the A.B.\nand more", {"1:5 Replace 'A.B.' with 'AB' (uppercase, no periods)."}},
      {"the A.B.~and", {"1:5 Replace 'A.B.' with 'AB' (uppercase, no periods)."}},
      {"\u00c9A.B. x", {}},  // no word boundary before A
      {"U.K. and E.U. and U.N.",
       {"1:1 Replace 'U.K.' with 'UK' (uppercase, no periods).",
        "1:10 Replace 'E.U.' with 'EU' (uppercase, no periods).",
        "1:19 Replace 'U.N.' with 'UN' (uppercase, no periods)."}},
      {"\\section{In the U.S.A.}", {}},
      {"$A.B.C.$ and \\citep{U.S.A.} and \\code{U.S.A.}", {}},
      {"\\begin{verbatim}\nthe U.S.A.\n\\end{verbatim}", {}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(findings(r.tex), r.expected) << r.tex;
}

TEST(Abbr001, WindowsKeepCharactersWhole) {
  // The prefix window reaches about 60 bytes back; when that falls inside a
  // character (U+3000 takes three bytes), the window starts at the character.
  std::string far = "Smith,";
  std::string near = "Smith,";
  // "Smith," takes 6 bytes and each U+3000 takes three. With 20 of them, A starts 67 bytes in, the
  // window misses "Smith,", and A.B. is flagged. With 17 of them, A starts 58 bytes in, the name
  // is seen, and the group counts as initials.
  for (int i = 0; i < 20; ++i)
    far += "\u3000";
  for (int i = 0; i < 17; ++i)
    near += "\u3000";
  EXPECT_EQ(findings(far + " A.B. argued").size(), 1u);
  EXPECT_TRUE(findings(near + " A.B. argued").empty());
  // The follower window holds 30 bytes and ends before a character it would cut.
  EXPECT_TRUE(findings("Smith A.B." + std::string(29, ' ') + "\u00e9").empty());
  EXPECT_EQ(findings("Smith A.B." + std::string(28, ' ') + "\u00e9").size(), 1u);
}

TEST(Abbr001, LongLineStaysLinear) {
  // Each case is a single line of megabytes. A rule whose work grew faster than the line length
  // would make this test run far longer.
  std::string line;
  for (int i = 0; i < 500'000; ++i)
    line += "the A.B. x ";
  EXPECT_EQ(testing::lint_text(check_abbr_001, line).size(), 500'000u);
  // Ten million B's after "A." still give exactly one finding.
  EXPECT_EQ(testing::lint_text(check_abbr_001, "A." + std::string(10'000'000, 'B')).size(), 1u);
  std::string dotted = "x ";
  for (int i = 0; i < 2'000'000; ++i)
    dotted += "A.";
  // Two million "A." pairs after "x " are read as one dotted run and give a single finding.
  EXPECT_EQ(testing::lint_text(check_abbr_001, dotted).size(), 1u);
}

}  // namespace
}  // namespace kvt
