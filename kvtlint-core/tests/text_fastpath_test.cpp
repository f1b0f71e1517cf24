// The ASCII fast paths of decode_utf8 / encode_utf8 / first_invalid_utf8
// agree with the character-by-character definitions on any bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace kvt {
namespace {

std::u32string slow_decode(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size())
    out.push_back(decode_utf8_at(text, i));
  return out;
}

TEST(TextFastPath, DecodeMatchesCharacterByCharacter) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> ascii(0, 127);
  std::uniform_int_distribution<int> len(0, 64);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = len(rng);
    for (int i = 0; i < n; ++i)
      text.push_back(static_cast<char>(round % 2 ? byte(rng) : (i % 7 ? ascii(rng) : byte(rng))));
    const std::u32string fast = decode_utf8(text);
    ASSERT_EQ(fast, slow_decode(text));
    std::string slow_encoded;
    for (char32_t c : fast)
      append_utf8(slow_encoded, c);
    ASSERT_EQ(encode_utf8(fast), slow_encoded);
    // The first invalid byte: where decoding first gives U+FFFD for one byte.
    std::size_t expected = std::string::npos;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t before = i;
      if (decode_utf8_at(text, i) == 0xFFFD && i == before + 1) {
        expected = before;
        break;
      }
    }
    ASSERT_EQ(first_invalid_utf8(text), expected);
    ASSERT_EQ(is_valid_utf8(text), expected == std::string::npos);
  }
  EXPECT_EQ(decode_utf8("a\xC3\xA9\xF0\x9F\x98\x80\x80"), U"a\u00e9\U0001F600\uFFFD");
  EXPECT_EQ(encode_utf8(U"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_utf8(""), U"");
  // Around the eight-byte steps of the ASCII skip.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(24, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(first_invalid_utf8(text), at);
  }
  EXPECT_EQ(first_invalid_utf8(std::string(17, 'a') + "\xEF\xBF\xBD"), std::string::npos);
}

// An ASCII text read from its bytes answers exactly as its decoded characters do.
TEST(CharView, AsciiBytesAndDecodedCharactersAgree) {
  const std::string text = "ab\\end{x}\nc}";
  const std::u32string decoded = decode_utf8(text);
  const CharView narrow = CharView::ascii(text);
  const CharView wide = decoded;
  ASSERT_NE(narrow.ascii_bytes(), nullptr);
  ASSERT_EQ(wide.ascii_bytes(), nullptr);
  for (const CharView view : {narrow, wide}) {
    SCOPED_TRACE(view.ascii_bytes() != nullptr ? "narrow" : "wide");
    EXPECT_EQ(view.size(), text.size());
    EXPECT_EQ(std::u32string(view.begin(), view.end()), decoded);
    // Iterators outlive the temporary slice they came from.
    EXPECT_EQ(std::u32string(view.substr(3, 3).begin(), view.substr(3, 3).end()), U"end");
    EXPECT_EQ(view.find(U'}'), 8u);
    EXPECT_EQ(view.find(U'}', 9), 11u);
    EXPECT_EQ(view.find(U'}', 12), CharView::npos);
    EXPECT_EQ(view.find(U'\u00e9'), CharView::npos);
    EXPECT_EQ(view.find(U"\\end{x}", 1), 2u);
    EXPECT_EQ(view.find(U"\u00e9nd"), CharView::npos);
    // Slices are clamped, never thrown from.
    EXPECT_EQ(view.substr(2, 4), U"\\end");
    EXPECT_EQ(view.substr(10), U"c}");
    EXPECT_TRUE(view.substr(40, 2).empty());
    EXPECT_TRUE(view.starts_with(U"ab\\"));
    EXPECT_FALSE(view.substr(9).starts_with(U"\nc}x"));
    EXPECT_EQ(encode_utf8(view.substr(3, 3)), "end");
    CharView trimmed = view;
    trimmed.remove_prefix(10);
    trimmed.remove_suffix(5);
    EXPECT_TRUE(trimmed.empty());
  }
}

