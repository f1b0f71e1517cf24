#include "rules/support/bib_source.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"
#include "intake/bib/parser.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {
namespace {

struct Located {
  std::u32string chars;
  Library library;
};

Located parse_bib(const std::string& text) {
  Located out{decode_utf8(text), {}};
  out.library = parse_bibtex(text);
  return out;
}

std::string text_at(const Located& bib, std::optional<CharSpan> span) {
  if (!span) return "<none>";
  return encode_utf8(std::u32string_view(bib.chars).substr(span->start, span->end - span->start));
}

// BibSource answers as the one-entry helpers do, on the spots where field
// values are easy to get wrong.
TEST(BibSource, FieldValueSpansMatchTheOneEntryHelpers) {
  const std::string text =
      "@article{a, journal = {JASA}, title = \"In  Quotes\"}\n"
      "@article{b,\n  myjournal = {JASA},\n  Journal={ JASA }}\n"
      "@book{c, publisher = {Springer {and} Sons}}\n"
      "@string{w = {Wiley}}\n"
      "@book{d, publisher = w # { Press}}\n"
      "@book{e, publisher = {John\n    Wiley}}\n"
      "  @book{f, publisher = {Wiley}}\n"
      "@book{g, publisher = {Wiley}} @book{h, publisher = {Springer}}\n";
  const Located bib = parse_bib(text);
  const BibSource source(bib.chars);
  struct Case {
    std::size_t entry;
    const char* field;
    const char* expected;  // text of the span, or <none>
  };
  const Case cases[] = {
      {0, "journal", "JASA"},
      {0, "title", "In  Quotes"},
      {1, "journal", "JASA"},      // myjournal is not the field; blanks trimmed
      {2, "publisher", "<none>"},  // nested braces: the first '}' closes
      {3, "publisher", "<none>"},  // built from @string and '#'
      {4, "publisher", "John\n    Wiley"},
      {5, "publisher", "Wiley"},  // an indented entry
      {6, "publisher", "Wiley"},
      {7, "publisher", "Springer"},  // second entry of a line
  };
  ASSERT_EQ(bib.library.entries.size(), 8u);
  for (const Case& c : cases) {
    const Entry& entry = bib.library.entries[c.entry];
    const std::string value = entry.field(c.field)->value;
    const auto span = source.field_value_span(entry, c.field, value);
    EXPECT_EQ(text_at(bib, span), c.expected) << entry.key;
    EXPECT_EQ(span, field_value_span(bib.chars, entry, c.field, value)) << entry.key;
    EXPECT_EQ(source.entry_span(entry), entry_source_span(bib.chars, entry)) << entry.key;
    if (span) {
      const CharSpan own = source.entry_span(entry);
      EXPECT_GE(span->start, own.start);
      EXPECT_LE(span->end, own.end);
    }
  }
}

TEST(BibSource, FirstMatchingOccurrenceWins) {
  const Located bib = parse_bib("@book{k, note = {x}, note = {Wiley}, publisher = {Wiley}}\n");
  const BibSource source(bib.chars);
  const Entry& entry = bib.library.entries[0];
  const auto span = source.field_value_span(entry, "publisher", "Wiley");
  ASSERT_TRUE(span);
  EXPECT_EQ(span->start, bib.chars.find(U"publisher") + 13);
  EXPECT_EQ(source.field_value_span(entry, "note", "Wiley"),
            field_value_span(bib.chars, entry, "note", "Wiley"));
  EXPECT_FALSE(source.field_value_span(entry, "publisher", "Springer"));
}

// Hostile libraries: many entries, many entries on one long line, and a value
// that nests the field name a hundred thousand times. Every lookup runs to the
// end; the hostile benchmark times the same libraries.
TEST(BibSource, HostileLibraries) {
  auto found_in = [](const std::string& text, const char* field, const char* value) {
    const Located bib = parse_bib(text);
    const BibSource source(bib.chars);
    std::size_t found = 0;
    for (const Entry& entry : bib.library.entries)
      if (source.field_value_span(entry, field, value)) ++found;
    return found;
  };
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "@book{k" + std::to_string(i) + ",\n  publisher = {Wiley},\n  year = 2001}\n";
  EXPECT_EQ(found_in(many, "publisher", "Wiley"), 20000u);

  std::string one_line;
  for (int i = 0; i < 20000; ++i)
    one_line += "@book{k" + std::to_string(i) + ", publisher = {P" + std::to_string(i) + "}} ";
  (void)found_in(one_line, "publisher", "P19999");

  std::string nested = "@misc{n, note = {";
  for (int i = 0; i < 100000; ++i)
    nested += "note = {";
  nested += "x" + std::string(100001, '}') + "}\n";
  EXPECT_EQ(found_in(nested, "note", "x"), 1u);
}

}  // namespace
}  // namespace kvt
