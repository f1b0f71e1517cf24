// The pass that takes its files frees their texts once parsed; what it reports
// must be what the pass that only reads them reports.
#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/json_output.hpp"

namespace kvt {
namespace {

TEST(Pipeline, TakingTheFilesReportsTheSame) {
  // Every kind of file, with the texts that intake rewrites before parsing
  // (verbatim bodies and code arguments blanked, Sweave chunks, R Markdown).
  const std::vector<SourceFile> files = {
      {"paper.tex",
       "\\documentclass{article}\n\\begin{document}\n\\section{Using $x$ in R}\n"
       "We use \\code{lm(y ~ x)} and R [@ref]. See Fig. 1.\n"
       "\\begin{verbatim}\n\\cite{hidden} R\n\\end{verbatim}\n"
       "\\newcommand{\\pkgname}{\\textbf{#1}}\n\\end{document}\n"},
      {"chunks.Rnw", "We fit it with lm.\n<<fit>>=\nx <- 1\n@\nThe estimate is \\Sexpr{x}.\n"},
      {"refs.bib", "@article{ref, title = {A study of R}, author = {Doe, J. and Roe, R.}}\n"},
      {"notes.Rmd", "---\ntitle: Notes\n---\n\nWe cite [@ref] and use R.\n\n```{r}\nx <- 1\n```\n"},
  };
  const ToolConfig config;
  const LintOutcome read = lint_files(files, config);
  std::vector<SourceFile> taken = files;
  const LintOutcome took = lint_files(std::move(taken), config);
  ASSERT_FALSE(read.error.has_value());
  ASSERT_FALSE(took.error.has_value());
  EXPECT_FALSE(read.report.violations.empty());
  EXPECT_EQ(json_output::render(took.report), json_output::render(read.report));
  EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move): emptied on purpose
}

}  // namespace
}  // namespace kvt
