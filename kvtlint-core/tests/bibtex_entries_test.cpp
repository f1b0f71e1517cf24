/*
 * Tests the five BibTeX entry rules and the author counter on small submissions made of an
 * optional paper.tex and a refs.bib. Each test runs one rule, then compares where each finding
 * lands and what it suggests. The helpers run, where and suggestions turn a bib string into
 * findings, and those findings into string vectors that can be compared. Several tests show that
 * with no TeX document every entry is checked, while a TeX document limits the checks to cited
 * entries. The last test runs all five rules on one large submission and checks only the summed
 * count.
 */
#include "rules/bibtex_entries/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/bib/parser.hpp"
#include "rule_harness.hpp"

namespace kvt {
namespace {

// Alias used to render findings as strings; the expectations show bib findings as "file line:-",
// with a dash where a column would be.
const auto& where = testing::file_line_columns;

// Gives one string per finding, in order, and an empty string for a finding without a suggestion,
// so vectors compare position by position.
std::vector<std::string> suggestions(const std::vector<Violation>& violations) {
  std::vector<std::string> out;
  for (const Violation& v : violations)
    out.push_back(v.suggestion.value_or(""));
  return out;
}

// Adds paper.tex before refs.bib; an empty tex means no TeX document at all, so a test cannot pass
// an empty manuscript and still have it counted.
std::vector<Violation> run(BibRuleFn rule, const std::string& bib, const std::string& tex = "") {
  std::vector<SourceFile> files;
  if (!tex.empty()) files.push_back({"paper.tex", tex});
  files.push_back({"refs.bib", bib});
  return testing::Submission(files).run(rule);
}

// Hostile inputs must finish (no crash, no hang); their speed is measured in
// the benchmark, not here.
template <typename Fn>
void run_hostile(Fn&& fn) {
  fn();
}

// Six names joined by lowercase ' and ', which author_count reads as six; the long-author rule
// reports this list but not the five-name list placed beside it.
const std::string kSixAuthors = "A and B and C and D and E and F";

// The cases show the separator is lowercase 'and' as a whole word: 'AND' leaves one author,
// 'Anderson and Sandy' gives two, a newline around 'and' still splits, the field name matches in
// any case, and a missing author field counts as zero.
TEST(BibtexEntries, AuthorCount) {
  const struct {
    const char* bib;
    std::size_t count;
  } cases[] = {
      {"@misc{k, title = {T}}", 0},
      {"@misc{k, author = {Smith, Ann}}", 1},
      {"@misc{k, author = { A and\n B }}", 2},
      {"@misc{k, author = {A and B and C and D and E and F}}", 6},
      {"@misc{k, author = {A AND B AND C AND D AND E AND F}}", 1},
      {"@misc{k, AUTHOR = {Anderson and Sandy}}", 2},
  };
  for (const auto& c : cases) {
    const Library library = parse_bibtex(std::string_view(c.bib));
    ASSERT_EQ(library.entries.size(), 1u) << c.bib;
    EXPECT_EQ(author_count(library.entries[0]), c.count) << c.bib;
  }
}

// The first two keys, '' and ' ', both count as empty and are reported; \cite{k} limits the check
// to k, so nothing is found, while \nocite{*} cites every entry and brings both back.
TEST(BibtexEntries, EmptyKeysOfCitedEntries) {
  // Without TeX documents every entry is checked; with them only cited ones.
  const std::string bib = "@misc{, title = {T}}\n@misc{ , title = {U}}\n@misc{k, title = {V}}";
  EXPECT_EQ(where(run(check_bibtex_001, bib)),
            (std::vector<std::string>{"refs.bib 1:-", "refs.bib 2:-"}));
  EXPECT_EQ(suggestions(run(check_bibtex_001, bib))[0],
            "Give this entry a non-empty citation key.");
  EXPECT_TRUE(run(check_bibtex_001, bib, "\\cite{k}").empty());
  EXPECT_EQ(run(check_bibtex_001, bib, "\\nocite{*}").size(), 2u);
}

TEST(BibtexEntries, DuplicateKeys) {
  // Keys compare with exact case: Smith2020 does not repeat smith2020, but the third entry does,
  // and the report goes on the later copy. The two empty keys are not treated as duplicates, and a
  // key containing an apostrophe is quoted with double quotes.
  const auto found = run(check_bibtex_002,
                         "@misc{smith2020, title={A}}\n@misc{Smith2020, title={B}}\n"
                         "@book{smith2020, title={C}}\n@misc{, title={D}}\n@misc{, title={E}}\n"
                         "@misc{it's, title={F}}\n@misc{it's, title={G}}");
  EXPECT_EQ(where(found), (std::vector<std::string>{"refs.bib 3:-", "refs.bib 7:-"}));
  EXPECT_EQ(suggestions(found),
            (std::vector<std::string>{
                "Citation key 'smith2020' is used more than once; rename one (e.g., add a suffix "
                "'a' / 'b').",
                "Citation key \"it's\" is used more than once; rename one (e.g., add a suffix 'a' "
                "/ 'b')."}));
}

// Field names match in any case (Title satisfies title), and the type is quoted as written.
// Alternatives join with '|' and groups with ' / '. An entry may open with a brace after a space
// or with a parenthesis, and misc and online require nothing.
TEST(BibtexEntries, RequiredFields) {
  const struct {
    const char* entry;
    const char* suggestion;  // "" for no finding
  } cases[] = {
      {"@Book{k, editor = {E}, Title = {T}, year = 2019}",
       "Entry type 'Book' is missing required field(s): publisher."},
      {"@BOOK {k, title = {T}}",
       "Entry type 'BOOK' is missing required field(s): author|editor / publisher / year."},
      {"@inbook{k, author = {A}, title = {T}, pages = {1--2}, publisher = {P}, year = 1}", ""},
      {"@inbook(k, author = {A}, title = {T})",
       "Entry type 'inbook' is missing required field(s): chapter|pages / publisher / year."},
      {"@article{k, author = {A}, title = {T}, journal = {J}, year = 2020}", ""},
      {"@unpublished{k, author = {A}}",
       "Entry type 'unpublished' is missing required field(s): title / note."},
      {"@manual{k, author = {A}}", "Entry type 'manual' is missing required field(s): title."},
      {"@misc{k}", ""},
      {"@online{k}", ""},
  };
  for (const auto& c : cases) {
    // An empty suggestion string stands for no finding at all, not for a finding with empty text.
    const std::vector<std::string> expected =
        *c.suggestion ? std::vector<std::string>{c.suggestion} : std::vector<std::string>{};
    EXPECT_EQ(suggestions(run(check_bibtex_003, c.entry)), expected) << c.entry;
  }
  // Two entries of one line, each with the type as written.
  EXPECT_EQ(suggestions(run(check_bibtex_003, "@Article{a, title={T}} @ARTICLE{b, title={T}}")),
            (std::vector<std::string>{
                "Entry type 'Article' is missing required field(s): author / journal / year.",
                "Entry type 'ARTICLE' is missing required field(s): author / journal / year."}));
  // Only the entries the manuscript cites; keys compared ignoring case.
  EXPECT_EQ(where(run(check_bibtex_003, "@article{A, title={T}}\n@article{B, title={T}}",
                      "\\citep[see][p. 2]{b}")),
            std::vector<std::string>{"refs.bib 2:-"});
}

// The cases show that \nocite alone counts as a citation, that \nocite{*} and a lowercase key do
// not trigger the rule, and that either \shortcites naming the key or the shortnames class option
// clears it.
TEST(BibtexEntries, LongAuthorListsWithoutShortcites) {
  const std::string bib = "@misc{Big, author = {" + kSixAuthors +
                          "}}\n@misc{Five, author = {A and B and C and D and E}}\n";
  const std::string suggestion =
      "Add the 'shortnames' option to \\documentclass{kvt}, or list this key in "
      "\\shortcites{Big}.";
  // No TeX documents: the entry itself.
  auto found = run(check_bibtex_004, bib);
  EXPECT_EQ(where(found), std::vector<std::string>{"refs.bib 1:-"});
  EXPECT_EQ(suggestions(found), std::vector<std::string>{suggestion});
  // The first citation, once; the key in the mandatory argument after notes.
  found = run(check_bibtex_004, bib,
              "Text.\n\\citet[e.g.,][]{Five, Big} and \\citep{Big}.\n\\nocite{Big}");
  // The \citet on the second line is the first citation of Big, even with note arguments and Big
  // second in its key list; the later \citep and \nocite add nothing.
  EXPECT_EQ(where(found), std::vector<std::string>{"paper.tex 2:1"});
  EXPECT_EQ(suggestions(found), std::vector<std::string>{suggestion});
  EXPECT_EQ(where(run(check_bibtex_004, bib, "Text \\nocite{Big}")),
            std::vector<std::string>{"paper.tex 1:6"});
  EXPECT_TRUE(run(check_bibtex_004, bib, "\\nocite{*}").empty());
  EXPECT_TRUE(run(check_bibtex_004, bib, "\\cite{big}").empty());  // keys are exact here
  EXPECT_TRUE(run(check_bibtex_004, bib, "\\shortcites{X, Big}\n\\cite{Big}").empty());
  EXPECT_TRUE(
      run(check_bibtex_004, bib, "\\documentclass[article,shortnames]{kvt}\n\\cite{Big}").empty());
}

// Field names compare in any case, so Title repeats title. Repeats are listed in first-seen order,
// with one finding per entry, named by key, or as 'this entry' when the key is empty.
TEST(BibtexEntries, RepeatedFields) {
  const auto found = run(check_bibtex_005,
                         "@misc{k, title = {A}, year = 1, Title = {B}, year = 2}\n"
                         "@misc{, note = {A}, note = {B}}\n@misc{ok, note = {A}}");
  EXPECT_EQ(where(found), (std::vector<std::string>{"refs.bib 1:-", "refs.bib 2:-"}));
  EXPECT_EQ(suggestions(found),
            (std::vector<std::string>{
                "Remove the duplicate field(s) title, year in entry 'k'; BibTeX keeps only the "
                "first occurrence and silently drops the rest.",
                "Remove the duplicate field(s) note in this entry; BibTeX keeps only the first "
                "occurrence and silently drops the rest."}));
}

TEST(BibtexEntries, LargeDatabasesStayLinear) {
  // 20k entries on one line, each cited five times: 100k citations.
  std::string bib;
  std::string tex;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "k" + std::to_string(i);
    bib += "@Article{" + key + ", author = {" + kSixAuthors + "}, title = {T}, title = {U}} ";
    for (int j = 0; j < 5; ++j)
      tex += "\\cite{" + key + "} ";
  }
  // The trailing misc reuses k0, giving exactly one duplicate key; as a misc with no author and
  // one title, it adds no other finding.
  bib += "@misc{k0, title = {again}}";
  std::vector<Violation> found;
  run_hostile([&] {
    // One submission serves all five rules, and findings are appended in rule order; only their
    // total is checked.
    const testing::Submission submission({{"paper.tex", tex}, {"refs.bib", bib}});
    for (BibRuleFn rule : {check_bibtex_001, check_bibtex_002, check_bibtex_003, check_bibtex_004,
                           check_bibtex_005}) {
      const auto some = submission.run(rule);
      found.insert(found.end(), some.begin(), some.end());
    }
  });
  // One repeated key; per entry a missing journal and year, a long author
  // list and a repeated title.
  EXPECT_EQ(found.size(), 1u + 3u * 20000u);
}

}  // namespace
}  // namespace kvt
