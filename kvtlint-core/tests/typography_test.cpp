/*
 * Runs the four typography checks on figure and table floats through the shared rule harness. Each
 * test compares a violation's suggestion, its column and its optional fix. The caption-period
 * table traces where the inserted period lands, or marks cases where no fix is offered. Later
 * tests cover emphasis wrapping a whole caption, footnotes inside tables and caption placement,
 * plus one large input that every check must run through to the end.
 */
#include "rules/typography/checks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rule_harness.hpp"

namespace kvt {
namespace {

// Lints a single text with one rule through the harness.
std::vector<Violation> lint(TexRuleFn rule, std::string_view text) {
  return testing::lint_text(rule, text);
}

// Wraps a body in a figure float; the last line of the period test shows that a caption outside
// any float yields nothing.
std::string in_figure(std::string_view body) {
  return "\\begin{figure}" + std::string(body) + "\\end{figure}";
}

TEST(Typo001, PeriodAndItsFixPoint) {
  struct Case {
    const char* caption;
    const char* suggestion;  // nullptr: no finding
    long fix_at;             // -1: no fix
  };
  // Worked fix point: in_figure adds 14 characters, so \caption starts at index 14 (column 15).
  // 'Results of the fit' then spans indices 23 to 40, and the period goes in at 41, before the
  // closing brace. Offsets count characters: in the Zürich case the insertion lands at 40, right
  // after Köln.
  const Case cases[] = {
      {"\\caption{Results of the fit}", "End the caption with a period: 'Results of the fit'.", 41},
      {"\\caption{Results.  }", nullptr, -1},
      {"\\caption{Is it?}", "End the caption with a period: 'Is it?'.", -1},
      {"\\caption{Results \\label{fig:a}}", "End the caption with a period: 'Results'.", 30},
      {"\\caption{Effect of \\code{x}}", "End the caption with a period: 'Effect of'.", -1},
      {"\\caption{\\emph{Everything}}", nullptr, -1},
      {"\\caption{Zürich  und\n Köln }", "End the caption with a period: 'Zürich und Köln'.", 40},
      {"\\caption{A very long caption that goes on and on past forty characters}",
       "End the caption with a period: 'A very long caption that goes on and on '.", 84},
      {"\\caption[Short]{Long}", nullptr, -1},
      {"\\begin{subfigure}{1cm}\\caption{Sub}\\end{subfigure}", nullptr, -1},
  };
  for (const Case& c : cases) {
    const auto found = lint(check_typo_001, in_figure(c.caption));
    if (c.suggestion == nullptr) {
      EXPECT_TRUE(found.empty()) << c.caption;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.caption;
    EXPECT_EQ(found[0].suggestion, c.suggestion);
    EXPECT_EQ(found[0].column, 15u);
    if (c.fix_at < 0) {
      EXPECT_FALSE(found[0].fix) << c.caption;
    } else {
      ASSERT_TRUE(found[0].fix) << c.caption;
      EXPECT_EQ(found[0].fix->replacement, ".");
      EXPECT_EQ(found[0].fix->description, "end caption with a period");
      EXPECT_EQ(found[0].fix->start, static_cast<std::size_t>(c.fix_at)) << c.caption;
      // A zero-width fix, with start equal to end, inserts the period rather than replacing any
      // text.
      EXPECT_EQ(found[0].fix->end, found[0].fix->start);
    }
  }
  EXPECT_TRUE(lint(check_typo_001, "\\caption{Outside}").empty());
}

TEST(Typo002, EmphasisAroundTheWholeCaption) {
  // Column 24 is where \textsc starts, nine characters after \caption at column 15; the trailing
  // label, spaces and punctuation do not stop the caption counting as wrapped.
  const auto found = lint(check_typo_002, in_figure("\\caption{\\textsc{All} \\label{x} .-}"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].column, 24u);
  EXPECT_EQ(found[0].suggestion,
            "Remove the wrapping \\textsc{...} from the caption (intra-caption markup is fine).");
  // Two emphasised parts, partial markup, a wrapping macro followed only by a comment, and a
  // wrapping \code are all left unreported.
  for (const char* clean : {"\\caption{\\emph{A} and \\emph{B}}", "\\caption{In \\textbf{bold}}",
                            "\\caption{\\emph{A}% note\n}", "\\caption{\\code{A}}"})
    EXPECT_TRUE(lint(check_typo_002, in_figure(clean)).empty()) << clean;
}

TEST(Typo003And004, TableFootnotesAndCaptionPlacement) {
  // A footnote inside a starred table's tabular is reported, while a footnote in a figure is not.
  EXPECT_EQ(lint(check_typo_003,
                 "\\begin{table*}\\begin{tabular}{l}x\\footnote{n}\\end{tabular}"
                 "\\end{table*}")
                .size(),
            1u);
  EXPECT_TRUE(lint(check_typo_003, in_figure("x\\footnote{n}")).empty());
  const auto placed =
      lint(check_typo_004, in_figure("\n\\small\n\\caption{A.}\\includegraphics{a}"));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].suggestion, "Place \\caption{} after the figure / table content.");
  // A white-space run with three line feeds counts as content.
  EXPECT_TRUE(lint(check_typo_004, in_figure("\n\n\n\\caption{A.}")).empty());
  // Two captions with no content between them give one finding.
  EXPECT_EQ(lint(check_typo_004, in_figure("\\caption{A.}\\caption{B.}")).size(), 1u);
}

// A hundred thousand floats with captions: every rule runs through them to the
// end. The hostile benchmark times the same text.
TEST(Typography, ManyCaptions) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text +=
        "\\begin{table}\\caption{\\emph{A} b}\\begin{tabular}{l}x\\footnote{n}\\end{tabular}"
        "\\end{table}\n";
  // The results are discarded: the test only requires each rule to finish on one large paper.tex.
  const testing::Submission submission(std::vector<SourceFile>{{"paper.tex", text}});
  for (const TexRuleFn rule : {check_typo_001, check_typo_002, check_typo_003, check_typo_004})
    (void)submission.run(rule);
}

}  // namespace
}  // namespace kvt
