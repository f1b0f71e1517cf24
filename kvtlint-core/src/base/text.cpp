/*
 * UTF-8 helpers: decoding and validation, conversion between byte and character offsets,
 * whitespace trimming, case tests and mapping, and fixed-width decoded copies of a text.
 * decode_utf8_at is the shared decoder: a malformed byte gives U+FFFD with a one-byte step, which
 * first_invalid_utf8 and character_range use to tell it from a real U+FFFD. ascii_run_end skips
 * ASCII eight bytes at a time and fronts most scans. The widest character found by character_range
 * lets DecodedChars store a text in 1-, 2- or 4-byte elements viewed through CharView. Case tests
 * beyond ASCII match Unicode property patterns, while case mapping uses the C library's C.UTF-8
 * locale.
 */
#include "base/text.hpp"

#include <cstdint>
#include <cstring>

#include <locale.h>
#include <wctype.h>

#include "base/regex.hpp"

namespace kvt {

namespace {

// Returned for every byte that does not start a well-formed sequence.
constexpr char32_t kReplacement = 0xFFFD;

inline unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// True when byte i exists and has the form 10xxxxxx; false past the end, so a truncated sequence
// is caught.
inline bool is_continuation(std::string_view text, std::size_t i) {
  return i < text.size() && (byte_at(text, i) & 0xC0) == 0x80;
}

}  // namespace

// Decodes one character at i, which must be below text.size(), and moves i past it. A malformed
// sequence yields U+FFFD and moves i by exactly one byte, so its later bytes are decoded again on
// their own: a lone E2 82 at the end gives two U+FFFD. A real U+FFFD moves i by three, which is
// how callers tell the two apart.
char32_t decode_utf8_at(std::string_view text, std::size_t& i) {
  const unsigned char b0 = byte_at(text, i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t need = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (!is_continuation(text, i + k)) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (byte_at(text, i + k) & 0x3F);
  }
  // Overlong forms, values past U+10FFFF and surrogates are rejected: C0 80 falls below min 0x80,
  // giving U+FFFD for C0 and another for the stray 80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += need + 1;
  return c;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.resize(text.size());  // an upper bound; one store per character below
  char32_t* dst = out.data();
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII runs are widened as they are, the rest decoded one character each.
    const std::size_t ascii_end = ascii_run_end(text, i);
    for (; i < ascii_end; ++i)
      *dst++ = byte_at(text, i);
    // At most one non-ASCII character per pass; the next pass resumes scanning for ASCII.
    if (i < text.size()) *dst++ = decode_utf8_at(text, i);
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

// The length follows the value: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
// four. Nothing is checked, so the caller passes a Unicode scalar value. Example: U+00E9 gives C3
// A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t CharView::find(char32_t c, std::size_t from) const {
  // A character above widest() is reported absent without scanning.
  if (from >= size_ || c > widest()) return npos;
  // width_ is the element size in bytes, 1, 2 or 4; each branch searches with the string type of
  // that width.
  if (width_ == 1) {
    const auto* bytes = static_cast<const char*>(data_);
    const void* hit = std::memchr(bytes + from, static_cast<int>(c), size_ - from);
    return hit == nullptr ? npos : static_cast<const char*>(hit) - bytes;
  }
  if (width_ == 2)
    return std::u16string_view(static_cast<const char16_t*>(data_), size_)
        .find(static_cast<char16_t>(c), from);
  return std::u32string_view(static_cast<const char32_t*>(data_), size_).find(c, from);
}

std::size_t CharView::find(std::u32string_view needle, std::size_t from) const {
  if (width_ == 4)
    return std::u32string_view(static_cast<const char32_t*>(data_), size_).find(needle, from);
  if (width_ == 2) {
    std::u16string units;
    units.reserve(needle.size());
    for (const char32_t c : needle) {
      if (c > 0xFFFF) return npos;  // a text of this form holds no such character
      units.push_back(static_cast<char16_t>(c));
    }
    return std::u16string_view(static_cast<const char16_t*>(data_), size_).find(units, from);
  }
  std::string bytes;
  bytes.reserve(needle.size());
  for (const char32_t c : needle) {
    // The byte form needs each needle character to fit one element; any wider one means no match.
    if (c > widest()) return npos;
    bytes.push_back(static_cast<char>(c));
  }
  return std::string_view(static_cast<const char*>(data_), size_).find(bytes, from);
}

bool operator==(CharView a, std::u32string_view b) {
  // Lengths in characters are compared first, then each element read through operator[].
  if (a.size_ != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Scans only the non-ASCII characters, recording the largest code point and whether any byte was
// malformed. A malformed byte also raises widest to at least 0xFFFD, so DecodedChars then picks
// elements wide enough for the replacement.
CharacterRange character_range(std::string_view text) {
  CharacterRange range;
  std::size_t i = 0;
  while ((i = ascii_run_end(text, i)) < text.size()) {
    const std::size_t before = i;
    const char32_t c = decode_utf8_at(text, i);
    if (c == 0xFFFD && i == before + 1) range.invalid = true;
    if (c > range.widest) range.widest = c;
  }
  return range;
}

namespace {

// decode_utf8 with a fast path for ASCII runs, into characters of type
// `Char`, which must hold every character of `text`.
template <typename Char>
std::basic_string<Char> decode_as(std::string_view text) {
  // Decoded through a small buffer and appended: sizing the result up front
  // would clear it only to write it again.
  constexpr std::size_t kChunk = 4096;
  // 4096 elements on the stack; with char32_t that is 16 KiB per call.
  Char buffer[kChunk];
  std::basic_string<Char> out;
  out.reserve(text.size());  // an upper bound
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t filled = 0;
  while (i < n) {
    // Flushed only when full, so each append but the last copies a whole chunk.
    if (filled == kChunk) {
      out.append(buffer, filled);
      filled = 0;
    }
    // The run is read only as far as the buffer has room.
    const std::size_t room_end = n < i + (kChunk - filled) ? n : i + (kChunk - filled);
    const std::size_t ascii_end = ascii_run_end(text.substr(0, room_end), i);
    for (; i < ascii_end; ++i)
      buffer[filled++] = bytes[i];
    // Only a non-ASCII byte with room left in the buffer reaches the decoder; otherwise the loop
    // goes round to flush or rescan.
    if (i == n || filled == kChunk || bytes[i] < 0x80) continue;
    // The cast keeps the value only when Char can hold it, which the caller guarantees through
    // widest.
    buffer[filled++] = static_cast<Char>(decode_utf8_at(text, i));
  }
  out.append(buffer, filled);
  return out;
}

// Decodes `text` into `storage` as `Char`s and views them. A short string
// lives inside the object and would move with it, so it is given room on the
// heap, which a move hands over.
template <typename Char, typename Storage>
CharView decode_into(std::string_view text, Storage& storage) {
  // emplace replaces whatever storage held before, and the view is taken from this stored string,
  // never from a temporary.
  auto& chars = storage.template emplace<std::basic_string<Char>>(decode_as<Char>(text));
  if (chars.capacity() < sizeof(chars)) chars.reserve(sizeof(chars));
  if constexpr (sizeof(Char) == 1) {
    // One-byte elements are Latin-1 code units, one per character, not UTF-8.
    return CharView::latin1(chars);
  } else {
    return CharView(std::basic_string_view<Char>(chars));
  }
}

}  // namespace

// widest must be at least every character of text, as character_range reports it. Examples: "café"
// (widest U+00E9) is held in bytes, one em dash U+2014 puts the whole text in 16-bit elements, and
// a character beyond U+FFFF in 32-bit ones.
DecodedChars::DecodedChars(std::string_view text, char32_t widest) {
  if (widest <= 0xFF) {
    view_ = decode_into<char>(text, storage_);
  } else if (widest <= 0xFFFF) {
    view_ = decode_into<char16_t>(text, storage_);
  } else {
    view_ = decode_into<char32_t>(text, storage_);
  }
}

std::string encode_utf8(CharView chars) {
  // When ascii_bytes() gives a pointer, the view's elements are copied byte for byte with no
  // encoding.
  if (const char* bytes = chars.ascii_bytes()) return std::string(bytes, chars.size());
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    if (c < 0x80) {  // ASCII fast path
      out.push_back(static_cast<char>(c));
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

// Index of the first byte at or after from with its high bit set, or text.size(). Eight bytes are
// tested at once through memcpy, which reads them without any alignment need, and the rest one by
// one. Example: eight ASCII letters then "é" gives 8.
std::size_t ascii_run_end(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = from;
  while (i + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) != 0) break;
    i += 8;
  }
  while (i < text.size() && byte_at(text, i) < 0x80)
    ++i;
  return i;
}

// Byte offset of the first malformed sequence, or npos. Only a one-byte step with U+FFFD counts,
// so a U+FFFD written in the text is valid.
std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while ((i = ascii_run_end(text, i)) < text.size()) {
    const std::size_t before = i;
    if (decode_utf8_at(text, i) == kReplacement && i == before + 1) return before;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text) {
  return first_invalid_utf8(text) == std::string_view::npos;
}

// Valid text is copied unchanged; otherwise each malformed byte becomes the three-byte U+FFFD, so
// the result may outgrow the reserve.
std::string sanitize_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size())
    append_utf8(out, decode_utf8_at(text, i));
  return out;
}

// Counts the bytes that are not continuation bytes; on valid UTF-8 that is the character count,
// e.g. 1 for the two bytes of "é".
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char b : text)
    n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return n;
}