// Accented, typographic and astral texts, each read from one-, two- and
// four-byte characters where those hold it, answer alike.
TEST(CharView, EveryFormAnswersAsTheDecodedCharacters) {
  struct Case {
    std::string text;
    char32_t widest;
  };
  for (const Case& c : {Case{"caf\u00e9 }\u00ffx}", 0xFF}, Case{"it\u2019s }\u00e9x}", 0xFFFF},
                        Case{"ab\U0001F600c }\u2019x}", 0x10FFFF}}) {
    SCOPED_TRACE(c.text);
    const std::u32string decoded = decode_utf8(c.text);
    std::string latin1;
    std::u16string half;
    for (const char32_t ch : decoded) {
      if (ch <= 0xFF) latin1.push_back(static_cast<char>(ch));
      if (ch <= 0xFFFF) half.push_back(static_cast<char16_t>(ch));
    }
    std::vector<CharView> views{CharView(decoded)};
    if (c.widest <= 0xFFFF) views.emplace_back(std::u16string_view(half));
    if (c.widest <= 0xFF) views.push_back(CharView::latin1(latin1));
    for (const CharView view : views) {
      EXPECT_EQ(view.ascii_bytes(), nullptr);
      EXPECT_EQ(std::u32string(view.begin(), view.end()), decoded);
      EXPECT_EQ(view.find(U'}'), 5u);
      EXPECT_EQ(view.find(U'}', 6), 8u);
      EXPECT_EQ(view.find(decoded[6]), 6u);
      EXPECT_EQ(view.find(U"x}"), 7u);
      EXPECT_EQ(view.find(decoded.substr(6, 2), 1), 6u);
      // Characters beyond what a form holds are not found, never truncated
      // into one it does hold (U+0178 would read as 'x' in one byte, U+10078
      // in two).
      EXPECT_EQ(view.find(U'\u0178'), CharView::npos);
      EXPECT_EQ(view.find(U'\U00010078'), CharView::npos);
      EXPECT_EQ(view.find(U"\u0178}"), CharView::npos);
      EXPECT_EQ(view.find(U"\U00010078}"), CharView::npos);
      EXPECT_EQ(view.substr(5, 3), decoded.substr(5, 3));
      EXPECT_TRUE(view.substr(4).starts_with(U" }"));
      EXPECT_EQ(encode_utf8(view), c.text);
      EXPECT_EQ(encode_utf8(view.substr(6, 1)), encode_utf8(decoded.substr(6, 1)));
    }
  }
}

// Owned characters in each form, short texts included, read the same after
// the owner moves (the view points into storage that a move hands over).
TEST(DecodedChars, EachFormSurvivesAMove) {
  for (const std::string& text :
       {std::string(), std::string("ab"), std::string("plain ascii"), std::string("caf\u00e9"),
        std::string("it\u2019s"), std::string("\U0001F600!"),
        std::string(5000, 'x') + "\u00e9\u2019\U0001D538"}) {
    SCOPED_TRACE(text);
    const CharacterRange range = character_range(text);
    EXPECT_FALSE(range.invalid);
    std::vector<DecodedChars> owners;
    owners.emplace_back(text, range.widest);
    owners.emplace_back();  // the vector grows, moving the first owner
    owners.emplace_back();
    const DecodedChars moved = std::move(owners.front());
    EXPECT_EQ(moved.view(), decode_utf8(text));
    EXPECT_EQ(moved.view().ascii_bytes(), nullptr);  // owned, never the caller's bytes
  }
  const std::string invalid = std::string("a") + '\xFF' + "b";
  EXPECT_EQ(character_range(invalid).widest, U'\uFFFD');
  EXPECT_TRUE(character_range(invalid).invalid);
  EXPECT_EQ(character_range("caf\u00e9 \u2019").widest, U'\u2019');
}

}  // namespace
}  // namespace kvt
