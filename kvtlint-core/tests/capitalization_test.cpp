/*
 * Tests the capitalization rules and their helpers: Unicode case predicates, word classifiers and
 * lexicons, heading-argument extraction, and the title, section and keywords rules. check_cap_001
 * runs over a whole submission, so that a \pkg in any file can exempt a name. check_cap_002 and
 * check_cap_004 run on a single text through testing::lint_text, and the suggestions helper picks
 * the path from the rule's type. Small string builders produce the expected messages, so each row
 * states only the quoted heading. The last test feeds very large inputs and checks only the
 * finding counts.
 */
#include "rules/capitalization/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "rule_harness.hpp"
#include "rules/capitalization/words.hpp"

namespace kvt {
namespace {

std::vector<Violation> lint_cap_001(std::string_view text) {
  return testing::Submission(std::vector<SourceFile>{{"paper.tex", std::string(text)}})
      .run(check_cap_001);
}

// The suggestion of each finding, in order.
template <typename Rule>
std::vector<std::string> suggestions(Rule rule, std::string_view text) {
  std::vector<std::string> out;
  std::vector<Violation> found;
  // Chosen at compile time: a SubmissionRuleFn sends the text through lint_cap_001, which always
  // runs check_cap_001 and does not use the rule passed in; any other rule goes to lint_text.
  if constexpr (std::is_same_v<Rule, SubmissionRuleFn>) {
    found = lint_cap_001(text);
  } else {
    found = testing::lint_text(rule, text);
  }
  for (const Violation& v : found)
    out.push_back(v.suggestion.value_or(""));
  return out;
}

TEST(CaseOfOneCharacter, FollowsUnicode) {
  EXPECT_TRUE(is_unicode_lower(U'\u00e9'));   // é
  EXPECT_TRUE(is_unicode_upper(U'\u00c9'));   // É
  EXPECT_TRUE(is_unicode_upper(U'\u03a9'));   // Ω
  EXPECT_FALSE(is_unicode_lower(U'\u5b57'));  // a CJK ideograph has no case
  EXPECT_TRUE(is_unicode_alpha(U'\u5b57'));
  EXPECT_TRUE(is_unicode_alpha(U'\u03bb'));  // λ
  EXPECT_FALSE(is_unicode_alpha(U'1'));
  EXPECT_EQ(unicode_to_lower(U'\u03a9'), U'\u03c9');
  EXPECT_EQ(unicode_to_upper(U'\u00e9'), U'\u00c9');
  EXPECT_EQ(unicode_to_upper(U'\u00df'), U'\u00df');  // ß has no one-character capital
  EXPECT_EQ(unicode_to_lower(U'7'), U'7');
  // Lower-casing works per character across the whole string; İ becomes i plus a combining dot,
  // two characters, and Greek capitals map to their small forms.
  EXPECT_EQ(unicode_lower("\u00c9tude \u039b\u03cc\u03b3\u03bf\u03c2 \u0130"),
            "\u00e9tude \u03bb\u03cc\u03b3\u03bf\u03c2 i\u0307");
  // Digits and spaces have no case, so they do not stop a string from counting as lower-cased.
  EXPECT_TRUE(is_unicode_lower_cased("\u00e9tude 2x"));
  EXPECT_FALSE(is_unicode_lower_cased("\u00e9tudE"));
  EXPECT_FALSE(is_unicode_lower_cased("\u039b\u03cc\u03b3\u03bf\u03c2"));
  EXPECT_FALSE(is_unicode_lower_cased("\u0130"));  // lower-cases to two characters
}

TEST(CapWordTests, Table) {
  using namespace caps;
  struct Row {
    const char* word;
    bool abbrev, code, eligible, capitalised;
  };
  // Each row gives a word and the expected answers of looks_like_abbrev, is_code_identifier,
  // is_run_eligible and is_capitalised_word. For example, iPhone reads as an abbreviation and as
  // code but not as capitalised, and the single letter A is capitalised yet not eligible.
  const Row rows[] = {
      {"GLM", true, true, false, true},         {"GLMs", true, true, false, true},
      {"McDonald", true, true, false, true},    {"iPhone", true, true, false, false},
      {"Model", false, false, true, true},      {"R's", false, false, true, true},
      {"x2", false, true, false, false},        {"A", false, false, false, true},
      {"ABCDEFG", false, true, false, true},    {"\u00c9tude", false, false, false, true},
      {"\u00e9TUDE", true, true, false, false}, {"a\u00c9b", false, true, false, false},
      {"3", false, true, false, true},          {"Two", false, false, true, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(looks_like_abbrev(r.word), r.abbrev) << r.word;
    EXPECT_EQ(is_code_identifier(r.word), r.code) << r.word;
    EXPECT_EQ(is_run_eligible(r.word), r.eligible) << r.word;
    EXPECT_EQ(is_capitalised_word(r.word), r.capitalised) << r.word;
  }
  // pkg_token keeps only ASCII letters and digits, lower-cased: 'S-PLUS' gives 'splus', and 'été'
  // keeps only 't'.
  EXPECT_EQ(pkg_token("S-PLUS"), "splus");
  EXPECT_EQ(pkg_token("..ggplot2.."), "ggplot2");
  EXPECT_EQ(pkg_token("\u00e9t\u00e9"), "t");
  EXPECT_EQ(word_letters_lower("R's"), "rs");
  // is_small_word ignores case, so 'With' matches while 'within' does not.
  EXPECT_TRUE(is_small_word("With"));
  EXPECT_FALSE(is_small_word("within"));
  EXPECT_TRUE(proper_nouns().contains("ggplot2"));
  EXPECT_TRUE(proper_nouns().contains("S-PLUS"));
  EXPECT_TRUE(proper_nouns_lower().contains("monte"));
  // The lowercase canonical terms are exactly these eight names; adding or removing one breaks
  // this set comparison.
  EXPECT_EQ(lowercase_canonical_terms(),
            (StringSet{"ggplot2", "knitr", "mgcv", "pscl", "quantreg", "sandwich", "xts", "zoo"}));
  // Splitting drops runs of whitespace and both single and double hyphens, so 'Two-Sample' yields
  // two words and the empty pieces vanish.
  EXPECT_EQ(words("  Two-Sample \t tests--now "),
            (std::vector<std::string_view>{"Two", "Sample", "tests", "now"}));
}

TEST(CapHeadingTexts, SkipMarkupArguments) {
  const testing::Submission parsed(std::vector<SourceFile>{
      {"p.tex", "\\title{Using \\pkg{zoo} {and} \\code {x} $y$: \\label{a}{b}}"}});
  // The file holds one document, and its first node is the \title macro because the source starts
  // with it.
  const TexDocument& doc = parsed.facts().documents()[0];
  const Node& title = doc.tex().nodes[0];
  // Argument index 0 is the braced title text; the ASSERT stops the test if it is missing, before
  // the group is read.
  const Node* group = caps::heading_argument(title, SlotView(doc.tex().nodes), 0);
  ASSERT_NE(group, nullptr);
  // Plain text drops \pkg, \code, math and \label along with their arguments, but keeps bare
  // groups such as {and} and {b}.
  EXPECT_EQ(caps::group_plain_text(group->children), "Using  and  : b");
  // Markup source keeps the macros with a space before their brace, reduces the math to a single
  // '$' and drops the label.
  EXPECT_EQ(caps::markup_source(group->children), "Using \\pkg {zoo} {and} \\code {x} $: {b}");
  // Title source ends just before the first macro, leaving only 'Using '.
  EXPECT_EQ(caps::title_source(group->children), "Using ");
}

const std::string kFirstWord = "Use title style: capitalise principal words in the title.";
const std::string kColon =
    "Use title style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} if it "
    "is a code identifier or package name).";
// Builds the message naming a lowercase principal word; the caller passes the word already wrapped
// in single quotes.
std::string found_lower(std::string_view quoted) {
  return "Use title style: capitalise principal words in the title (found lowercase " +
         std::string(quoted) + ").";
}

TEST(Cap001, TitleStyle) {
  struct Row {
    const char* tex;
    std::vector<std::string> expected;
  };
  // A lowercase or digit first word gives kFirstWord. A lowercase word after ':' gives kColon,
  // unless it is \pkg markup or a canonical term such as sandwich. Math like $t$ is skipped, so
  // 'tests' is reported. A title of only small words yields nothing.
  const Row rows[] = {
      {"\\title{a guide to r}", {kFirstWord}},
      {"\\title{3 ways to fit models}", {kFirstWord}},
      {"\\title{Modelling count data: a tutorial}", {kColon}},
      {"\\title{Plots: \\pkg{ggplot2} for Everyone}", {}},
      {"\\title{Regression with: sandwich Estimators}", {}},
      {"\\title{Inference: $t$ tests for Means}", {found_lower("'tests'")}},
      {"\\title{Fitting Models with fancy Estimators}", {found_lower("'fancy'")}},
      {"\\title{\\pkg{foo} - a package for bar}", {}},
      {"\\title{\\pkg{foo} -- a package for bars}", {kFirstWord}},
      {"\\title{of and the}", {}},  // no principal word
      {"\\title{}", {}},
      {"\\title{zoo: Infrastructure for Series}", {}},  // a lexicon name first
      {"\\title{summary() Methods for Models}", {}},    // a function call first
      {"\\title{Monte Carlo for everyone}", {found_lower("'everyone'")}},
      {"\\title{Models for Poisson data}", {found_lower("'data'")}},
      // Greek and accented capitals count as capitals; lower-casing is Unicode's.
      {"\\title{\u0391\u03bd\u03ac\u03bb\u03c5\u03c3\u03b7 models}", {found_lower("'models'")}},
      {"\\title{\u03b1\u03bd\u03ac\u03bb\u03c5\u03c3\u03b7 Models}", {kFirstWord}},
      {"\\title{\u0391\u03bd\u03ac\u03bb\u03c5\u03c3\u03b7 "
       "\u03bc\u03bf\u03bd\u03c4\u03ad\u03bb\u03c9\u03bd}",
       {}},
      {"\\title{\u00c9tudes of Models for r\u00e9gression}", {found_lower("'r\u00e9gression'")}},
      {"\\title{The \u00c9tude of Data}", {}},
      {"\\title{\u00dcber Models}", {}},
  };
  // Wrapping check_cap_001 in SubmissionRuleFn selects the submission branch of suggestions.
  for (const Row& r : rows)
    EXPECT_EQ(suggestions(SubmissionRuleFn{check_cap_001}, r.tex), r.expected) << r.tex;
}

// The finding sits on the \title macro itself, at the second line and third column after two
// spaces, and it offers no automatic fix.
TEST(Cap001, ReportsAtTheTitleMacroWithoutFix) {
  const auto found = lint_cap_001("\\documentclass{kvt}\n  \\title{a guide}\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[0].column, 3u);
  EXPECT_FALSE(found[0].fix);
  EXPECT_EQ(found[0].rule_id, "KVT-CAP-001");
}

// A lowercase title word is excused when any file of the submission marks it with \pkg; with the
// title file alone, one finding remains.
TEST(Cap001, PackageMarkedUpInAnotherFile) {
  const std::vector<SourceFile> title_only = {{"a.tex", "\\title{Fitting With mypkg}\n"}};
  const std::vector<SourceFile> with_pkg = {{"a.tex", "\\title{Fitting With mypkg}\n"},
                                            {"b.tex", "We use \\pkg{mypkg} here.\n"}};
  EXPECT_EQ(testing::Submission(title_only).run(check_cap_001).size(), 1u);
  EXPECT_TRUE(testing::Submission(with_pkg).run(check_cap_001).empty());
}

// Expected message for a heading with extra capitals, with the heading text quoted at the end.
std::string sentence(std::string_view ident) {
  return "Use sentence style: capitalise only the first word (proper names remain capitalised) "
         "in '" +
         std::string(ident) + "'.";
}
// Expected message for a lowercase word after a colon in a heading, with the heading text quoted
// at the end.
std::string sentence_colon(std::string_view ident) {
  return "Use sentence style: capitalise the first word after ':' (or wrap it in "
         "\\code{}/\\pkg{} if it is a code identifier or package name) in '" +
         std::string(ident) + "'.";
}

TEST(Cap002, SentenceStyle) {
  struct Row {
    const char* tex;
    std::vector<std::string> expected;
  };
  // 'Model Fitting' is flagged, while names such as Monte Carlo, GLMs, R and McDonald pass. A
  // capital after '. ' or at a numbered start is allowed, and 'Model Fitting: the end' gets both
  // messages. Starred sections are checked, \paragraph is not, and 'Bayes-Optimal Rules' is
  // flagged only because of Rules.
  const Row rows[] = {
      {"\\section{Model Fitting}", {sentence("Model Fitting")}},
      {"\\section{Monte Carlo methods}", {}},
      {"\\section{Using GLMs in R}", {}},
      {"\\section{Results. Further Work}", {sentence("Results. Further Work")}},
      {"\\section{Results. Further work}", {}},
      {"\\subsection{Two-Sample tests}", {}},
      {"\\subsection{A Two-Sample test}", {sentence("A Two-Sample test")}},
      {"\\subsection{non-Gaussian errors}", {}},
      {"\\section{Setup: preparing data}", {sentence_colon("Setup: preparing data")}},
      {"\\section{Setup: Preparing Data}", {sentence("Setup: Preparing Data")}},
      {"\\section{Model Fitting: the end}",
       {sentence("Model Fitting: the end"), sentence_colon("Model Fitting: the end")}},
      {"\\section*{Model Fitting}", {sentence("Model Fitting")}},
      {"\\subsubsection{Fitting with \\pkg{Zoo} and Stan}", {}},
      {"\\section{Data from McDonald and Pearson}", {}},  // McDonald reads as code or abbreviation
      {"\\section{Using R's formula interface}", {sentence("Using R's formula interface")}},
      {"\\section{Steps (1) Prepare data}", {sentence("Steps (1) Prepare data")}},
      {"\\section{Steps. (1) Prepare data}", {}},  // a numbered sentence start
      {"\\section{(a) Prepare data}", {}},
      {"\\section{The Dutch data of \u00c9mile}", {}},  // É is not an ASCII letter: "mile" is lower
      {"\\section{Bayes-Optimal rules}", {}},
      {"\\section{Bayes-Optimal Rules}", {sentence("Bayes-Optimal Rules")}},
      {"\\section{A Bayes-Optimal rule}", {}},
      {"\\section{From Zero-Inflated Count Models}", {sentence("From Zero-Inflated Count Models")}},
      {"\\section{\\label{s}}", {}},
      {"\\section", {}},
      {"\\paragraph{Model Fitting}", {}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(suggestions(check_cap_002, r.tex), r.expected) << r.tex;
}

// The quoted heading is cut at 60 characters: 'Model Fitting ' takes 14, so 46 of the 70 x's
// remain.
TEST(Cap002, IdentifierIsCutAtSixtyCharacters) {
  const std::string title(70, 'x');
  const auto found = suggestions(check_cap_002, "\\section{Model Fitting " + title + "}");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], sentence("Model Fitting " + title.substr(0, 46)));
}

TEST(Cap004, KeywordsInSentenceCase) {
  const std::string kKeywords =
      "Use sentence case for keywords: do not capitalise words after the first in an entry "
      "(proper names and abbreviations excepted).";
  struct Row {
    const char* tex;
    std::size_t findings;
  };
  // The rows expect at most one finding per \Keywords command, even when two entries, Time Series
  // and Count Data, break the rule. An entry's first word may be capitalised, and C passes as a
  // language name while Ce does not.
  const Row rows[] = {
      {"\\Keywords{time series, Markov chain, R}", 0},
      {"\\Keywords{Time Series, bootstrap, Count Data}", 1},
      {"\\Keywords{Bootstrap, Regression}", 0},
      {"\\Keywords{models of GLMs, data from McDonald}", 0},
      {"\\Keywords{Fitting with \\pkg{Zoo}}", 0},
      {"\\Keywords{time\u00a0Series}", 1},               // a no-break space separates words
      {"\\Keywords{\u00e9tude \u00c9l\u00e9gante}", 0},  // the letters "lgante" start lower case
      {"\\Keywords{}", 0},
      {"\\Keywords{a, , b C, d Ce}", 1},  // C is a language name, Ce is not
  };
  for (const Row& r : rows) {
    const auto found = suggestions(check_cap_004, r.tex);
    EXPECT_EQ(found.size(), r.findings) << r.tex;
    // Every finding carries the same fixed message, whatever entry caused it.
    for (const std::string& s : found)
      EXPECT_EQ(s, kKeywords);
  }
}

// Hostile inputs finish in time proportional to their size.
TEST(CapHostile, ManyHeadingsAndOneLongLine) {
  std::string many;
  // Each heading has a capitalised second word, so 100,000 headings give exactly 100,000 findings;
  // below, each \title{a title} likewise gives one.
  for (int i = 0; i < 100'000; ++i)
    many += "\\section{Model Fitting " + std::to_string(i) + "}\n";
  EXPECT_EQ(testing::lint_text(check_cap_002, many).size(), 100'000u);
  std::string titles;
  for (int i = 0; i < 100'000; ++i)
    titles += "\\title{a title}\n";
  EXPECT_EQ(lint_cap_001(titles).size(), 100'000u);

  // Ten million '!' between a and b form no word that needs checking, so nothing is found.
  const std::string punct(10'000'000, '!');
  EXPECT_TRUE(testing::lint_text(check_cap_002, "\\section{a" + punct + "b}").empty());
  std::string spaced;
  // Each 'Model' follows '. ', so every capital begins a sentence and no finding results.
  for (int i = 0; i < 1'000'000; ++i)
    spaced += ". Model";
  EXPECT_TRUE(testing::lint_text(check_cap_002, "\\section{" + spaced + "}").empty());
  // Every word after a colon is capitalised, so the chain of a million colons yields nothing.
  std::string long_title = "\\title{Alpha:";
  for (int i = 0; i < 1'000'000; ++i)
    long_title += " Beta:";
  EXPECT_TRUE(lint_cap_001(long_title + " Gamma}").empty());
  // One keyword entry holds 'a', ten million spaces and then 'B'; B is a capitalised later word,
  // giving exactly one finding.
  EXPECT_EQ(testing::lint_text(check_cap_004, "\\Keywords{a" + std::string(10'000'000, ' ') + "B}")
                .size(),
            1u);
}

}  // namespace
}  // namespace kvt
