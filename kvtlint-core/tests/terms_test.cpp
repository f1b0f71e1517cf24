/*
 * Tests for the compiled-in term catalogue. They check that the embedded text equals the JSON file
 * in the source tree, and that TERMS() yields the expected sets and maps and hands every thread
 * the same object. They check that parse_terms rejects malformed documents with one InternalError
 * message. They also check KeyFilter, whose may_hold and may_hold_prefix_of may answer yes for
 * text that is not a key but must never turn away a key the filter was built from. Each test reads
 * the catalogue only through TERMS(), so all of them see one shared instance.
 */
#include "catalogue/terms.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "base/errors.hpp"

namespace kvt {
namespace {

TEST(Terms, CompiledInTextIsTheSourceFile) {
  // KVT_SOURCE_DIR must be a string literal, since it is pasted onto the relative path. Binary
  // mode keeps line endings exactly as stored, so a CRLF difference still fails the comparison.
  std::ifstream file(KVT_SOURCE_DIR "/kvtlint-core/src/catalogue/terms.json", std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream contents;
  contents << file.rdbuf();
  // Byte-for-byte equality, so the embedded copy cannot drift from the file it came from.
  EXPECT_EQ(terms_json_text(), contents.str());
}

TEST(Terms, Contents) {
  // "MATLAB" and "Matlab", and "S-PLUS" and "S-Plus", are separate entries, because the set is
  // compared exactly with no case folding.
  const Terms& terms = TERMS();
  EXPECT_EQ(terms.languages,
            (StringSet{"C", "C++", "Fortran", "Java", "Julia", "MATLAB", "Matlab", "Python", "R",
                       "S-PLUS", "S-Plus", "SAS", "Stan", "Stata"}));
  EXPECT_EQ(terms.r_packages, (StringSet{"MASS", "ggplot2", "knitr", "mgcv", "pscl", "quantreg",
                                         "sandwich", "xts", "zoo"}));
  // The whole map is pinned, so adding or removing any variant spelling fails here.
  EXPECT_EQ(terms.canonical, (StringMap{{"FORTRAN", "Fortran"},
                                        {"JAVA", "Java"},
                                        {"SPLUS", "S-Plus"},
                                        {"Splus", "S-Plus"},
                                        {"fortran", "Fortran"},
                                        {"java", "Java"},
                                        {"matlab", "MATLAB"},
                                        {"splus", "S-Plus"}}));
  EXPECT_EQ(terms.publisher_canonical,
            (StringMap{{"Chapman and Hall", "Chapman & Hall/CRC"},
                       {"Chapman and Hall/CRC", "Chapman & Hall/CRC"},
                       {"John Wiley", "John Wiley & Sons"},
                       {"Springer", "Springer-Verlag"},
                       {"Springer Science+Business Media", "Springer-Verlag"},
                       {"Wiley", "John Wiley & Sons"}}));
  EXPECT_EQ(terms.journal_canonical,
            (StringMap{{"Annals of Statistics", "The Annals of Statistics"},
                       {"Annals of statistics", "The Annals of Statistics"},
                       {"JASA", "Journal of the American Statistical Association"},
                       {"Journal of the Royal Statistical Society Series B",
                        "Journal of the Royal Statistical Society B"},
                       {"Journal of the Royal Statistical Society, Series B",
                        "Journal of the Royal Statistical Society B"}}));
  // This member is an ordered vector of pairs rather than a map, so the comparison checks order as
  // well as contents.
  EXPECT_EQ(terms.publisher_prefix_canonical,
            (std::vector<std::pair<std::string, std::string>>{{"Springer", "Springer-Verlag"}}));
}

// "MatLab" is in neither languages nor canonical, and "r" and "wiley" miss although "R" and
// "Wiley" hit: lookups never fold case.
TEST(Terms, LookupsAreExactAndCaseSensitive) {
  const Terms& terms = TERMS();
  EXPECT_EQ(terms.canonical.at("matlab"), "MATLAB");
  EXPECT_TRUE(terms.languages.contains(std::string_view("Matlab")));
  EXPECT_TRUE(terms.languages.contains(std::string_view("MATLAB")));
  EXPECT_FALSE(terms.languages.contains(std::string_view("MatLab")));
  EXPECT_FALSE(terms.canonical.contains(std::string_view("MatLab")));
  EXPECT_FALSE(terms.languages.contains(std::string_view("r")));
  EXPECT_EQ(terms.publisher_canonical.at("Wiley"), "John Wiley & Sons");
  EXPECT_FALSE(terms.publisher_canonical.contains(std::string_view("wiley")));
}

TEST(Terms, BuiltOnceWhenFirstUsedFromSeveralThreads) {
  // Each thread writes only its own slot through the reference capture. Joining before the slots
  // are read makes those writes visible to the main thread.
  const Terms* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = &TERMS(); });
  for (auto& t : threads)
    t.join();
  for (const Terms* t : seen)
    EXPECT_EQ(t, &TERMS());
}

TEST(Terms, InvalidDocumentsAreInternalFailures) {
  // All six required members with no surrounding braces, so cases can wrap them and append further
  // members.
  const std::string all_members =
      R"("languages": ["R"], "r_packages": [], "canonical": {}, "publisher_canonical": {},
         "journal_canonical": {}, "publisher_prefix_canonical": [])";
  // Valid, with an extra member that is ignored and duplicate array items that collapse.
  const Terms ok = parse_terms("{" + all_members + R"(, "extra": 1, "r_packages2": [1]})");
  EXPECT_EQ(ok.languages, StringSet{"R"});
  // Duplicate array items collapse in the set: ["R", "R"] yields one element.
  EXPECT_EQ(parse_terms(R"({"languages": ["R", "R"], "r_packages": [], "canonical": {},
      "publisher_canonical": {}, "journal_canonical": {}, "publisher_prefix_canonical": []})")
                .languages.size(),
            1u);

  // Each entry breaks one rule: empty text, non-JSON text, a non-object top level, a missing
  // member, a repeated member, a member of the wrong type, an array item of the wrong type, a map
  // value of the wrong type, or a pair of the wrong shape.
  const std::string invalid[] = {
      "",
      "not json",
      "[]",
      // A member missing.
      R"({"languages": [], "r_packages": [], "canonical": {}, "publisher_canonical": {},
          "journal_canonical": {}})",
      // A member given twice.
      "{" + all_members + R"(, "languages": ["C"]})",
      // Members of the wrong type.
      R"({"languages": "R", "r_packages": [], "canonical": {}, "publisher_canonical": {},
          "journal_canonical": {}, "publisher_prefix_canonical": []})",
      R"({"languages": [1], "r_packages": [], "canonical": {}, "publisher_canonical": {},
          "journal_canonical": {}, "publisher_prefix_canonical": []})",
      R"({"languages": [], "r_packages": [], "canonical": {"a": 1}, "publisher_canonical": {},
          "journal_canonical": {}, "publisher_prefix_canonical": []})",
      R"({"languages": [], "r_packages": [], "canonical": {}, "publisher_canonical": {},
          "journal_canonical": {}, "publisher_prefix_canonical": [["Springer"]]})",
  };
  for (const std::string& text : invalid) {
    try {
      parse_terms(text);
      // Reached only when parse_terms returns normally. Any exception other than InternalError
      // escapes the catch and fails the test.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const InternalError& e) {
      // Every kind of invalid input gives the same message, whatever the rule broken.
      EXPECT_STREQ(e.what(), "terms.json must parse (generated by tools/generate_terms_json.py)");
    }
  }
}

