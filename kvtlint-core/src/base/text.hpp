// UTF-8 / UTF-32 conversion and the character classes the system shares.
//
// Sources are held as UTF-8 (`std::string`, for pattern searches) and read by
// character position through a `CharView`: an ASCII text (most manuscripts)
// straight from its bytes, any other from its decoded characters. Every conversion between byte
// offsets and character positions goes through this unit. Decoding never fails: a byte that does
// not start a valid sequence decodes to U+FFFD on its own, so character counts
// stay consistent for any input, and the system only ever sees valid UTF-8
// from its two front doors.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

namespace kvt {

// A text read by character position, without owning it, in the narrowest
// form that holds its characters: the bytes of an ASCII text itself (one
// character each), or decoded characters of one, two or four bytes (a text
// within U+00FF, within U+FFFF, or beyond). Most manuscripts are ASCII and
// need no copy; accented and typographic text needs one or two bytes a
// character instead of four. Slices are clamped to the text.
class CharView {
 public:
  static constexpr std::size_t npos = std::size_t(-1);

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char32_t;

    iterator() = default;
    // Holds the text itself, not the view: it stays good when a temporary
    // view it came from is gone.
    iterator(const CharView& view, std::size_t i) : data_(view.data_), width_(view.width_), i_(i) {}
    char32_t operator*() const { return read(data_, width_, i_); }
    char32_t operator[](difference_type k) const { return read(data_, width_, i_ + k); }
    iterator& operator++() { return ++i_, *this; }
    iterator operator++(int) {
      iterator before = *this;
      ++i_;
      return before;
    }
    iterator& operator--() { return --i_, *this; }
    iterator operator--(int) {
      iterator before = *this;
      --i_;
      return before;
    }
    iterator& operator+=(difference_type k) { return i_ += k, *this; }
    iterator& operator-=(difference_type k) { return i_ -= k, *this; }
    friend iterator operator+(iterator it, difference_type k) { return it += k; }
    friend iterator operator+(difference_type k, iterator it) { return it += k; }
    friend iterator operator-(iterator it, difference_type k) { return it -= k; }
    friend difference_type operator-(iterator a, iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(iterator a, iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(iterator a, iterator b) { return a.i_ <=> b.i_; }

   private:
    const void* data_ = nullptr;
    std::uint8_t width_ = 1;
    std::size_t i_ = 0;
  };

  constexpr CharView() = default;
  constexpr CharView(std::u32string_view wide)
      : data_(wide.data()), size_(wide.size()), width_(4), ascii_(false) {}
  CharView(const std::u32string& wide) : CharView(std::u32string_view(wide)) {}
  constexpr CharView(const char32_t* wide) : CharView(std::u32string_view(wide)) {}
  // Characters up to U+FFFF, one unit each (never surrogates).
  constexpr CharView(std::u16string_view half)
      : data_(half.data()), size_(half.size()), width_(2), ascii_(false) {}
  // `bytes` must be ASCII.
  static constexpr CharView ascii(std::string_view bytes) {
    CharView view;
    view.data_ = bytes.data();
    view.size_ = bytes.size();
    return view;
  }
  // Characters up to U+00FF, one byte each (ISO 8859-1, not UTF-8).
  static constexpr CharView latin1(std::string_view bytes) {
    CharView view = ascii(bytes);
    view.ascii_ = false;
    return view;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char32_t operator[](std::size_t i) const { return read(data_, width_, i); }
  char32_t front() const { return (*this)[0]; }
  char32_t back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return {*this, 0}; }
  iterator end() const { return {*this, size_}; }

  // The text's bytes when it is ASCII (each byte one character), else null.
  const char* ascii_bytes() const { return ascii_ ? static_cast<const char*>(data_) : nullptr; }

  // [pos, pos + n), clamped to the text.
  CharView substr(std::size_t pos, std::size_t n = npos) const {
    CharView view = *this;
    pos = pos < size_ ? pos : size_;
    view.size_ = n < size_ - pos ? n : size_ - pos;
    if (data_ != nullptr) view.data_ = static_cast<const char*>(data_) + pos * width_;
    return view;
  }
  void remove_prefix(std::size_t n) { *this = substr(n); }
  void remove_suffix(std::size_t n) { size_ -= n < size_ ? n : size_; }
  // The first `c` at or after `from`, or npos.
  std::size_t find(char32_t c, std::size_t from = 0) const;
  // The first occurrence of `needle` at or after `from`, or npos.
  std::size_t find(std::u32string_view needle, std::size_t from = 0) const;
  bool starts_with(std::u32string_view prefix) const {
    return prefix.size() <= size_ && substr(0, prefix.size()) == prefix;
  }

  friend bool operator==(CharView a, std::u32string_view b);

 private:
  static char32_t read(const void* data, std::uint8_t width, std::size_t i) {
    if (width == 1) return static_cast<const unsigned char*>(data)[i];
    if (width == 2) return static_cast<const char16_t*>(data)[i];
    return static_cast<const char32_t*>(data)[i];
  }
  // The largest character the form holds.
  char32_t widest() const {
    return width_ == 1 ? (ascii_ ? 0x7F : 0xFF) : width_ == 2 ? 0xFFFF : 0x10FFFF;
  }

  const void* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint8_t width_ = 1;  // bytes per character
  bool ascii_ = true;       // width 1 and the bytes are the UTF-8 text itself
};

// The widest character of a UTF-8 text (0 for an empty or ASCII text), and
// whether any byte is invalid (each such byte decodes to one U+FFFD).
struct CharacterRange {
  char32_t widest = 0;
  bool invalid = false;
};
CharacterRange character_range(std::string_view text);

// A text's characters, decoded and owned in the narrowest form that holds
// them: one byte each up to U+00FF (an ASCII text is copied as it is), two up
// to U+FFFF, four beyond. A move keeps the characters where they are, so
// views taken before it stay good.
class DecodedChars {
 public:
  DecodedChars() = default;
  // `widest` as character_range found it for `text`, which must be valid UTF-8.
  DecodedChars(std::string_view text, char32_t widest);
  // A copy's view would still point into the original.
  DecodedChars(const DecodedChars&) = delete;
  DecodedChars& operator=(const DecodedChars&) = delete;
  DecodedChars(DecodedChars&&) noexcept = default;
  DecodedChars& operator=(DecodedChars&&) noexcept = default;

