/*
 * Exercises two naming rules: check_name_001 scans manuscript text for lower-case language names
 * and proposes the canonical spelling, and check_name_002 rewrites publisher and journal fields in
 * a bibliography. Text runs go through testing::lint_text, while bibliography runs build a
 * Submission, so cited keys from a manuscript can narrow which entries count. Reported columns are
 * one-based, and fix offsets are zero-based half-open character spans.
 */
#include "rules/naming/checks.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "rule_harness.hpp"

namespace kvt {
namespace {

using testing::Submission;

// Maps each finding to its suggestion, with an empty string where none was given, so one
// comparison checks count, order and wording together.
std::vector<std::string> suggestions(const std::vector<Violation>& found) {
  std::vector<std::string> out;
  for (const Violation& v : found)
    out.push_back(v.suggestion.value_or(""));
  return out;
}

TEST(Name001, ReportsNonCanonicalSpellingsWithFixes) {
  const auto found = testing::lint_text(check_name_001, "Code written in matlab and java.\n");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].suggestion, "Use canonical form 'MATLAB' instead of 'matlab'.");
  // 'matlab' starts at offset 16, so the column is 17 while the fix covers [16, 22), its six
  // characters.
  EXPECT_EQ(found[0].column, 17u);
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "MATLAB");
  EXPECT_EQ(found[0].fix->description, "Replace 'matlab' with canonical 'MATLAB'.");
  EXPECT_EQ(found[0].fix->start, 16u);
  EXPECT_EQ(found[0].fix->end, 22u);
  EXPECT_EQ(found[1].suggestion, "Use canonical form 'Java' instead of 'java'.");
  EXPECT_EQ(found[1].fix->start, 27u);
}

TEST(Name001, LeavesMarkupCallsUrlsAndOtherWordsAlone) {
  // Each line holds names the rule must skip: arguments of markup macros, a name followed by a
  // parenthesis, other capitalisations, longer or hyphenated words, URLs, a section heading and
  // inline math.
  const char* quiet[] = {
      "\\proglang{matlab} and \\code{java}",
      "call matlab(x) and java (see below)",
      "MatLab, Java, MATLAB, Matlab, javascript, java-based",
      "see https://example.org/java/docs and ftp://host/matlab",
      "\\section{Using matlab}",
      "$matlab$",
  };
  for (const char* text : quiet)
    EXPECT_TRUE(testing::lint_text(check_name_001, text).empty()) << text;
  // After a URL the scan goes on; positions count characters, not bytes.
  const auto found = testing::lint_text(check_name_001, "\xC3\xA9 http://x.org/java splus");
  ASSERT_EQ(found.size(), 1u);
  // After the URL, 'splus' starts at character 21, one-based, because the two-byte sequence at the
  // front counts once.
  EXPECT_EQ(found[0].column, 21u);
  EXPECT_EQ(found[0].fix->replacement, "S-Plus");
}

// The expected findings show that Springer-Verlag, Springerverlag and the lower-case annals title
// pass without a report, while padded, city-qualified and abbreviated forms are caught.
const char* const kBib =
    "@book{wiley, publisher = {Wiley}, year = 2001}\n"
    "@book{springer, publisher = { Springer, Berlin }}\n"
    "@book{fine, publisher = {Springer-Verlag}}\n"
    "@book{close, publisher = {Springerverlag}}\n"
    "@article{jasa, journal = {JASA}, publisher = {Springer New York}}\n"
    "@article{annals, journal = {annals of statistics}}\n"
    "@string{j = {JASA}}\n"
    "@article{macro, journal = j}\n";

TEST(Name002, PublisherAndJournalCanonicalForms) {
  const Submission run(std::vector<SourceFile>{{"refs.bib", kBib}});
  // The jasa entry's publisher finding comes before its journal finding, even though the journal
  // is written first.
  const auto found = run.run(check_name_002);
  EXPECT_EQ(suggestions(found),
            (std::vector<std::string>{
                "Replace publisher 'Wiley' with 'John Wiley & Sons'.",
                "Replace publisher 'Springer, Berlin' with 'Springer-Verlag'.",
                "Replace publisher 'Springer New York' with 'Springer-Verlag'.",
                "Replace journal 'JASA' with 'Journal of the American Statistical Association'.",
                "Replace journal 'JASA' with 'Journal of the American Statistical Association'.",
            }));
  const CharView chars = run.document().bib_files[0].chars;
  auto fixed_text = [&](const Violation& v) {
    return encode_utf8(chars.substr(v.fix->start, v.fix->end - v.fix->start));
  };
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->description, "use canonical form 'John Wiley & Sons'");
  EXPECT_EQ(fixed_text(found[0]), "Wiley");
  EXPECT_EQ(fixed_text(found[1]), "Springer, Berlin");
  // Bibliography findings carry a line but no column.
  EXPECT_EQ(found[2].line, 5u);
  EXPECT_EQ(found[2].column, std::nullopt);
  EXPECT_EQ(fixed_text(found[3]), "JASA");
  // A journal given through @string is reported without a fix.
  EXPECT_FALSE(found[4].fix);
}

// The citation key 'Jasa' selects the entry keyed 'jasa', so only that entry's two findings
// remain.
TEST(Name002, OnlyCitedEntriesWhenThereIsText) {
  const Submission run(
      std::vector<SourceFile>{{"paper.tex", "\\citep[see][p. 2]{Jasa}\n"}, {"refs.bib", kBib}});
  EXPECT_EQ(suggestions(run.run(check_name_002)),
            (std::vector<std::string>{
                "Replace publisher 'Springer New York' with 'Springer-Verlag'.",
                "Replace journal 'JASA' with 'Journal of the American Statistical Association'.",
            }));
}

}  // namespace
}  // namespace kvt