TEST(Terms, KeyFilterKeepsEveryKey) {
  // A key the filter turned away would be a term the rules never see.
  const Terms& terms = TERMS();
  // Both sets are checked the same way: build a filter from the container, then ask about each of
  // its own keys.
  for (const StringSet* set : {&terms.languages, &terms.r_packages}) {
    const KeyFilter filter(*set);
    for (const std::string& key : *set)
      EXPECT_TRUE(filter.may_hold(key)) << key;
  }
  // The filter is built from the map itself, so only its keys, not its values, must be held.
  const KeyFilter canonical(terms.canonical);
  for (const auto& [key, value] : terms.canonical)
    EXPECT_TRUE(canonical.may_hold(key)) << key;

  // A 70-byte key, longer than the length past which the filter stops telling lengths apart.
  const std::string long_key(70, 'x');
  const KeyFilter filter(StringSet{"R", "ggplot2", long_key, ""});
  for (const std::string_view held : {"R", "ggplot2", "", "gg_lot2"})
    EXPECT_TRUE(filter.may_hold(held)) << held;        // "gg_lot2" starts and measures like a key
  EXPECT_TRUE(filter.may_hold(std::string(64, 'x')));  // every length past 62 shares a bit
  // Each of these either starts with a byte no key starts with, or matches a key's first byte at a
  // different length: "Ra" and "Rcpp" are longer than "R", and "ggplot" is one byte short of
  // "ggplot2".
  for (const std::string_view turned_away : {"the", "Ra", "Rcpp", "ggplot", "model", "y"})
    EXPECT_FALSE(filter.may_hold(turned_away)) << turned_away;

  // A key that is a proper prefix of the text is never turned away.
  for (const std::string_view prefixed :
       {std::string_view("R-based"), std::string_view("Rx"), std::string_view("ggplot2-ext")})
    EXPECT_TRUE(filter.may_hold_prefix_of(prefixed)) << prefixed;
  // Ninety 'x' bytes have the 70-byte key as a proper prefix.
  EXPECT_TRUE(filter.may_hold_prefix_of(std::string(90, 'x')));  // the 70-byte key
  // A proper prefix must be shorter than the text, so "R" and "ggplot2" are turned away here even
  // though may_hold accepts them. "gg" is shorter than every key starting with 'g'.
  for (const std::string_view turned_away : {"R", "", "ggplot2", "the-end", "gg"})
    EXPECT_FALSE(filter.may_hold_prefix_of(turned_away)) << turned_away;
}

}  // namespace
}  // namespace kvt
