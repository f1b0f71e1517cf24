/*
 * Tests the preamble readers and the preamble and house-style rules built on them. The readers
 * (class_and_options, group_contains_markup, group_plain_text, argument_group) run on a parsed TeX
 * tree wrapped in DocumentFacts. The check_pre_* and check_house_* rules are driven through
 * testing::lint_text for manuscripts, or through testing::Submission for bibliographies. Findings
 * are compared by suggestion text, line, one-based column and, for fixes, zero-based character
 * spans that replace or insert text. The last test feeds large inputs, so a rule whose cost grows
 * with macros times line length would stall.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/document_facts.hpp"
#include "intake/tex/parser.hpp"
#include "rule_harness.hpp"
#include "rules/house_style/checks.hpp"
#include "rules/preamble/checks.hpp"
#include "rules/preamble/preamble_reading.hpp"

namespace kvt {
namespace {

// The children of the first brace group in `tex` (e.g. "{...}").
struct ParsedGroup {
  // Owns the parse, so the NodeList returned by children() stays valid as long as this object
  // lives.
  explicit ParsedGroup(std::string_view tex) : parsed(parse_tex_source(std::string(tex))) {}
  // Returns the children of the first top-level group, or the whole top-level list when the text
  // holds no group.
  const NodeList& children() const {
    for (const Node& node : parsed.nodes)
      if (node.is_group()) return node.children;
    return parsed.nodes;
  }
  ParsedTex parsed;
};

TEST(PreambleReading, ClassAndOptions) {
  struct Case {
    const char* tex;
    std::optional<std::string> class_name;
    std::vector<std::string> options;
    bool kvt;
    bool strict;
  };
  // Options are split on commas, with blanks trimmed and empty items dropped. The class name is
  // trimmed but compared case-sensitively. The nokvt option keeps the kvt class but not the strict
  // form. An option list without a class argument still yields a record, with no class name.
  const Case cases[] = {
      {"\\documentclass[article, foo ,,bar]{kvt}", "kvt", {"article", "foo", "bar"}, true, true},
      {"\\documentclass[nokvt]{kvt}", "kvt", {"nokvt"}, true, false},
      {"\\documentclass{article}", "article", {}, false, false},
      {"\\documentclass{ kvt }", "kvt", {}, true, true},
      {"\\documentclass{KVT}", "KVT", {}, false, false},
      {"\\documentclass[article]", std::nullopt, {"article"}, false, false},
  };
  for (const Case& c : cases) {
    const ParsedTex tex = parse_tex_source(c.tex);
    const DocumentFacts facts(tex);
    const auto record = class_and_options(facts);
    ASSERT_TRUE(record) << c.tex;
    EXPECT_EQ(record->class_name, c.class_name) << c.tex;
    EXPECT_EQ(record->options, c.options) << c.tex;
    EXPECT_EQ(has_kvt_class(facts), c.kvt) << c.tex;
    EXPECT_EQ(has_strict_kvt_class(facts), c.strict) << c.tex;
  }
  // Without any \documentclass there is no record and no kvt class.
  const ParsedTex chapter = parse_tex_source("\\section{Intro} Text.");
  const DocumentFacts facts(chapter);
  EXPECT_FALSE(class_and_options(facts));
  EXPECT_FALSE(has_kvt_class(facts));
}

TEST(PreambleReading, MarkupAndPlainText) {
  struct Case {
    const char* group;
    bool markup;
    const char* plain_text;  // group_plain_text
  };
  const Case cases[] = {
      {"{Na\\\"ive methods}", false, "Naive methods"},
      {"{Jane Doe \\and John Smith}", false, "Jane Doe John Smith"},
      {"{Jane Doe\\\\Univ\\ of X, 50\\% off}", false, "Jane DoeUnivof X, 50 off"},
      {"{Jane Doe \\And John Smith}", true, "Jane Doe John Smith"},
      {"{The \\pkg{foo}   package}", true, "The foo   package"},
      {"{Inference for $\\alpha$}", true, "Inference for"},
      {"{A -- B}", true, "A  B"},
      {"{plain % a comment\n text}", false, "plain  text"},
  };
  for (const Case& c : cases) {
    const ParsedGroup group(c.group);
    EXPECT_EQ(group_contains_markup(group.children()), c.markup) << c.group;
    EXPECT_EQ(group_plain_text(group.children()), c.plain_text) << c.group;
  }
  // Pins the size of the list of macros treated as plain text; changing that list must update this
  // count.
  EXPECT_EQ(plain_text_safe_macros().size(), 47u);
}

TEST(PreambleReading, MacroArgumentGroupIsTheArgumentOrTheNextGroup) {
  // \Abstract takes a group after a blank, while \Keywords is followed by a newline and \relax, so
  // it has no argument group and argument_group returns nullptr.
  const ParsedTex tex = parse_tex_source("\\title{T}\\Abstract {A}\\Keywords\n\\relax");
  const DocumentFacts facts(tex);
  const auto title = first_macro(facts, "title");
  ASSERT_TRUE(title);
  ASSERT_NE(argument_group(*title), nullptr);
  EXPECT_EQ(group_plain_text(argument_group(*title)->children), "T");
  const auto abstract = first_macro(facts, "Abstract");
  ASSERT_TRUE(abstract);
  ASSERT_NE(argument_group(*abstract), nullptr);
  EXPECT_EQ(group_plain_text(argument_group(*abstract)->children), "A");
  const auto keywords = first_macro(facts, "Keywords");
  ASSERT_TRUE(keywords);
  EXPECT_EQ(argument_group(*keywords), nullptr);
  EXPECT_EQ(iter_macros(facts, "Keywords").size(), 1u);
}

// Lints one text with a rule; the default path makes it a LaTeX manuscript.
std::vector<Violation> lint(TexRuleFn rule, std::string_view text, std::string path = "paper.tex") {
  return testing::lint_text(rule, text, std::move(path));
}

TEST(Pre001, MessagesForWrongClassAndUnknownOptions) {
  auto found = lint(check_pre_001, "\\documentclass[article,foo,bar]{kvt}");
  ASSERT_EQ(found.size(), 1u);
  // Unknown options are listed in the order written.
  EXPECT_EQ(found[0].suggestion,
            "Unknown kvt class option(s): ['foo', 'bar']. Allowed: article, codesnippet, "
            "bookreview, softwarereview (optionally with shortnames, nokvt).");
  found = lint(check_pre_001, "%\n\\documentclass{article}");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[0].suggestion,
            "Use \\documentclass[article]{kvt} (or codesnippet / bookreview / softwarereview).");
  EXPECT_TRUE(lint(check_pre_001, "\\documentclass[article]{kvt}").empty());
  EXPECT_TRUE(lint(check_pre_001, "no class here").empty());
}

TEST(Pre003, InsertsPlainTitleAfterTheTitle) {
  const std::string text = "\\documentclass{kvt}\n\\title{The \\pkg{foo} package}\n";
  const auto found = lint(check_pre_003, text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[0].suggestion,
            "\\title{} contains LaTeX markup; add a \\Plaintitle{} with the markup-free form for "
            "PDF metadata.");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "\n\\Plaintitle{The foo package}");
  EXPECT_EQ(found[0].fix->description, "insert \\Plaintitle{The foo package}");
  // The class line and its line feed fill offsets 0 to 19, so searching from 21 skips the class
  // brace and finds the title's closing brace at 48. The fix is an empty span at 49, inserting
  // before the line feed.
  EXPECT_EQ(found[0].fix->start, text.find("}\n", 21) + 1);
  EXPECT_EQ(found[0].fix->end, found[0].fix->start);

  // \alpha outside math would not compile, and the title without it says
  // less: no fix.
  const auto math = lint(check_pre_003, "\\documentclass{kvt}\\title{Inference for $\\alpha$}");
  ASSERT_EQ(math.size(), 1u);
  EXPECT_FALSE(math[0].fix);
  // An accent is kept as written, so the name reads as in the title.
  const auto accent = lint(check_pre_003, "\\documentclass{kvt}\\title{Na\\\"ive \\pkg{foo}}");
  ASSERT_EQ(accent.size(), 1u);
  ASSERT_TRUE(accent[0].fix);
  EXPECT_EQ(accent[0].fix->replacement, "\n\\Plaintitle{Na\\\"ive foo}");
  // Nothing to project: no fix.
  const auto empty = lint(check_pre_003, "\\documentclass{kvt}\\title{\\LaTeX}");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_FALSE(empty[0].fix);
  // An accent alone is not markup, and a title that already has a \Plaintitle gets no finding.
  EXPECT_TRUE(lint(check_pre_003, "\\documentclass{kvt}\\title{Na\\\"ive methods}").empty());
  EXPECT_TRUE(lint(check_pre_003, "\\documentclass{kvt}\\title{\\pkg{a}}\\Plaintitle{a}").empty());
}

TEST(Pre006, StripsMarkupFromEveryPlainMacro) {
  const std::string text =
      "\\Plainauthor{Jane \\textbf{Doe}}\n\\Plaintitle{\\LaTeX}\n\\Plainauthor{A \\emph{B}}";
  const auto found = lint(check_pre_006, text);
  ASSERT_EQ(found.size(), 3u);
  // \Plaintitle first, then every \Plainauthor in document order.
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[0].suggestion,
            "Strip LaTeX macros from \\Plaintitle{}: PDF metadata must be plain text.");
  EXPECT_FALSE(found[0].fix);  // \LaTeX alone leaves no text
  EXPECT_EQ(found[1].suggestion,
            "Strip LaTeX macros from \\Plainauthor{}: PDF metadata must be plain text.");
  ASSERT_TRUE(found[1].fix);
  EXPECT_EQ(found[1].fix->replacement, "Jane Doe");
  EXPECT_EQ(found[1].fix->description, "strip markup from \\Plain*{}");
  // Offset 13 is just past "\Plainauthor{", and the end is the closing brace, so the fix replaces
  // only the group's contents.
  EXPECT_EQ(found[1].fix->start, 13u);
  EXPECT_EQ(found[1].fix->end, text.find("}\n"));
  EXPECT_EQ(found[2].line, 3u);
  ASSERT_TRUE(found[2].fix);
  EXPECT_EQ(found[2].fix->replacement, "A B");
  // An unclosed group keeps its last character: no fix that would delete it.
  const auto unclosed = lint(check_pre_006, "\\Plaintitle{A \\emph{B}");
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_FALSE(unclosed[0].fix);
}

TEST(Pre007, PlainAuthorListJoinsNamesWithCommas) {
  struct Case {
    const char* author;
    const char* replacement;  // "" = no fix
  };
  // A leading \And, empty names between commas and a \AND\And run leave no empty entry; an author
  // list of only \And yields no names and so no fix.
  const Case cases[] = {
      {"Jane Doe \\And John Smith", "\n\\Plainauthor{Jane Doe, John Smith}"},
      {"\\And Jane \\textbf{Doe} , \\AND\\And John", "\n\\Plainauthor{Jane Doe, John}"},
      {"\\And", ""},
      // An accent is kept as written.
      {"Ren\\'e Doe \\And John", "\n\\Plainauthor{Ren\\'e Doe, John}"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("\\documentclass{kvt}\\author{") + c.author + "}";
    const auto found = lint(check_pre_007, text);
    ASSERT_EQ(found.size(), 1u) << c.author;
    EXPECT_EQ(found[0].suggestion,
              "\\author{} contains LaTeX markup; add a \\Plainauthor{} with the markup-free form "
              "for PDF metadata.");
    if (*c.replacement == '\0') {
      EXPECT_FALSE(found[0].fix) << c.author;
      continue;
    }
    ASSERT_TRUE(found[0].fix) << c.author;
    EXPECT_EQ(found[0].fix->replacement, c.replacement);
    // The author group ends the text, so the insertion point equals text.size().
    EXPECT_EQ(found[0].fix->start, text.size());
  }
  const auto found = lint(check_pre_007, "\\documentclass{kvt}\\author{Jane Doe \\And John Smith}");
  EXPECT_EQ(found[0].fix->description,
            "Insert \\Plainauthor{Jane Doe, John Smith} after \\author{}.");
  // Lower-case \and is not treated as markup here, and the nokvt option switches the rule off.
  EXPECT_TRUE(lint(check_pre_007, "\\documentclass{kvt}\\author{Jane \\and John}").empty());
  EXPECT_TRUE(lint(check_pre_007, "\\documentclass[nokvt]{kvt}\\author{A \\And B}").empty());
}

TEST(Pre008, PlainKeywordsAfterTheKeywordsGroup) {
  const std::string text = "\\documentclass{kvt}\\Keywords{\\proglang{R}, ordinal data}";
  const auto found = lint(check_pre_008, text);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "\n\\Plainkeywords{R, ordinal data}");
  EXPECT_EQ(found[0].fix->description,
            "Insert \\Plainkeywords{R, ordinal data} after \\Keywords{}.");
  EXPECT_EQ(found[0].fix->start, text.size());
}

TEST(Pre004And005, PlaceholdersAreFoundInAnyCase) {
  auto found =
      lint(check_pre_004, "\\documentclass[nokvt]{kvt}\\Abstract{An Abstract Is Required}");
  // The placeholder matches in another letter case and even under nokvt; column 27 is the
  // one-based start of \Abstract, after the 26 characters of the class line.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].suggestion, "Replace the kvt.cls placeholder text with the actual abstract.");
  EXPECT_EQ(found[0].column, 27u);
  found = lint(check_pre_005, "\\documentclass{kvt}\n\n\\title{x}");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 1u);
  EXPECT_EQ(found[0].column, 1u);
  EXPECT_EQ(found[0].suggestion,
            "Add \\Keywords{...} in the preamble with comma-separated keywords.");
  EXPECT_TRUE(lint(check_pre_005, "\\documentclass{article}").empty());
}

TEST(House001, CommaAfterLatinAbbreviations) {
  // 'e.g.' starts at index 5, so column 6; the fix replaces its final period at [8, 9) with '.,'.
  // The 'i.e.' at the very end also lacks a comma, which makes two findings.
  const auto found = lint(check_house_001, "see, e.g. the manual; i.e., fine; so i.e.");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].column, 6u);
  EXPECT_EQ(found[0].suggestion, "Add a comma after 'e.g.': 'e.g.,'.");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, ".,");
  EXPECT_EQ(found[0].fix->description, "insert comma after e.g. / i.e.");
  EXPECT_EQ(found[0].fix->start, 8u);
  EXPECT_EQ(found[0].fix->end, 9u);
  EXPECT_EQ(found[1].suggestion, "Add a comma after 'i.e.': 'i.e.,'.");
  // Positions count characters, not bytes.
  const auto accented = lint(check_house_001, "Caf\xC3\xA9 e.g. x");
  // With the two-byte sequence counted once, 'e.g.' is again at column 6 and its period at
  // character 8.
  ASSERT_EQ(accented.size(), 1u);
  EXPECT_EQ(accented[0].column, 6u);
  EXPECT_EQ(accented[0].fix->start, 8u);
  // Abbreviations inside a word, with a capital first letter, or in math are not reported.
  EXPECT_TRUE(lint(check_house_001, "vee.g. x and E.g. and I.e. and $e.g. x$").empty());
}

TEST(House002, WordyAndRedundantEditions) {
  struct Case {
    const char* edition;
    const char* suggestion;  // "" = no finding
    const char* replacement;
  };
  // Ordinal words and forms such as 3E map to a numeric ordinal. A trailing 'edition' and outer
  // blanks are dropped, the suffix is lowered, and a wrong suffix such as 2th is kept as written.
  // Quoted values, shorthand already in place, '2nd ed.' and words with no number give no finding.
  const Case cases[] = {
      {"{Second}", "Replace edition 'Second' with an ordinal form (e.g., '2nd', '3rd').", "2nd"},
      {"{3E}", "Replace edition '3E' with an ordinal form (e.g., '2nd', '3rd').", "3rd"},
      {"{ 10th edition }",
       "Replace edition '10th edition' with an ordinal form (e.g., '2nd', "
       "'3rd').",
       "10th"},
      {"{2ND Edition}", "Replace edition '2ND Edition' with an ordinal form (e.g., '2nd', '3rd').",
       "2nd"},
      {"{2th edition}", "Replace edition '2th edition' with an ordinal form (e.g., '2nd', '3rd').",
       "2th"},
      {"\"2\"", "", ""},
      {"{2nd}", "", ""},
      {"{2nd ed.}", "", ""},
      {"{Revised}", "", ""},
  };
  for (const Case& c : cases) {
    const std::string bib = std::string("@book{k, title = {T}, edition = ") + c.edition + "}\n";
    const auto found =
        testing::Submission(std::vector<SourceFile>{{"refs.bib", bib}}).run(check_house_002);
    if (*c.suggestion == '\0') {
      EXPECT_TRUE(found.empty()) << c.edition;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.edition;
    EXPECT_EQ(found[0].suggestion, c.suggestion);
    // Bibliography findings carry no column.
    EXPECT_FALSE(found[0].column);
    ASSERT_TRUE(found[0].fix) << c.edition;
    EXPECT_EQ(found[0].fix->replacement, c.replacement);
    EXPECT_EQ(found[0].fix->description,
              std::string("use '") + c.replacement + "' for edition shorthand");
  }
  // The long s folds to "s" in the pattern but names no ordinal: no fix.
  const auto long_s = testing::Submission(std::vector<SourceFile>{{"refs.bib",
                                                                   "@book{k, edition = {\xC5\xBF"
                                                                   "econd}}\n"}})
                          .run(check_house_002);
  ASSERT_EQ(long_s.size(), 1u);
  EXPECT_FALSE(long_s[0].fix);
  // Only cited entries count once the run has a manuscript.
  const auto cited = testing::Submission(std::vector<SourceFile>{{"paper.tex", "\\cite{a}"},
                                                                 {"refs.bib",
                                                                  "@book{a, edition = {first}}\n"
                                                                  "@book{b, edition = {first}}\n"}})
                         .run(check_house_002);
  // The manuscript cites only a, so b's identical edition is not reported.
  ASSERT_EQ(cited.size(), 1u);
  EXPECT_EQ(cited[0].line, 1u);
}

TEST(House003, PackagesTheClassLoads) {
  const std::string text =
      "\\documentclass{kvt}\n\\usepackage{hyperref}\n\\usepackage[hidelinks]{hyperref}\n"
      "\\usepackage{xcolor}\\usepackage{amsmath}\n\\usepackage{graphicx}";
  const auto found = lint(check_house_003, text);
  // The four findings are the two hyperref loads, xcolor and graphicx; amsmath is not reported.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].suggestion,
            "Remove \\usepackage{hyperref} \xE2\x80\x94 kvt.cls already loads it.");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "");
  EXPECT_EQ(found[0].fix->description, "delete redundant \\usepackage{hyperref}");
  // The span [20, 42) is the whole second line, 21 characters plus its line feed, so deleting it
  // leaves no blank line.
  EXPECT_EQ(found[0].fix->start, 20u);
  EXPECT_EQ(found[0].fix->end, 42u);
  EXPECT_EQ(found[1].suggestion,
            "Move the options to \\PassOptionsToPackage{hidelinks}{hyperref} before "
            "\\documentclass \xE2\x80\x94 kvt.cls already loads hyperref (re-loading it with "
            "options is an option clash).");
  EXPECT_FALSE(found[1].fix);
  EXPECT_FALSE(found[2].fix);  // shares its line with \usepackage{amsmath}
  ASSERT_TRUE(found[3].fix);   // the last line, without a line feed
  EXPECT_EQ(found[3].fix->end, text.size());
  // Another class, a package inside a comma list, and an R Markdown file without a class give no
  // finding.
  EXPECT_TRUE(lint(check_house_003, "\\documentclass{article}\\usepackage{graphicx}").empty());
  EXPECT_TRUE(lint(check_house_003, "\\documentclass{kvt}\\usepackage{graphicx,xcolor}").empty());
  EXPECT_TRUE(lint(check_house_003, "Some text.\n\n\\usepackage{graphicx}\n", "notes.Rmd").empty());
}

// Inputs that would take quadratic time if a rule looked back along the line
// or the whole preamble for each macro.
TEST(PreambleAndHouseStyle, HostileInputsStayLinear) {
  // Each of the 100000 hyperref lines must be reported, while check_pre_002 reports once.
  std::string many_lines = "\\documentclass{kvt}\n";
  for (int i = 0; i < 100000; ++i)
    many_lines += "\\usepackage{hyperref}\n";
  EXPECT_EQ(lint(check_house_003, many_lines).size(), 100000u);
  EXPECT_EQ(lint(check_pre_002, many_lines).size(), 1u);

  std::string one_line = "\\documentclass{kvt}";
  while (one_line.size() < 10'000'000)
    one_line += "\\usepackage{xcolor} see e.g. this \\Plaintitle{\\emph{a}} ";
  const auto house = lint(check_house_003, one_line);
  EXPECT_GT(house.size(), 100000u);
  EXPECT_FALSE(house[0].fix);
  EXPECT_GT(lint(check_house_001, one_line).size(), 100000u);
  EXPECT_GT(lint(check_pre_006, one_line).size(), 100000u);
}

}  // namespace
}  // namespace kvt
