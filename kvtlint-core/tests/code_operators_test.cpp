// Texts, excerpts and fixes of the code style, code width and operator rules,
// and their behaviour on hostile inputs. Positions and the interplay with
// other constructs are covered by the fixture manuscripts.
#include <gtest/gtest.h>

#include <string>

#include "rule_harness.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/operators/checks.hpp"

namespace kvt {
namespace {

std::vector<std::string> suggestions(const std::vector<Violation>& found) {
  std::vector<std::string> out;
  for (const Violation& v : found)
    out.push_back(v.suggestion.value_or("<none>"));
  return out;
}

// Wraps a body in a Sinput environment whose opening line is 15 characters long, so a body offset
// plus 15 gives the offset in the file. The closing line ends in a newline.
std::string sinput(std::string_view body) {
  return "\\begin{Sinput}\n" + std::string(body) + "\n\\end{Sinput}\n";
}

// The marker run and the blanks after it are dropped and inner runs of blanks shrink to one, so
// '##   set   x' is quoted as 'set x'. The block yields one finding although its second line also
// holds a comment.
TEST(CodeStyle, CommentExcerptDropsMarkerAndCollapsesBlanks) {
  const auto found = testing::lint_text(check_code_001, sinput("R> x <- 1 ##   set   x\nR> # two"));
  EXPECT_EQ(suggestions(found),
            std::vector<std::string>{"Move the comment into the surrounding LaTeX text: 'set x'."});
  // Quoted as the file has it, though the listing's '%' and '$' are masked for the parser.
  EXPECT_EQ(
      suggestions(testing::lint_text(check_code_001, sinput("x # 50% of $y$"))),
      std::vector<std::string>{"Move the comment into the surrounding LaTeX text: '50% of $y$'."});
}

// Each row gives the span expected from find_comment_line, or none. The span starts at the first
// marker run that is followed by a blank and then something else on that line, and it runs to the
// line end. In the no-break-space row, '#x' lacks a blank and '## ' is followed only by the
// no-break space, so the span is bytes 10 to 13, '# z'.
TEST(CodeStyle, CommentLineScanMatchesTheCommentPattern) {
  struct Row {
    const char* text;
    std::optional<Span> expected;
  };
  const Row rows[] = {
      {"x #no blank", std::nullopt},
      {"#!/bin/sh", std::nullopt},
      {"# \n x", std::nullopt},  // only blanks after the marker on its line
      {"### \t note\nnext", Span{0, 10}},
      {"a ## b", Span{2, 6}},
      {"#x ## \xc2\xa0y # z", Span{10, 13}},  // a no-break space is not "something"
  };
  for (const Row& row : rows)
    EXPECT_EQ(find_comment_line(row.text), row.expected) << row.text;
}

// Each call is reported separately, and the suggestion repeats the call with its spacing as
// written, only adding quotes. The fix replaces just the bare argument, so for 'a' it spans a
// single character.
TEST(CodeStyle, LibraryExampleQuotesOnlyTheArgument) {
  const auto found = testing::lint_text(check_code_002, sinput("data(a)\nlibrary( MASS )"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(*found[0].suggestion, "Quote the argument: e.g., data(\"a\").");
  EXPECT_EQ(*found[1].suggestion, "Quote the argument: e.g., library( \"MASS\" ).");
  // The fix is optional on a Violation, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(found[0].fix.has_value());
  EXPECT_EQ(found[0].fix->replacement, "\"a\"");
  EXPECT_EQ(found[0].fix->description, "quote first argument to library() / data()");
  // "\begin{Sinput}\n" is 15 characters; "data(" 5 more.
  EXPECT_EQ(found[0].fix->start, 20u);
  EXPECT_EQ(found[0].fix->end, 21u);
}

// The two prefixes tell a listing apart from inline \code. A long line is quoted as a window
// around the offence rather than whole, as the alpha/beta row shows, and each sample here gives at
// most one finding. Minus signs in numbers, strings and comments give no finding, and neither does
// text that only looks like a name, version, path or option.
TEST(CodeStyle, SpacingExcerpts) {
  const std::string env_prefix =
      "Add spaces around operators and after commas in the code sample (e.g., 'f(x = 1, y = 2)' "
      "rather than 'f(x=1,y=2)'): '";
  const std::string inline_prefix =
      "Add spaces around operators and after commas in the code sample (e.g., 'y = a + b * x'): '";
  struct Row {
    std::string tex;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {sinput("x<-1"), {env_prefix + "x<-1'."}},
      {sinput("R> z <- my_function(alpha=1, beta = 2)"), {env_prefix + "ion(alpha=1, beta ='."}},
      {sinput("f(a, b=1); g(c,d)"), {env_prefix + "=1); g(c,d)'."}},  // the comma case first
      {sinput("x <- 1e-5 + f(\"a-b\") # a=b"), {}},
      {"\\code{x<-rnorm(10)}", {inline_prefix + "x<-rnorm(10)'."}},
      // Quoted as written: the escapes keep their backslashes, and a listing's
      // masked '$' and '%' read as themselves.
      {"\\code{a\\_b+1}", {inline_prefix + "a\\_b+1'."}},
      {"\\code{x\\$y<-1}", {inline_prefix + "x\\$y<-1'."}},
      {"\\code{ f(\\emph{a},b) }", {inline_prefix + "f(\\emph{a},b)'."}},
      {sinput("x$a<-y%%2"), {env_prefix + "x$a<-y%%2'."}},
      {"\\code{50\\%+x}", {}},  // '%' is no operand
      {"\\code{lm} \\code{R-3.6.1} \\code{src/main.c} \\code{--vanilla -q} \\code{a_b.c}", {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(suggestions(testing::lint_text(check_code_003, row.tex)), row.expected) << row.tex;
}

TEST(CodeWidth, ConfiguredLimitAndTrailingBlanks) {
  const std::string text = sinput(std::string(41, 'a') + "\n" + std::string(40, 'b') + "  \t\r");
  testing::Submission submission({{"paper.tex", text}});
  const auto found = submission.run(check_width_001, 40);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[0].column, 41u);
  EXPECT_EQ(*found[0].suggestion, "Wrap or reflow the code line to fit in 40 columns.");
  EXPECT_TRUE(submission.run(check_width_001, 41).empty());
}

// The fix covers exactly 'p-value': it starts after 'the ' at offset 4 and ends 7 characters
// later, at 11.
TEST(Operators, SymbolNounFix) {
  const auto found = testing::lint_text(check_oper_001, "the p-value is small");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(*found[0].suggestion, "Replace 'p-value' with '$p$~value' (italicized symbol, tie).");
  EXPECT_EQ(found[0].fix->replacement, "$p$~value");
  EXPECT_EQ(found[0].fix->description, "rewrite p-value as $p$~value");
  EXPECT_EQ(found[0].fix->start, 4u);
  EXPECT_EQ(found[0].fix->end, 11u);
}

// The rows show that ^T followed by a blank is reported after a plain symbol, after a subscript,
// after \sum\limits, or with no base. ^TX, a braced or \mathsf T, upper limits of \prod and
// \bigcup, and text outside math are not reported. A group between the subscript and ^T, as in
// \sum_{i}{j}^T, makes it reported again.
TEST(Operators, TransposeCases) {
  struct Row {
    const char* tex;
    std::size_t findings;
  };
  const Row rows[] = {
      {"$X^T X$", 1},
      {"$X^TX$", 0},
      {"$X^{T}$", 0},
      {"$X^\\mathsf{T}$", 0},
      {"$\\beta^T x$", 1},
      {"$X_i^T$", 1},
      {"$\\prod_i^T$", 0},
      {"$\\bigcup_{k}^T$", 0},
      {"$\\sum\\limits_{t=1}^T$", 1},
      {"X^T in text", 0},
      {"$^T$", 1},
      {"$\\sum_{i}{j}^T$", 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(testing::lint_text(check_oper_002, row.tex).size(), row.findings) << row.tex;
}

// A single blank line before a display is reported with the body quoted. Two blank lines before a
// display give nothing, and so does one blank line after a display whose body ends in a period,
// even when a \label follows the period or the period sits in a nested split. A line holding only
// a blank counts as blank, and an empty body leaves the quote out.
TEST(Operators, BlankLineAroundDisplays) {
  const std::string prefix =
      "Remove the blank line(s) around the display equation (add '%' after/before to suppress "
      "the paragraph break)";
  struct Row {
    const char* tex;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"text\n\n\\begin{equation}x\\end{equation}", {prefix + ": 'x'."}},
      {"text\n\n\n\\begin{equation}x\\end{equation}", {}},
      {"text\n\\begin{equation}x = 1.\\end{equation}\n\nNext", {}},
      {"text\n\\begin{equation}x = 1\\end{equation}\n\nNext", {prefix + ": 'x = 1'."}},
      {"text\n\\begin{equation}x = 1. \\label{eq:a}\\end{equation}\n\nNext", {}},
      {"t\n\\begin{equation}\\begin{split}a = b.\\end{split}\\end{equation}\n\nN", {}},
      {"text\n \n\\begin{align}\\end{align}", {prefix + "."}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(suggestions(testing::lint_text(check_oper_003, row.tex)), row.expected) << row.tex;
}

// Runs the rule over a whole Submission rather than one text, because its findings depend on what
// the run defines and uses, such as \Prob.
std::vector<std::string> oper_004(const std::vector<SourceFile>& files) {
  return suggestions(testing::Submission(files).run(check_oper_004));
}

// A \newcommand that maps a macro to a raw operator glyph gives one finding for the definition and
// one for each use, while \mathbb{R} passes. Bare var( and Cov[ are both reported, and the
// bracketed form is still quoted as 'Cov('.
TEST(Operators, ShortcutTexts) {
  EXPECT_EQ(oper_004({{"a.tex", "\\newcommand{\\PP}{\\mathbb{P}} $\\PP(X)$"}}),
            (std::vector<std::string>{
                "'\\PP' redefines a probability/expectation operator as a raw glyph; use kvt.cls "
                "\\Prob.",
                "'\\PP' aliases a probability/expectation operator; use kvt.cls \\Prob."}));
  EXPECT_EQ(oper_004({{"a.tex", "$\\mathbb{E}[X]$ $\\operatorname{Var}(X)$ $\\mathbb{R}$"}}),
            (std::vector<std::string>{
                "Use the kvt.cls shortcut (\\E / \\VAR / \\COV / \\Prob) instead of \\mathbb{E}.",
                "Use the kvt.cls shortcut (\\E / \\VAR / \\COV / \\Prob) instead of "
                "\\operatorname{Var}."}));
  EXPECT_EQ(oper_004({{"a.tex", "$var(X)$ $Cov[X,Y]$"}}),
            (std::vector<std::string>{
                "Use the kvt.cls shortcut \\VAR instead of a bare 'var(' operator.",
                "Use the kvt.cls shortcut \\COV instead of a bare 'Cov(' operator."}));
  // Without \Prob in the run \Pr passes and every P( is reported.
  EXPECT_EQ(oper_004({{"a.tex", "$\\Pr(A)$ $P(x)$"}}).size(), 1u);
  // A \def alias names the macro that follows it; \Pr itself is never an alias.
  EXPECT_EQ(oper_004({{"a.tex", "\\def\\EE{\\mathsf{E}} \\newcommand{\\Pr}{Pr(}"}}),
            (std::vector<std::string>{"'\\EE' redefines a probability/expectation operator as "
                                      "a raw glyph; use kvt.cls \\E."}));
}

// Every text is prefixed with a $\Prob$ use so that the run counts as using \Prob. Plain arguments
// and lists pass, and so do parentheses nested inside them. A relation, a Greek letter, square
// brackets, a P( inside the argument, or an unclosed argument is reported.
TEST(Operators, ProbabilityArgumentsWhenTheRunUsesProb) {
  struct Row {
    const char* tex;
    std::size_t findings;
  };
  const Row rows[] = {
      {"$P(x)$", 0},           {"$P(A, B)$", 0},     {"$P(X = 1)$", 1},
      {"$P(X \\le 1)$", 1},    {"$P(\\theta)$", 1},  {"$P[(a) | b]$", 1},
      {"$P(a (b) c) = 1$", 0}, {"$P(P(a) < b)$", 1}, {"$P(a", 1},
  };
  for (const Row& row : rows) {
    const std::string text = std::string("$\\Prob$ ") + row.tex;
    EXPECT_EQ(oper_004({{"a.tex", text}}).size(), row.findings) << row.tex;
  }
}

// Hostile inputs: texts on which a quadratic scan would run for minutes. Each
// rule completes on them with the findings it should give; the hostile
// benchmark times the same texts.
TEST(HostileInputs, TenMegabyteLine) {
  // n is 10 MiB, and each string grows by whole repeats until it reaches at least n. Each code
  // repeat opens a call and a string that it never closes, and has '#' marks with no blank after
  // them. Each math repeat opens parentheses, brackets and braces that stay open.
  const std::size_t n = 10u << 20;
  std::string code;
  while (code.size() < n)
    code += "####library(aaaa\"x#'";
  std::string math = "$";
  while (math.size() < n)
    math += "P(P[^ ^T_{_";
  math += "$";
  // The same code sits once in a listing and once in \code, so each rule meets it in both
  // contexts.
  const testing::Submission code_doc({{"code.tex", sinput(code) + "\\code{" + code + "}"}});
  const testing::Submission math_doc({{"math.tex", math}});
  // code_001 gives no finding, since no '#' in the repeat is followed by a blank, and width gives
  // a single finding. The calls without an expectation only have to finish.
  EXPECT_EQ(code_doc.run(check_code_001).size(), 0u);
  EXPECT_EQ(code_doc.run(check_code_002).size(), 0u);
  code_doc.run(check_code_003);
  EXPECT_EQ(code_doc.run(check_width_001).size(), 1u);
  math_doc.run(check_oper_002);
  math_doc.run(check_oper_004);
  math_doc.run(check_oper_001);
  // Prefixing $\Prob$ makes oper_004 also check the P( arguments of the same text.
  const testing::Submission with_prob({{"math.tex", "$\\Prob$" + math}});
  with_prob.run(check_oper_004);
}

TEST(HostileInputs, HundredThousandDisplays) {
  std::string text;
  // Each block has one blank line before a display whose body has no final period and holds x_i^T
  // followed by a blank. oper_003 and oper_002 each give exactly one finding per block, 100000 in
  // all.
  for (int i = 0; i < 100000; ++i)
    text += "a\n\n\\begin{equation}x_i^T = P(y)\\end{equation}\n";
  const testing::Submission doc({{"paper.tex", text}});
  EXPECT_EQ(doc.run(check_oper_003).size(), 100000u);
  EXPECT_EQ(doc.run(check_oper_002).size(), 100000u);
  doc.run(check_oper_004);
}

TEST(HostileInputs, MillionLineCodeBlock) {
  std::string body;
  // Every line has a well-spaced call and a comment, so code_001 reports the block once, as for
  // the two-line block above. The short lines and the absence of any library call leave the other
  // rules silent.
  for (int i = 0; i < 1000000; ++i)
    body += "x <- f(a, b) # note\n";
  const testing::Submission doc({{"paper.tex", sinput(body)}});
  EXPECT_EQ(doc.run(check_code_001).size(), 1u);
  EXPECT_EQ(doc.run(check_code_003).size(), 0u);
  EXPECT_EQ(doc.run(check_width_001).size(), 0u);
  EXPECT_EQ(doc.run(check_code_002).size(), 0u);
}

}  // namespace
}  // namespace kvt
