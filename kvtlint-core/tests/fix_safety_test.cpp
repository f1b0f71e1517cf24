#include "rules/support/fix_safety.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rule_harness.hpp"

namespace kvt {
namespace {

// Whether a fix replacing the first occurrence of `target` in the text the
// rules read of a lone file `path` by `replacement` would be kept.
bool fits(std::string_view text, std::string_view target, std::string_view replacement,
          std::string path = "paper.tex") {
  const testing::Submission submission({{std::move(path), std::string(text)}});
  const TexDocument& document = submission.facts().documents().front();
  // The texts are ASCII: bytes are characters.
  const std::size_t start = document.tex().source.find(target);
  EXPECT_NE(start, std::string::npos) << text;
  const Fix fix{std::string(replacement), "", start, start + target.size()};
  return fix_fits_document(fix, document, submission.facts());
}

TEST(FixSafety, KeepsOnlyFixesThatLeaveThePaperSound) {
  struct Case {
    const char* text;
    const char* target;
    const char* replacement;
    bool fits;
  };
  const Case cases[] = {
      // Journal macros where the class, or the paper itself, has them.
      {"\\documentclass{kvt} in R.", "R", "\\proglang{R}", true},
      {"\\documentclass{article} in R.", "R", "\\proglang{R}", false},
      {"\\documentclass{article}\\newcommand{\\proglang}[1]{#1} in R.", "R.", "\\proglang{R}.",
       true},
      {"A chapter in R.", "R", "\\proglang{R}", true},  // no class named anywhere
      {"\\documentclass{article} see (\\cite{k})", "(\\cite{k})", "\\citep{k}", false},
      {"\\documentclass{article}\\usepackage[round]{natbib} see (\\cite{k})", "(\\cite{k})",
       "\\citep{k}", true},
      // Text that is no place for markup.
      {"\\documentclass{kvt}\\hypersetup{pdfkeywords={R}}", "R", "\\proglang{R}", false},
      {"\\documentclass{kvt}\\hypersetup{pdfauthor={matlab}}", "matlab", "MATLAB", true},
      {"\\documentclass{kvt} at http://x.org/p-value now", "p-value", "$p$~value", false},
      {"\\documentclass{kvt} \\lstinline!e.g. x! and", "e.g.", "e.g.,", false},
      {"\\documentclass{kvt} \\Verb|e.g. x| and", "e.g.", "e.g.,", false},
      {"\\documentclass{kvt} \\mintinline{r}{e.g. x} and", "e.g.", "e.g.,", false},
      {"\\documentclass{kvt} \\lstinline!x! and e.g. y", "e.g.", "e.g.,", true},
      // The paper's own definitions are not rewritten with macros.
      {"\\documentclass{kvt}\\newcommand{\\fn}[1]{\\texttt{#1}}", "\\texttt", "\\code", false},
      {"\\documentclass{kvt}\\def\\fn#1{\\texttt{#1}} \\texttt{x}", "\\texttt{x}", "\\code{x}",
       true},
      // Wrapping what is wrapped so already would nest without end.
      {"\\documentclass{kvt} \\pkg{MASS}", "MASS", "\\pkg{MASS}", false},
      {"\\documentclass{kvt} \\pkg{zoo} MASS", "MASS", "\\pkg{MASS}", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fits(c.text, c.target, c.replacement), c.fits)
        << c.text << " : " << c.target << " -> " << c.replacement;
}

TEST(FixSafety, RMarkdownTakesNoTieAndNoClassMacroUnlessRenderedWithTheClass) {
  const char* html = "---\noutput: html_document\n---\n\nThe p-value in R.\n";
  const char* journal = "---\noutput: rticles::kvt_article\n---\n\nThe p-value in R.\n";
  EXPECT_FALSE(fits(html, "p-value", "$p$~value", "a.Rmd"));
  EXPECT_FALSE(fits(journal, "p-value", "$p$~value", "a.Rmd"));
  EXPECT_TRUE(fits(html, "p-value", "$p$ value", "a.Rmd"));
  EXPECT_FALSE(fits(html, "R.", "\\proglang{R}.", "a.Rmd"));
  EXPECT_TRUE(fits(journal, "R.", "\\proglang{R}.", "a.Rmd"));
}

}  // namespace
}  // namespace kvt