// Steps over index characters from the start; an index at or past the end gives text.size().
// Example: "aéb" with index 2 gives 3.
std::size_t byte_offset_of_char(std::string_view text, std::size_t index) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size() && seen < index) {
    ++i;
    while (i < text.size() && !is_char_boundary(text, i))
      ++i;
    ++seen;
  }
  return i;
}

// Moves back to the start of the character holding byte i; offsets at or past the end give
// text.size().
std::size_t floor_char_boundary(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  while (i > 0 && !is_char_boundary(text, i))
    --i;
  return i;
}

// Moves forward to the next character start; offsets at or past the end give text.size().
std::size_t ceil_char_boundary(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  while (i < text.size() && !is_char_boundary(text, i))
    ++i;
  return i;
}

// Exactly Unicode's White_Space characters: tab through carriage return, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_whitespace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Adds the four separators U+001C to U+001F to the Unicode set.
bool is_py_whitespace(char32_t c) {
  return (c >= 0x1C && c <= 0x1F) || is_unicode_whitespace(c);
}

namespace {

template <typename Pred>
std::string_view trim_start_if(std::string_view text, Pred is_space) {
  // Drops leading characters while is_space accepts them; a malformed byte decodes as U+FFFD,
  // which neither predicate here accepts, so trimming stops there.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_space(decode_utf8_at(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

template <typename Pred>
std::string_view trim_end_if(std::string_view text, Pred is_space) {
  // From the end: steps back to the start of the last character, decodes it, and cuts it off while
  // it is a space.
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && !is_char_boundary(text, start))
      --start;
    std::size_t probe = start;
    if (!is_space(decode_utf8_at(text, probe))) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace

std::string_view trim_start_unicode_ws(std::string_view text) {
  return trim_start_if(text, is_unicode_whitespace);
}
std::string_view trim_end_unicode_ws(std::string_view text) {
  return trim_end_if(text, is_unicode_whitespace);
}
std::string_view trim_unicode_ws(std::string_view text) {
  return trim_end_unicode_ws(trim_start_unicode_ws(text));
}
std::string_view trim_py_ws(std::string_view text) {
  return trim_end_if(trim_start_if(text, is_py_whitespace), is_py_whitespace);
}

bool is_blank_unicode(std::string_view text) {
  // True for the empty text and for text of Unicode whitespace only.
  return trim_start_unicode_ws(text).empty();
}

// Only A to Z change; every byte of a non-ASCII character is kept.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Equal lengths and the same bytes after folding A to Z; non-ASCII bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {
// One letter or number code point, anchored at both ends so the whole one-character subject must
// match.
const LazyRegex ALNUM_RE{R"(^[\p{L}\p{N}]\z)"};
}  // namespace

// ASCII is decided inline; any other character is encoded alone and matched against ALNUM_RE.
bool is_unicode_alnum(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  std::string one;
  append_utf8(one, c);
  return ALNUM_RE->is_match(one);
}

namespace {

// Encodes c alone and tests it against a one-character property pattern.
bool matches_class(const LazyRegex& cls, char32_t c) {
  std::string one;
  append_utf8(one, c);
  return cls->is_match(one);
}

// The C library's case tables of its built-in UTF-8 locale, opened once. When
// the locale is missing, only ASCII letters change case.
locale_t utf8_ctype() {
  // newlocale returns (locale_t)0 when C.UTF-8 is unavailable; the static is initialised once,
  // thread-safely, and never freed.
  static const locale_t kLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return kLocale;
}

}  // namespace

bool is_unicode_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  // A function-local LazyRegex is constructed, and so enters instances(), only at the first call
  // with a non-ASCII character.
  static const LazyRegex kLower{R"(^\p{Lowercase}\z)"};
  return matches_class(kLower, c);
}

