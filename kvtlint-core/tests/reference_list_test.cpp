/*
 * Exercises the bibliography checks and the text helpers they share. Most cases build a one-entry
 * .bib, run a single check through the Submission harness and compare the suggestion texts. Other
 * cases set up a whole submission to show that a DOI lookup yields an insertion fix, that title
 * findings come before note findings, and that cited entries are picked out. The last case feeds
 * very deep, very long and very numerous entries through every check to show that each run
 * finishes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "rule_harness.hpp"
#include "rules/reference_list/checks.hpp"

namespace kvt {
namespace {

using testing::Submission;

// One entry of the given type and fields, alone in a .bib, run through `rule`.
std::vector<std::string> lint_entry(BibRuleFn rule, const std::string& fields,
                                    const std::string& type = "article",
                                    const std::string& key = "smith05") {
  const Submission run(
      std::vector<SourceFile>{{"refs.bib", "@" + type + "{" + key + ",\n" + fields + "\n}\n"}});
  std::vector<std::string> out;
  // Only the suggestion text is kept, with "" for a finding that has none.
  for (const Violation& v : run.run(rule))
    out.push_back(v.suggestion.value_or(""));
  return out;
}

using Texts = std::vector<std::string>;

TEST(ReferenceListText, Helpers) {
  // Macro names go while the text of their groups stays, and repeated spaces collapse to one.
  EXPECT_EQ(strip_latex("The \\pkg{zoo} {Package} \\emph  {x}"), "The zoo Package x");
  // Runs of non-letters split words, and digits alone never form a word, so "12" disappears.
  EXPECT_EQ(visible_words("a-b / 12 c/d --  e"),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
  // The first ASCII letter decides: in "2Big" it is B, and "123" has no letter at all and passes.
  EXPECT_TRUE(word_is_uppercase_start("2Big"));
  EXPECT_TRUE(word_is_uppercase_start("123"));
  EXPECT_FALSE(word_is_uppercase_start("\xC3\x89tude"));  // the first ASCII letter is t
  // Leading space and one opening brace are allowed before \pkg; two braces, or a different macro
  // name such as \pkgx, do not count.
  EXPECT_TRUE(starts_with_markup("  { \\pkg{zoo}: Tools"));
  EXPECT_FALSE(starts_with_markup("{{\\pkg{zoo}}"));
  EXPECT_FALSE(starts_with_markup("\\pkgx{zoo}"));
  // A markup macro and its brace arguments, including nested markup, leave a single space.
  EXPECT_EQ(drop_markup_content("A \\pkg{\\code{x} y} B"), "A   B");
  EXPECT_EQ(drop_markup_content("\\foo\\bar{x}{y} z"), "  z");
  // \bar{x} inside braces is removed but the braces stay. \a{{b}}, whose argument opens with a
  // second brace, is kept as written, and \c* with the spaces and {d} after it collapses to one
  // space.
  EXPECT_EQ(drop_markup_content("{\\bar{x}} \\a{{b}} \\c*  {d}"), "{ } \\a{{b}}  ");
  // Input with an unclosed group comes back unchanged.
  EXPECT_EQ(drop_markup_content("} \\a{x"), "} \\a{x");
}

TEST(ReferenceListText, MentionsOutsideMarkup) {
  const Terms& terms = TERMS();
  struct Case {
    const char* text;
    const char* term;  // "" for none
  };
  const Case cases[] = {
      {"Fitting Models in R", "R"},       {"Fitting Models in \\proglang{R}", ""},
      {"Fitting Models in {R}", "R"},     {"From Python to R", "Python"},
      {"A C++ Library", "C++"},  // the longer term at the same place
      {"Rcpp: Seamless Integration", ""}, {"The S-PLUS Guide", "S-PLUS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(title_mentions_unwrapped(c.text, terms.languages).value_or(""), c.term) << c.text;
}

TEST(Refs001, YearOrCrossref) {
  // An empty key is shown as '<unknown>' in the suggestion.
  EXPECT_EQ(lint_entry(check_refs_001, "title = {T}"),
            Texts{"Add a year field to entry 'smith05'."});
  EXPECT_EQ(lint_entry(check_refs_001, "title = {T}", "article", ""),
            Texts{"Add a year field to entry '<unknown>'."});
  // A crossref is accepted instead of a year, and an empty year field still counts as present.
  EXPECT_TRUE(lint_entry(check_refs_001, "crossref = {parent}").empty());
  EXPECT_TRUE(lint_entry(check_refs_001, "year = {}").empty());
}

TEST(Refs003, DoiAdvice) {
  const Texts advice{"Add a doi field to entry 'smith05' if one is available."};
  // 2005, "in press" and a missing year all draw the advice, while 1999 and "c. 1985" do not. An
  // empty doi field counts as present, and misc and techreport entries are exempt.
  EXPECT_EQ(lint_entry(check_refs_003, "year = {2005}"), advice);
  EXPECT_EQ(lint_entry(check_refs_003, "year = {in press}"), advice);
  EXPECT_EQ(lint_entry(check_refs_003, "title = {T}"), advice);
  EXPECT_EQ(lint_entry(check_refs_003, "year = {\xD9\xA1\xD9\xA9\xD9\xA9\xD9\xA9}"), advice);
  // A type written as "InProceedings" still draws the advice.
  EXPECT_EQ(lint_entry(check_refs_003, "year = {2005}", "InProceedings"), advice);
  EXPECT_TRUE(lint_entry(check_refs_003, "year = {1999}").empty());
  EXPECT_TRUE(lint_entry(check_refs_003, "year = {c. 1985}").empty());
  EXPECT_TRUE(lint_entry(check_refs_003, "year = {2005}, doi = {}").empty());
  EXPECT_TRUE(lint_entry(check_refs_003, "year = {2005}", "misc").empty());
  EXPECT_TRUE(lint_entry(check_refs_003, "year = {2005}", "techreport").empty());
}

TEST(Refs003, DoiLookupInsertsAfterTheHead) {
  const Submission run(std::vector<SourceFile>{{"refs.bib",
                                                "@article{smith05,\n  year = {2005}}\n"
                                                "  @article{indented, year = {2005}}\n"
                                                "@article{unknown, year = {2005}}\n"}});
  // The lookup receives the entry's fields and type and supplies a DOI only for year 2005, which
  // all three entries have.
  const DoiLookup lookup = [](const std::map<std::string, std::string>& fields,
                              std::string_view type) -> std::optional<std::string> {
    EXPECT_EQ(type, "article");
    if (fields.at("year") != "2005") return std::nullopt;
    return std::string("10.1/x");
  };
  const ParsedBibFileDoc& bib = run.document().bib_files[0];
  const auto found =
      check_refs_003(BibInput{bib.path, bib.chars, bib.library, run.facts(), lookup});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].suggestion,
            "DOI '10.1/x' is registered for entry 'smith05'; add doi = {10.1/x} (use --fix to "
            "insert it).");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "\n  doi = {10.1/x},");
  EXPECT_EQ(found[0].fix->description, "insert doi = {10.1/x}");
  // "@article{smith05," is 17 characters long, so the empty range at 17 inserts right after the
  // comma, before the newline. The replacement therefore opens a new indented field line.
  EXPECT_EQ(found[0].fix->start, 17u);
  EXPECT_EQ(found[0].fix->end, 17u);
  // The indented entry still gets the suggestion, but no fix.
  EXPECT_FALSE(found[1].fix);  // an indented head is not matched
  EXPECT_TRUE(found[2].fix);
}

TEST(Refs004, TitlesAndNotes) {
  EXPECT_EQ(lint_entry(check_refs_004, "title = {Fitting Models in R}"),
            Texts{"Wrap 'R' in \\proglang{R} in the title of entry 'smith05'."});
  EXPECT_TRUE(lint_entry(check_refs_004, "title = {Fitting Models in \\proglang{R}}").empty());
  // Plain braces around R are not accepted as wrapping.
  EXPECT_EQ(lint_entry(check_refs_004, "title = {Fitting Models in {R}}").size(), 1u);
  EXPECT_EQ(lint_entry(check_refs_004, "title = {A C++ Library}"),
            Texts{"Wrap 'C++' in \\proglang{C++} in the title of entry 'smith05'."});
  EXPECT_EQ(lint_entry(check_refs_004, "note = {Implemented in Python}"),
            Texts{"Wrap 'Python' in \\proglang{Python} in the note field of entry 'smith05'."});
  // A package name in a note draws nothing, while a language name in a note does.
  EXPECT_TRUE(lint_entry(check_refs_004, "note = {Uses the zoo package}").empty());
  EXPECT_EQ(lint_entry(check_refs_004, "title = {Time Series with zoo}"),
            Texts{"Wrap 'zoo' in \\pkg{zoo} in the title of entry 'smith05'."});
  // An identifier before a colon is reported as a likely package; "An" before a colon is not.
  EXPECT_EQ(lint_entry(check_refs_004, "title = {fastfit: Seamless Integration}"),
            Texts{"The leading identifier 'fastfit' looks like a package name; wrap it in "
                  "\\pkg{fastfit} in the title of entry 'smith05'."});
  EXPECT_TRUE(lint_entry(check_refs_004, "title = {An: Overview}").empty());
  EXPECT_TRUE(lint_entry(check_refs_004, "title = {\\pkg{fastfit}: Seamless}").empty());
  EXPECT_EQ(lint_entry(check_refs_004, "title = {From Python to R}"),
            Texts{"Wrap 'Python' in \\proglang{Python} in the title of entry 'smith05'."});
  // Title findings of all entries come before note findings.
  const Submission run(std::vector<SourceFile>{
      {"refs.bib", "@misc{a, note = {In R}}\n@misc{b, title = {In Python}}\n"}});
  const auto found = run.run(check_refs_004);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].line, 2u);
  EXPECT_EQ(found[1].line, 1u);
}

TEST(Refs005And007, JournalNames) {
  const Texts expand{
      "Expand the journal name (e.g., 'J. Ord. Kinet.' \u2192 'Journal of Ordinal Kinetics')."};
  const Texts capitalize{"Capitalize the principal words of the journal title in entry 'smith05'."};
  struct Case {
    const char* journal;
    Texts refs005;
    Texts refs007;
  };
  const Case cases[] = {
      {"Comput Stat Data Anal", expand, {}},
      {"proc. of the conference", expand, {}},
      {"J. Ord. Kinet.", expand, {}},
      {"Cell", {}, {}},
      {"Molecular Cell", {}, {}},
      {"Annals of Statistics", {}, {}},
      {"journal of applied statistics", {}, capitalize},
      {"Journal Of Applied Statistics", {}, {}},
      {"Statistics and computing", {}, capitalize},
      {"the annals", {}, capitalize},
      {"Journal of the {R} Project", {}, {}},
  };
  for (const Case& c : cases) {
    // Each journal value runs through both checks, so the table shows which of the two rules fires
    // for each name.
    const std::string field = std::string("journal = {") + c.journal + "}";
    EXPECT_EQ(lint_entry(check_refs_005, field), c.refs005) << c.journal;
    EXPECT_EQ(lint_entry(check_refs_007, field), c.refs007) << c.journal;
  }
}

TEST(Refs006, TitleStyle) {
  const Texts first{"Capitalize the first word of the title."};
  const Texts colon{"Capitalize the first word after ':' in the title."};
  struct Case {
    const char* title;
    Texts expected;
  };
  const Case cases[] = {
      {"a new method", first},
      {"ggplot2: elegant graphics", colon},
      {"Tools: \\pkg{zoo} in Practice", {}},
      {"Estimating the Treatment effect of exposure",
       {"Capitalize the principal words in the title (found lowercase: 'effect', 'exposure')."}},
      {"Models with several lowercase principal words here",
       {"Capitalize the principal words in the title (found lowercase: 'several', 'lowercase', "
        "'principal')."}},
      {"Fit the Big one With from About zoo Models", {}},
      {"zoo", {}},
      {"Zoo", {}},
      {"{\\pkg{zoo}}: a Package", colon},
      {"Estimating (effects).",
       {"Capitalize the principal words in the title (found lowercase: "
        "'(effects).')."}},
      {"\\'Etude des mod\xC3\xA8les",
       {"Capitalize the principal words in the title (found "
        "lowercase: 'mod\xC3\xA8les')."}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lint_entry(check_refs_006, std::string("title = {") + c.title + "}"), c.expected)
        << c.title;
}

TEST(ReferenceList, OnlyCitedEntriesWhenThereIsText) {
  // The citation key "cited" matches the entry "Cited", so key matching ignores case.
  const std::string bib = "@article{Cited, title = {a title}}\n@article{other, title = {b}}\n";
  const Submission with_text(
      std::vector<SourceFile>{{"paper.tex", "\\citep[e.g.,][]{cited}\n"}, {"refs.bib", bib}});
  // Because the submission has TeX text, only the cited entry is checked, and "other" draws no
  // finding.
  const auto found = with_text.run(check_refs_001);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 1u);
  const Submission bib_only(std::vector<SourceFile>{{"refs.bib", bib}});
  // With no TeX text, every entry is checked, so both draw a finding.
  EXPECT_EQ(bib_only.run(check_refs_001).size(), 2u);
}

// Hostile titles: a million nested markup groups, a ten-megabyte value on one
// line, twenty thousand entries. Every rule runs through them to the end; the
// hostile benchmark times the same libraries.
TEST(ReferenceList, HostileInputs) {
  // Each of the six checks runs and its findings are thrown away; the case passes only if every
  // run returns.
  auto lint_to_the_end = [](const std::string& bib) {
    const Submission run(std::vector<SourceFile>{{"refs.bib", bib}});
    for (const BibRuleFn rule : {check_refs_001, check_refs_003, check_refs_004, check_refs_005,
                                 check_refs_006, check_refs_007})
      (void)run.run(rule);
  };
  std::string nested = "@article{n, title = {Title ";
  // A million nested \pkg groups, closed by a million braces.
  for (int i = 0; i < 1000000; ++i)
    nested += "\\pkg{";
  nested += "x" + std::string(1000000, '}') + "}}\n";
  lint_to_the_end(nested);

  // A title and a journal each nested a million braces deep.
  std::string braces = "@article{b, title = {" + std::string(1000000, '{') + "x" +
                       std::string(1000000, '}') + "}, journal = {" + std::string(1000000, '{') +
                       "j" + std::string(1000000, '}') + "}}\n";
  lint_to_the_end(braces);

  // A single line holding a million title words and a journal of five million dots.
  std::string line = "@article{l, title = {";
  for (int i = 0; i < 1000000; ++i)
    line += "Word ";
  line += "}, journal = {" + std::string(5000000, '.') + "a}}\n";
  lint_to_the_end(line);

  std::string many;
  // Twenty thousand entries, each with an R title, an abbreviated journal and a Python note, so
  // several checks report on every one.
  for (int i = 0; i < 20000; ++i)
    many += "@article{k" + std::to_string(i) +
            ", title = {a title in R}, journal = {J. Stat}, note = {Python}}\n";
  lint_to_the_end(many);
}

}  // namespace
}  // namespace kvt