  CharView view() const { return view_; }

 private:
  std::variant<std::monostate, std::string, std::u16string, std::u32string> storage_;
  CharView view_;
};

// Decodes one character starting at byte `i`; advances `i` past it.
char32_t decode_utf8_at(std::string_view text, std::size_t& i);
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(CharView chars);

// The end of the run of ASCII bytes that starts at `from`: the first byte at
// or after it that is not ASCII, or text.size(). Steps eight bytes at a time.
std::size_t ascii_run_end(std::string_view text, std::size_t from);

bool is_valid_utf8(std::string_view text);
// Byte offset of the first byte that does not begin a valid UTF-8 sequence,
// or npos when the whole text is valid. Skips ASCII eight bytes at a time.
std::size_t first_invalid_utf8(std::string_view text);
// Replaces every invalid byte by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// Number of characters in `text`.
std::size_t char_count(std::string_view text);
// Byte offset of character `index` (clamped to the end of `text`).
std::size_t byte_offset_of_char(std::string_view text, std::size_t index);
// True when byte `i` starts a character (or is the end of `text`).
inline bool is_char_boundary(std::string_view text, std::size_t i) {
  return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}
// Moves a byte offset back / forward to the nearest character boundary.
std::size_t floor_char_boundary(std::string_view text, std::size_t i);
std::size_t ceil_char_boundary(std::string_view text, std::size_t i);

// Unicode White_Space (the parser's and the terminal wrapper's notion).
bool is_unicode_whitespace(char32_t c);
// Python's str.isspace(): White_Space plus U+001C..U+001F.
bool is_py_whitespace(char32_t c);

std::string_view trim_unicode_ws(std::string_view text);
std::string_view trim_start_unicode_ws(std::string_view text);
std::string_view trim_end_unicode_ws(std::string_view text);
std::string_view trim_py_ws(std::string_view text);
bool is_blank_unicode(std::string_view text);

std::string ascii_lower(std::string_view text);

// A character at which Python's str.splitlines ends a line (R Markdown lines
// are cut that way).
bool is_python_line_break(char32_t c);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Unicode letters and digits (Python's str.isalnum for one character, close enough for
// the Markdown emphasis test).
bool is_unicode_alnum(char32_t c);

// Unicode letter properties of one character, as the patterns' \p{Lowercase},
// \p{Uppercase} and \p{Alphabetic} classes see them.
bool is_unicode_lower(char32_t c);
bool is_unicode_upper(char32_t c);
bool is_unicode_alpha(char32_t c);
// Simple case mapping of one character (the character itself when it has no
// other case): 'É' <-> 'é', 'Ω' <-> 'ω'.
char32_t unicode_to_lower(char32_t c);
char32_t unicode_to_upper(char32_t c);
// Full lower-casing of a text: every character mapped, and 'İ' (U+0130)
// becomes 'i' and a combining dot above, as Python's str.lower has it.
std::string unicode_lower(std::string_view text);
// unicode_lower(text) == text, without building the lower-cased copy.
bool is_unicode_lower_cased(std::string_view text);

// Appends `text` with every character turned into one space, except line feeds,
// which stay: the result has the same characters per line as `text`.
void append_blanked(std::string& out, std::string_view text);

}  // namespace kvt