bool is_unicode_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  static const LazyRegex kUpper{R"(^\p{Uppercase}\z)"};
  return matches_class(kUpper, c);
}

bool is_unicode_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  static const LazyRegex kAlpha{R"(^\p{Alphabetic}\z)"};
  return matches_class(kAlpha, c);
}

// towlower_l maps one character to one character, so a lowering that needs several characters is
// out of reach here; values above U+10FFFF and a missing locale return c unchanged.
char32_t unicode_to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  const locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(0) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

char32_t unicode_to_upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  const locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(0) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byte_at(text, i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b));
      ++i;
      continue;
    }
    // Malformed bytes decode as U+FFFD and come out as its three bytes.
    const char32_t c = decode_utf8_at(text, i);
    // U+0130 lowers to two characters, i and U+0307, which the one-to-one mapping cannot give; the
    // result is one byte longer than the input character.
    if (c == 0x130) {
      out += "i\xCC\x87";  // i + U+0307 COMBINING DOT ABOVE
    } else {
      append_utf8(out, unicode_to_lower(c));
    }
  }
  return out;
}

// On valid UTF-8, true exactly when unicode_lower would return the text unchanged: no ASCII
// capital, no U+0130 and no character that unicode_to_lower changes.
bool is_unicode_lower_cased(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = byte_at(text, i);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') return false;
      ++i;
      continue;
    }
    const char32_t c = decode_utf8_at(text, i);
    if (c == 0x130 || unicode_to_lower(c) != c) return false;
  }
  return true;
}

// Appends one space per character and keeps each newline, so character counts and line numbers
// stay as in text while byte offsets do not: "é\n" gives " \n".
void append_blanked(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      out.push_back('\n');
    } else if (is_char_boundary(text, i)) {
      out.push_back(' ');
    }
  }
}

// The single characters Python's str.splitlines breaks on; a CR LF pair is two characters here.
bool is_python_line_break(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case U'\x1c':
    case U'\x1d':
    case U'\x1e':
    case U'\x85':
    case U'\u2028':
    case U'\u2029':
      return true;
    default:
      return false;
  }
}

}  // namespace kvt
