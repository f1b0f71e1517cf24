// The parser records each entry's source span in its one pass over the file;
// entry_source_span returns it. These tests hold the recorded spans to the
// rescanning definition: from the start of the entry's line to the next '@'
// that begins a line, or the end of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "intake/bib/parser.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {
namespace {

// The span found by scanning the text from its start for the entry's line.
CharSpan rescanned_span(std::u32string_view chars, std::uint32_t line) {
  const std::size_t n = chars.size();
  std::size_t start = 0;
  for (std::uint32_t skipped = 0; skipped < line; ++skipped) {
    while (start < n && chars[start] != U'\n')
      ++start;
    if (start == n) break;
    ++start;
  }
  if (start + 1 >= n) return {start, n};
  for (std::size_t p = start + 1; p < n; ++p)
    if (chars[p] == U'@' && chars[p - 1] == U'\n') return {start, p};
  return {start, n};
}

// Every entry the parser produced, duplicates included.
std::vector<const Entry*> all_entries(const Library& library) {
  std::vector<const Entry*> out;
  for (const Entry& e : library.entries)
    out.push_back(&e);
  for (const DuplicateBlockKey& d : library.duplicate_block_keys)
    out.push_back(&d.entry);
  for (const DuplicateFieldKey& d : library.duplicate_field_keys)
    out.push_back(&d.entry);
  return out;
}

// Checks every entry of `text`; returns how many were checked.
std::size_t expect_spans_match_rescan(const std::string& text) {
  const std::u32string chars = decode_utf8(text);
  const Library library = parse_bibtex(std::u32string_view(chars));
  const std::vector<const Entry*> entries = all_entries(library);
  for (const Entry* entry : entries) {
    EXPECT_TRUE(entry->source_span.has_value()) << text;
    EXPECT_EQ(entry_source_span(chars, *entry), rescanned_span(chars, entry->line))
        << "entry '" << entry->key << "' in:\n"
        << text;
  }
  return entries.size();
}

TEST(BibSourceSpan, RecordedSpansEqualTheRescannedOnes) {
  const char* cases[] = {
      // indented entries, the first one on line 0
      " @article{a, title = {T}}\n\t@book{b, title = {U}}\n   @misc{c,}",
      // an '@' inside a value: mid-line, and at the start of a line (which
      // ends the span inside the entry's own block)
      "@article{a, note = {mail me @ home}}\n@book{b,}\n",
      "@misc{a, note = {first\n@second line}}\n@book{b,}\n",
      // comments, @comment, @preamble and @string blocks between entries
      "% @article{fake,}\n@comment{ @book{c,} }\n@preamble{\"x\"}\n@string{s = {S}}\n"
      "@article{a, j = s}\n% trailing @ comment\n",
      // CR LF and lone CR line ends
      "@article{a, t = {x}}\r\n@book{b, t = {y}}\r\n\r\n@misc{c,}\r\n",
      "@article{a,}\r@book{b,}\r",
      // two entries on one line share the line's span
      "@article{a,} @book{b,}\n@misc{c,}",
      // repeated keys and repeated fields: the copies carry spans too
      "@article{k, t = {1}, t = {2}}\n@book{k,}\n@misc{K,}\n",
      // characters outside ASCII before and inside entries (positions count characters)
      "caf\xc3\xa9 \xe2\x80\x94 @ text\n@article{\xc3\xa9t\xc3\xa9, t = "
      "{\xf0\x9f\x99\x82}}\n@book{b,}",
      // the last block never closes: entries before it keep their spans
      "@article{a,}\n@book{b, note = {open\n",
      // the text ends right after a line-start '@'
      "@article{a,}\n@",
      // parenthesised blocks, blank lines, an entry on the last line without a line feed
      "\n\n@article(a, t = {x})\n\n\n@book{b,}",
  };
  for (const char* text : cases)
    EXPECT_GT(expect_spans_match_rescan(text), 0u) << text;
}

TEST(BibSourceSpan, RecordedSpansEqualTheRescannedOnesOnGeneratedText) {
  // Short texts over the characters that matter to blocks and line starts.
  constexpr char kAlphabet[] = {'@', '@', 'a',  'b',  '{',  '}', '(', ')',
                                ',', '=', '\n', '\n', '\r', ' ', '%', '"'};
  std::mt19937 random(20240607);
  std::uniform_int_distribution<std::size_t> length(0, 48);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
  std::size_t checked = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t size = length(random);
    for (std::size_t i = 0; i < size; ++i)
      text += kAlphabet[pick(random)];
    checked += expect_spans_match_rescan(text);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(checked, 100u);  // the generator does produce entries
}

TEST(BibSourceSpan, ClampsToAShorterTextAndRescansHandBuiltEntries) {
  const std::u32string chars = decode_utf8("@article{a, t = {x}}\n@book{b,}\n");
  const Library library = parse_bibtex(std::u32string_view(chars));
  ASSERT_EQ(library.entries.size(), 2u);
  const std::u32string_view shorter = std::u32string_view(chars).substr(0, 10);
  EXPECT_EQ(entry_source_span(shorter, library.entries[1]), (CharSpan{10, 10}));
  EXPECT_EQ(entry_source_span(shorter, library.entries[0]), (CharSpan{0, 10}));

  Entry by_hand;
  by_hand.line = 1;
  EXPECT_EQ(entry_source_span(chars, by_hand), (CharSpan{21, chars.size()}));
}

}  // namespace
}  // namespace kvt
