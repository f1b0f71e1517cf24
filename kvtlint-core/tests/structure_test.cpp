#include <gtest/gtest.h>

#include <string>

#include "rule_harness.hpp"
#include "rules/structure/checks.hpp"

namespace kvt {
namespace {

const auto& where = testing::line_columns;

struct Case {
  const char* tex;
  std::vector<std::string> expected;  // line:column of every finding
};

void check_cases(TexRuleFn rule, std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(where(testing::lint_text(rule, c.tex)), c.expected) << c.tex;
}

TEST(Struct001, ClosingSectionBeforeTheBibliography) {
  check_cases(
      check_struct_001,
      {
          // Back matter after the last real section is passed over.
          {"\\section{Introduction}\n\\section{Methods}\n\\section{Acknowledgments}\n"
           "\\section{Computational details}\n\\bibliography{refs}\n",
           {"2:1"}},
          {"\\section{Introduction}\n\\section{Concluding remarks}\n"
           "\\section{Acknowledgments}\n\\bibliography{refs}\n",
           {}},
          // No bibliography of either kind: nothing to close.
          {"\\section{Introduction}\n\\section{Methods}\n", {}},
          // A hand-written list counts as the bibliography too.
          {"\\chapter{Results}\n\\begin{thebibliography}{1}\\end{thebibliography}\n", {"1:1"}},
          // Only back matter, or no heading, before the references.
          {"\\section*{Session info}\n\\section{Notation}\n\\bibliography{refs}\n", {}},
          {"Text.\n\\bibliography{refs}\n", {}},
          // Headings after the bibliography do not count; subsections never do.
          {"\\section{Outlook}\n\\subsection{Methods}\n\\bibliography{refs}\n"
           "\\section{Methods}\n",
           {}},
          // Plural forms count, and the words match in any case.
          {"\\section{Illustrations}\n\\bibliography{refs}\n", {}},
          {"\\section{EXAMPLES AND APPLICATION}\n\\bibliography{refs}\n", {}},
          // "Summary" must be a word of its own.
          {"\\section{Summarystatistics}\n\\bibliography{refs}\n", {"1:1"}},
      });
}

TEST(Struct001, MessageAndSeverity) {
  const auto found =
      testing::lint_text(check_struct_001, "\\section{Methods}\n\\bibliography{refs}\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rule_id, "KVT-STRUCT-001");
  EXPECT_EQ(found[0].message,
            "Document ends with a summary / discussion section before the bibliography");
  EXPECT_EQ(found[0].severity, Severity::Warning);
  EXPECT_EQ(found[0].suggestion,
            "Add a 'Summary and discussion' (or similar) section before the bibliography.");
  EXPECT_FALSE(found[0].fix);
}

TEST(Struct002, FixKeepsTheCaseOfTheWord) {
  struct FixCase {
    const char* tex;
    std::uint64_t start;
    const char* replacement;
    const char* description;
  };
  const FixCase cases[] = {
      {"\\section*{Acknowledgements}", 10, "Acknowledgments",
       "Replace 'Acknowledgements' with American spelling 'Acknowledgments'."},
      {"\\section{ACKNOWLEDGEMENT}", 9, "ACKNOWLEDGMENT",
       "Replace 'ACKNOWLEDGEMENT' with American spelling 'ACKNOWLEDGMENT'."},
      {"\\subsection[Acknowledgement]{Acknowledgements of support}", 12, "Acknowledgment", nullptr},
      // Positions count characters: the accented letters before the word are one each.
      {"\\section{\u00c9t\u00e9 acknowledgements}", 13, "acknowledgments", nullptr},
  };
  for (const FixCase& c : cases) {
    const auto found = testing::lint_text(check_struct_002, c.tex);
    ASSERT_EQ(found.size(), 1u) << c.tex;
    EXPECT_EQ(found[0].column, 1u);
    EXPECT_EQ(found[0].suggestion,
              "Use 'Acknowledgments' (American spelling) \u2014 not 'Acknowledgements'.");
    ASSERT_TRUE(found[0].fix) << c.tex;
    EXPECT_EQ(found[0].fix->start, c.start) << c.tex;
    EXPECT_EQ(found[0].fix->end - found[0].fix->start, std::string(c.replacement).size() + 1);
    EXPECT_EQ(found[0].fix->replacement, c.replacement);
    if (c.description != nullptr) {
      EXPECT_EQ(found[0].fix->description, c.description);
    }
  }
}

TEST(Struct002, WhichHeadingsAreChecked) {
  check_cases(check_struct_002,
              {
                  {"\\section{Acknowledgments}", {}},
                  {"\\subsubsection{Acknowledgements}", {}},
                  {"\\paragraph{Acknowledgements}", {}},
                  {"\\chapter*{Acknowledgements}\n\\section{Acknowledgementsx}", {"1:1"}},
                  {"Acknowledgements are due.", {}},
              });
}

TEST(Struct002, TitleReadFromAGroupAfterTheHeadingHasNoFix) {
  // \relax takes the heading's argument slot, so the title is the group after
  // it, which lies outside the heading's own source: reported without a fix.
  const auto found = testing::lint_text(check_struct_002, "\\section\\relax{Acknowledgements}");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].fix);
}

TEST(Struct003, OnlyHeadingsInsideTheAppendixEnvironment) {
  check_cases(check_struct_003,
              {
                  {"\\begin{appendix}\n\\section{Appendix}\n\\section{ Appendices }\n"
                   "\\section{Appendix: Proofs}\n\\end{appendix}\n",
                   {"2:1", "3:1"}},
                  {"\\appendix\n\\section{Appendix}\n", {}},
                  {"\\section{Appendix}\n\\begin{appendix}\\section{Details}\\end{appendix}\n"
                   "\\section{Appendix}\n",
                   {}},
                  // Nested environments report each heading once.
                  {"\\begin{appendix}\\begin{appendix}\\section{Appendix}\\end{appendix}"
                   "\\subsection{appendices}\\end{appendix}",
                   {"1:33", "1:65"}},
                  {"\\begin{appendix}\\section{A}\\end{appendix}\n"
                   "\\begin{appendix}\\chapter*{Appendix}\\end{appendix}",
                   {"2:17"}},
              });
}

TEST(Struct004, EachHandWrittenListIsReported) {
  check_cases(check_struct_004,
              {
                  {"\\bibliography{refs}", {}},
                  {"x\n\\begin{thebibliography}{9}\\bibitem{a} A.\\end{thebibliography}\n"
                   "\\begin{thebibliography}{9}\\end{thebibliography}",
                   {"2:1", "3:1"}},
              });
  const auto found = testing::lint_text(check_struct_004, "\\begin{thebibliography}{1}\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, Severity::Error);
  EXPECT_EQ(found[0].suggestion,
            "Replace \\begin{thebibliography}...\\end{thebibliography} with "
            "\\bibliography{<bib-file>}.");
  EXPECT_FALSE(found[0].fix);
}

TEST(Struct005, SeparatorsBetweenAuthors) {
  check_cases(check_struct_005,
              {
                  {"\\author{Jane Doe and John Smith}", {"1:18"}},
                  {"\\author{Jane Doe\\\\University \\and Institute}", {"1:30"}},
                  {"\\author{Jane Doe \\And John Smith\\\\Univ. of Land and Sea}", {}},
                  {"\\author{Jane Doe\\\\Dept. of Land and Sea}", {}},
                  {"\\author{A \\AND B and C}", {}},
                  // Nested \and is found; a literal "and" only among the direct children.
                  {"\\author{A {B \\and C} and {D and E}}", {"1:14"}},
                  {"\\author{A {B} and C and\tD}", {"1:15", "1:21"}},
                  // "and" must stand between white space.
                  {"\\author{Anderson, Band and\nSmith}", {"1:24"}},
                  {"\\author{}", {}},
                  {"\\author", {}},
              });
}

TEST(Struct005, Fixes) {
  const auto literal = testing::lint_text(check_struct_005, "\\author{J\u00f6rg and Ann}");
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(literal[0].suggestion,
            "Separate authors with \\And (inline) or \\AND (line break), not the literal word "
            "'and'.");
  ASSERT_TRUE(literal[0].fix);
  EXPECT_EQ(literal[0].fix->start, 13u);
  EXPECT_EQ(literal[0].fix->end, 16u);
  EXPECT_EQ(literal[0].fix->replacement, "\\And");
  EXPECT_EQ(literal[0].fix->description,
            "Replace literal 'and' with \\And \u2014 the KVT-canonical author separator.");

  const auto macro = testing::lint_text(check_struct_005, "\\author{A \\and B}");
  ASSERT_EQ(macro.size(), 1u);
  EXPECT_EQ(macro[0].suggestion,
            "Separate authors with \\And (inline) or \\AND (line break), not lowercase \\and.");
  ASSERT_TRUE(macro[0].fix);
  EXPECT_EQ(macro[0].fix->start, 10u);
  EXPECT_EQ(macro[0].fix->end, 14u);
  EXPECT_EQ(macro[0].fix->description,
            "Replace lowercase \\and with capitalised \\And \u2014 the KVT-canonical author "
            "separator.");
}

TEST(Struct006, PageBreakBetweenBibliographyAndAppendix) {
  check_cases(check_struct_006,
              {
                  {"\\bibliography{refs}\n\\clearpage\n\\begin{appendix}\\end{appendix}", {}},
                  {"\\bibliography{refs}\n\\begin{appendix}\\end{appendix}", {"2:1"}},
                  {"\\begin{appendix}\\end{appendix}\n\\bibliography{refs}", {}},
                  {"\\bibliography{refs}\n\\appendix\n\\section{A}", {}},
                  // A hand-written list is not \bibliography{}.
                  {"\\begin{thebibliography}{1}\\end{thebibliography}\n"
                   "\\begin{appendix}\\end{appendix}",
                   {}},
                  // A page break before the bibliography does not separate them.
                  {"\\newpage\\bibliography{refs}\n\\begin{appendix}\\end{appendix}", {"2:1"}},
                  {"\\bibliography{a}\\cleardoublepage\\begin{appendix}\\end{appendix}", {}},
              });
  const auto found =
      testing::lint_text(check_struct_006, "\\bibliography{refs}\n\\begin{appendix}\n");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->start, 20u);
  EXPECT_EQ(found[0].fix->end, 20u);
  EXPECT_EQ(found[0].fix->replacement, "\\newpage\n");
  EXPECT_EQ(found[0].fix->description, "insert \\newpage before \\appendix");
}

// Inputs built to make a careless rule rescan the document per heading: the
// six rules run through each to the end with the findings they should give.
// The hostile benchmark times the same texts.
TEST(StructureHostile, ManySectionsAndOneHugeLine) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
      out += piece;
    return out;
  };
  const TexRuleFn rules[] = {check_struct_001, check_struct_002, check_struct_003,
                             check_struct_004, check_struct_005, check_struct_006};
  const auto findings = [&](const std::string& text) {
    const testing::Submission submission({{"paper.tex", text}});
    std::size_t count = 0;
    for (const TexRuleFn rule : rules)
      count += submission.run(rule).size();
    return count;
  };
  // 100k back-matter sections in an appendix, each reported by KVT-STRUCT-003.
  EXPECT_EQ(findings("\\bibliography{r}\\begin{appendix}" +
                     repeat("\\section{Appendix}\n", 100000) + "\\end{appendix}"),
            100001u);
  // 100k acknowledgements headings (with fixes) before the bibliography.
  EXPECT_EQ(findings(repeat("\\section{Acknowledgements}\n", 100000) + "\\bibliography{r}"),
            100000u);
  // Headings nested in each other's titles over a 10 MB line whose word is split
  // by a group, so no heading's source holds it.
  const std::string nested =
      repeat("\\section{Acknowledge{}ments ", 100) + std::string(10u << 20, 'x') + repeat("}", 100);
  EXPECT_EQ(findings(nested), 100u);
  // One 10 MB author line of near misses for the literal "and".
  EXPECT_EQ(findings("\\author{" + repeat("Land sand hand ", 700000) + "and Z}"), 1u);
}

}  // namespace
}  // namespace kvt
