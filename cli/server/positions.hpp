// The one place where positions change units. The engine counts characters
// (Unicode scalar values) from the start of a file's text after its
// byte-order mark, with 1-based lines split at line feeds; an editor counts
// UTF-8 bytes, UTF-16 units or UTF-32 units from the start of lines split at
// LF, CR LF and lone CR. Both are mapped through byte offsets into the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::server {

enum class Encoding : std::uint8_t { Utf8, Utf16, Utf32 };

std::string_view encoding_name(Encoding encoding);
std::optional<Encoding> parse_encoding(std::string_view name);

struct Position {
  std::uint32_t line = 0;       // zero-based, editor lines
  std::uint32_t character = 0;  // code units of the encoding
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

// An index over one text; keeps a view of it, so the text must outlive it.
// Building it reads the text once; every conversion is a binary search and a
// walk of at most a few dozen characters, so long lines cost nothing more.
class PositionIndex {
 public:
  PositionIndex(std::string_view text, Encoding encoding);

  std::string_view text() const { return text_; }
  Encoding encoding() const { return encoding_; }

  // Byte offset of an editor position; a character past the line's end means
  // the line's end, a line past the last means the end of the text, and a
  // position inside a character's units means that character's start.
  std::size_t offset_of(Position position) const;
  Position position_of(std::size_t offset) const;

  // Byte offset of the engine's character offset; nullopt past the end.
  std::optional<std::size_t> offset_of_char(std::uint64_t chars) const;
  // Byte offset of the engine's (1-based line, 1-based column); the column
  // is clamped to the line's end, nullopt for a line the text lacks.
  std::optional<std::size_t> offset_of_line_column(std::uint32_t line, std::uint32_t column) const;
  // Bytes [start, end) of the engine's 1-based line, without its line end.
  std::optional<std::pair<std::size_t, std::size_t>> engine_line(std::uint32_t line) const;

 private:
  struct Checkpoint {
    std::size_t byte = 0;     // offset of every kStride-th character from the text's start
    std::uint64_t units = 0;  // code units of the encoding before it
  };
  static constexpr std::uint64_t kStride = 32;

  std::uint64_t units_at(std::size_t offset) const;
  std::size_t offset_at_units(std::uint64_t units, std::size_t limit) const;
  std::size_t line_content_end(std::size_t line) const;
  std::size_t offset_of_char_index(std::uint64_t index) const;
  std::uint64_t char_count_ = 0;

  std::string_view text_;
  Encoding encoding_;
  std::size_t bom_ = 0;                    // bytes of the byte-order mark
  std::vector<Checkpoint> checkpoints_;    // characters counted from byte 0
  std::vector<std::size_t> editor_lines_;  // byte offset of each editor line
  struct EngineLine {
    std::size_t byte = 0;
    std::uint64_t char_index = 0;  // characters before it, from byte 0
  };
  std::vector<EngineLine> engine_lines_;
};

}  // namespace kvt::server
