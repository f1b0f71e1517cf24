/*
 * Tests for the TeX argument-spec tables and for NameTable. A spec string gives one letter per
 * argument slot, in order: '*' for a star, '[' for an optional bracket argument and '{' for a
 * required braced argument, as "section" → "*[{" shows. An empty optional means the name is not in
 * the table, while an empty spec means the name is listed with no arguments. The tests pin table
 * sizes, spot-check lookups, check the two names that get verbatim treatment, and check that
 * lookups agree across threads and that NameTable keeps thousands of keys apart.
 */
#include "intake/tex/argspecs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/name_table.hpp"

namespace kvt {
namespace {

TEST(Specs, TableSizes) {
  // Pinned counts: adding or removing any table entry must update these.
  EXPECT_EQ(specs_detail::macro_spec_count(), 198u);
  EXPECT_EQ(specs_detail::environment_spec_count(), 42u);
}

TEST(Specs, MacroSpotChecks) {
  EXPECT_EQ(macro_argspec("section"), "*[{");
  // Starred names are not separate entries; the star is the '*' slot of the base name's spec.
  // Lookups are case-sensitive, as "Section" shows.
  EXPECT_FALSE(macro_argspec("section*"));
  EXPECT_FALSE(macro_argspec("Section"));
  // The C string "\\" is the one-character macro name of the TeX command \\, which takes a star
  // and an optional argument.
  EXPECT_EQ(macro_argspec("\\"), "*[");
  // begin and end are absent from the macro table, and so is verb, which parses_delimited_argument
  // reports instead.
  EXPECT_FALSE(macro_argspec("end"));
  EXPECT_FALSE(macro_argspec("begin"));
  EXPECT_FALSE(macro_argspec("verb"));
  EXPECT_EQ(macro_argspec("nopagecolor"), "");
  EXPECT_EQ(macro_argspec("item"), "[");
  EXPECT_EQ(macro_argspec("hspace"), "*{");
  EXPECT_EQ(macro_argspec("includegraphics"), "[{");
  EXPECT_EQ(macro_argspec("uebung"), "{[");
  EXPECT_EQ(macro_argspec("frac"), "{{");
  EXPECT_EQ(macro_argspec("DeclareMathOperator"), "*{{");
  EXPECT_EQ(macro_argspec("citeyearpar"), "[[{");
  EXPECT_EQ(macro_argspec("textcolor"), "[{{");
  EXPECT_EQ(macro_argspec("boxframe"), "{{{");
  EXPECT_EQ(macro_argspec("Citep"), "*[[{");
  EXPECT_EQ(macro_argspec("citet"), "*[[{");
  EXPECT_EQ(macro_argspec("colorlet"), "[{[{");
  EXPECT_EQ(macro_argspec("providecolor"), "[{{{");
  EXPECT_EQ(macro_argspec("rowcolors"), "*[{{{");
  EXPECT_EQ(macro_argspec("renewcommand"), "*{[[{");
  EXPECT_EQ(macro_argspec("fcolorbox"), "[{[{{");
  EXPECT_EQ(macro_argspec("provideenvironment"), "*{[[{{");
  // Single-character accent and symbol names share the one-required-argument spec with ordinary
  // word macros.
  for (const char* name : {"\"",
                           "'",
                           ".",
                           "=",
                           "^",
                           "`",
                           "~",
                           "H",
                           "b",
                           "v",
                           "emph",
                           "label",
                           "url",
                           "mathbb",
                           "not",
                           "ket",
                           "underrightarrow",
                           "subuebung",
                           "UebungsblattTitleTips",
                           "UebungAttachedSolutionTitle"}) {
    EXPECT_EQ(macro_argspec(name), "{") << name;
  }
  // Absent names include capitalised variants such as "Emph" (while "emph" is present) and starred
  // forms such as "cite*".
  for (const char* name : {"pkg", "proglang", "code", "cite*", "Emph", "a", "nocite", "pageref"})
    EXPECT_FALSE(macro_argspec(name)) << name;
}

TEST(Specs, EnvironmentSpotChecks) {
  // An empty spec is a listed environment with no arguments; compare "verbatim" and "document"
  // below, which are absent.
  EXPECT_EQ(environment_argspec("abstract"), "");
  EXPECT_EQ(environment_argspec("align*"), "");
  EXPECT_EQ(environment_argspec("split"), "");
  EXPECT_EQ(environment_argspec("figure*"), "[");
  EXPECT_EQ(environment_argspec("thm"), "[");
  EXPECT_EQ(environment_argspec("alignat*"), "{");
  EXPECT_EQ(environment_argspec("tabular"), "{");
  EXPECT_EQ(environment_argspec("array"), "[{");
  EXPECT_EQ(environment_argspec("tabular*"), "{{");
  EXPECT_EQ(environment_argspec("tabularx"), "{[{");
  EXPECT_FALSE(environment_argspec("verbatim"));
  EXPECT_FALSE(environment_argspec("document"));
  EXPECT_FALSE(environment_argspec("Figure"));
}

TEST(Specs, VerbatimNames) {
  EXPECT_TRUE(parses_delimited_argument("verb"));
  // Only the exact names qualify: "verb" for a delimited argument and "verbatim" for a raw body,
  // with no starred or capitalised variants.
  EXPECT_FALSE(parses_delimited_argument("verb*"));
  EXPECT_FALSE(parses_delimited_argument("code"));
  EXPECT_TRUE(parses_raw_body("verbatim"));
  EXPECT_FALSE(parses_raw_body("Verbatim"));
  EXPECT_FALSE(parses_raw_body("lstlisting"));
  EXPECT_FALSE(parses_raw_body("verbatim*"));
}

TEST(Specs, ConcurrentFirstUse) {
  // The tables may already be built by other tests; the lookups must agree
  // from every thread either way.
  std::vector<std::thread> threads;
  // A vector of int rather than bool, so each thread writes a separate object; vector<bool> packs
  // elements into shared words.
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&ok, i] {
      ok[i] = macro_argspec("section") == std::optional<std::string_view>("*[{") &&
              environment_argspec("array") == std::optional<std::string_view>("[{");
    });
  }
  for (auto& t : threads)
    t.join();
  for (int v : ok)
    EXPECT_EQ(v, 1);
}

TEST(Specs, NameTableKeepsEveryName) {
  // Past many growths and probe chains, every name finds its own value and
  // no other name finds one.
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k)
    names.push_back(std::string(static_cast<std::size_t>(k % 23), 'a') + std::to_string(k));
  NameTable<int> table;
  for (std::size_t k = 0; k < names.size(); ++k)
    table[names[k]] = static_cast<int>(k);
  // The empty name is an ordinary key.
  table[""] = -1;
  ++table[names[7]];  // an existing name: no new entry
  // 3000 generated names plus the empty name.
  EXPECT_EQ(table.size(), names.size() + 1);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const int* value = table.find(names[k]);
    ASSERT_NE(value, nullptr) << names[k];
    // Only names[7] was incremented, from 7 to 8.
    EXPECT_EQ(*value, k == 7 ? 8 : static_cast<int>(k));
  }
  EXPECT_EQ(*table.find(""), -1);
  // Strings that look like stored names but are not stored: k = 0 gives "0", so "aa0" is absent,
  // and k = 1 gives "a1", so "a" is absent.
  for (std::string_view absent : {"a", "aa0", "0a", "section", "a2999 "})
    EXPECT_EQ(table.find(absent), nullptr) << absent;
  // find on a default-built, never-filled table returns nullptr.
  EXPECT_EQ(NameTable<int>().find("x"), nullptr);
}

}  // namespace
}  // namespace kvt
