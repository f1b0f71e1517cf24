#include "rules/citations/checks.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "rule_harness.hpp"

namespace kvt {
namespace {

const auto& where = testing::file_line_columns;
using testing::repeat;

std::vector<Violation> cite_002(const std::vector<SourceFile>& files) {
  return testing::Submission(files).run(check_cite_002);
}

// Hostile inputs must finish (no crash, no hang); their speed is measured in
// the benchmark, not here.
template <typename Fn>
void run_hostile(Fn&& fn) {
  fn();
}

struct Case {
  const char* tex;
  std::vector<std::string> expected;  // "paper.tex line:column" of every finding
};

TEST(Cite002, FirstMentionInParagraph) {
  const Case cases[] = {
      // A mention in the abstract neither counts nor is reported; the body's is.
      {"\\begin{abstract}\n\\pkg{foo}\n\\end{abstract}\n\nWe use \\pkg{foo}.\n\nAnd \\pkg{foo}.",
       {"paper.tex 5:8"}},
      // A cited mention in the abstract is the first mention.
      {"\\begin{abstract}\n\\pkg{foo} \\citep{k}\n\\end{abstract}\n\nWe use \\pkg{foo}.", {}},
      {"\\begin{thebibliography}{1}\n\\bibitem{k} \\pkg{foo}\n\\end{thebibliography}\n\nWe use "
       "\\pkg{foo}.",
       {"paper.tex 5:8"}},
      // The citation must be in the same paragraph.
      {"We use \\pkg{foo}.\n\n\\citep{k}", {"paper.tex 1:8"}},
      {"We use \\pkg{foo}.\nIt is fine \\citep{k}.", {}},
      {"We use \\pkg{foo} \\nocite{k}.", {"paper.tex 1:8"}},
      {"We use \\pkg{foo} \\citeauthor{k}.", {}},
      // A web address in the same sentence, within 60 characters.
      {"We use \\pkg{foo} from \\href{https://x.org}{here}.", {}},
      {"We use \\pkg{foo} at http://x.org.", {}},
      {"We use \\pkg{foo}. See http://x.org.", {"paper.tex 1:8"}},
      {"We use \\pkg{foo} and a rather long sentence about many other things that come first, "
       "http://x.org.",
       {"paper.tex 1:8"}},
      // Base packages, languages, headings and definitions.
      {"We use \\pkg{stats}, \\pkg{R} and \\pkg{}.", {}},
      {"\\section{On \\pkg{foo}}\n\\newcommand{\\foo}{\\pkg{foo}}\nWe use \\pkg{foo}.",
       {"paper.tex 3:8"}},
      // A wrapper's own paragraph cites.
      {"We use \\emph{the \\pkg{foo} package} \\citep{k}.", {}},
      {"We use \\textbf{\\pkg{foo}}.", {"paper.tex 1:16"}},
      // A citation around the name: the name is cited.
      {"See \\citep[with \\pkg{foo}][]{k}.", {}},
      // In a table the row is the paragraph.
      {"\\begin{tabular}{l}\n\\pkg{foo} \\\\ \\citet{k} \\\\\n\\end{tabular}", {"paper.tex 2:1"}},
      {"\\begin{tabular}{l}\n\\pkg{foo} \\citet{k} \\\\\n\\end{tabular}", {}},
      // R Markdown and textual citations; an e-mail address is not one.
      {"We use \\pkg{foo} [@key].", {}},
      {"We use \\pkg{foo}, see @key.", {}},
      {"We use \\pkg{foo}, mail me@key.org.", {"paper.tex 1:8"}},
      {"We use \\pkg{foo} by Zeileis et al. (2008).", {}},
      {"We use \\pkg{foo} by Zeileis and Hothorn (2008).", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(where(cite_002({{"paper.tex", c.tex}})), c.expected) << c.tex;
}

TEST(Cite002, FirstMentionCountsAcrossTheSubmission) {
  const std::vector<Violation> found = cite_002({{"a.tex", "Intro with \\pkg{foo}.\n"},
                                                 {"b.tex", "Later \\pkg{foo} and \\pkg{bar}.\n"},
                                                 {"c.Rmd", "Text.\n\nAlso \\pkg{bar} here.\n"}});
  EXPECT_EQ(where(found), (std::vector<std::string>{"a.tex 1:12", "b.tex 1:21"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].suggestion,
            "Add a citation for \\pkg{foo} (e.g., \\citep{\u2026}) within this paragraph.");
  // R Markdown paragraphs report lines of their file.
  EXPECT_EQ(where(cite_002({{"c.Rmd", "Text.\n\nAlso \\pkg{bar} here.\n"}})),
            std::vector<std::string>{"c.Rmd 3:6"});
}

TEST(Cite002, ManyPackagesInOneParagraphStayLinear) {
  std::string tex;
  for (int i = 0; i < 20000; ++i)
    tex += "\\pkg{p" + std::to_string(i) + "} ";
  std::vector<Violation> found;
  run_hostile([&] { found = cite_002({{"paper.tex", tex}}); });
  EXPECT_EQ(found.size(), 20000u);
}

TEST(Cite003, ParenthesizedCitations) {
  const Case cases[] = {
      {"As (\\cite{x}) shows.", {"paper.tex 1:5"}},
      {"As (see \\citep[p. 2]{x, y}) shows.", {"paper.tex 1:9"}},
      {"(\\citet{x} and (more)) shows.", {"paper.tex 1:2"}},
      {"(\\citeauthor{x} \\citeyear{x})", {"paper.tex 1:2"}},
      {"(\\citeauthor{x})", {}},
      {"(\\citealp{x})", {}},
      {"As \\cite{x} shows.", {}},
      {"(a) \\cite{x} (b)", {}},
      {"(open\n  \n\\cite{x})", {}},
      {"(\\cite{x}\n\nclose)", {}},
      {"\\cite{x}", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(where(testing::lint_text(check_cite_003, c.tex)), c.expected) << c.tex;
}

TEST(Cite003, SuggestionNamesTheKeysAndFixOnlyForALoneCite) {
  auto found = testing::lint_text(check_cite_003, "As ( \\cite{ Smith2020,\n Jones } ) shows.");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].suggestion,
            "Citation inside parens: replace (\\cite{...}) with \\citep{...}, or use "
            "\\citealp{...} when additional text shares the parens: 'Smith2020, Jones'.");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "\\citep{ Smith2020,\n Jones }");
  EXPECT_EQ(found[0].fix->description, "Replace (\\cite{...}) with \\citep{...}.");
  EXPECT_EQ(found[0].fix->start, 3u);
  EXPECT_EQ(found[0].fix->end, 33u);

  found = testing::lint_text(check_cite_003, "(\\citep{x})");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].fix);

  // No key group: the short suggestion.
  found = testing::lint_text(check_cite_003, "(\\cite x)");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].suggestion,
            "Citation inside parens: replace (\\cite{...}) with \\citep{...}, or use "
            "\\citealp{...} when additional text shares the parens.");
  // A parameter inside a definition is not a citation.
  EXPECT_TRUE(testing::lint_text(check_cite_003, "(\\cite{#1})").empty());
}

TEST(Cite003, HostileInputsStayLinear) {
  // 100k citations inside one pair of parentheses on one line, and as many
  // author citations whose year is far away.
  std::vector<Violation> found;
  run_hostile([&] {
    found = testing::lint_text(check_cite_003, "(" + repeat("\\cite{a} ", 100000) + ")");
  });
  EXPECT_EQ(found.size(), 100000u);
  run_hostile([&] {
    found = testing::lint_text(
        check_cite_003, "(" + repeat("\\citeauthor{a} ", 100000) + repeat(" ", 1000000) + ")");
  });
  EXPECT_TRUE(found.empty());
  // Citations whose key group never closes, and parentheses that never close.
  run_hostile([&] {
    testing::lint_text(check_cite_003, repeat("(\\cite[{a ", 50000) + ")");
    testing::lint_text(check_cite_003, repeat("(", 1000000) + "\\cite{a}");
  });
}

TEST(Cite004, HandWrittenAuthorYear) {
  const Case cases[] = {
      {"As (Smith, 2020) shows.", {"paper.tex 1:4"}},
      {"As (Smith et al., 2019a) and (Smith and Jones, 1999) show.",
       {"paper.tex 1:4", "paper.tex 1:30"}},
      {"In (May, 2020) and (September, 2021).", {}},
      {"See \\url{x(Smith, 2020)} and \\code{f(Smith, 2020)}.", {}},
      {"\\begin{thebibliography}{1}\n\\bibitem{k} (Smith, 2020)\n\\end{thebibliography}", {}},
      {"\\begin{Sinput}\n(Smith, 2020)\n\\end{Sinput}", {}},
      {"\u00c9t\u00e9 (Smith, 2020)", {"paper.tex 1:5"}},
      {"As (smith, 2020) or (Smith, 1890).", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(where(testing::lint_text(check_cite_004, c.tex)), c.expected) << c.tex;
  const auto found = testing::lint_text(check_cite_004, "It's (O'Neil, 2020).");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].suggestion,
            "Replace the hardcoded reference \"(O'Neil, 2020)\" with a natbib command (e.g., "
            "\\citet{Key}).");
}

TEST(Cite004, TenMegabyteLineStaysLinear) {
  run_hostile([&] {
    testing::lint_text(check_cite_004, repeat("(Smith ", 1400000));
    testing::lint_text(check_cite_004, "(" + repeat("A", 10000000));
  });
}

}  // namespace
}  // namespace kvt
