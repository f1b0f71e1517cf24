/*
 * Maps between byte offsets of one text and both kinds of position, using tables built in one
 * pass. The constructor records three things: a checkpoint at every kStride-th character with the
 * code units before it, the start of each editor line, and the start of each engine line with the
 * characters before it. A conversion binary-searches for the nearest earlier checkpoint or line
 * start and decodes forward from there. An editor column is the difference of two unit counts; an
 * engine column is a character index counted from the line's start.
 */
#include "server/positions.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace kvt::server {

namespace {

// Returns the units one character takes: its UTF-8 bytes, two UTF-16 units (a surrogate pair) for
// a character above U+FFFF, and otherwise one. For example, U+1F600 takes 4, 2 or 1.
std::uint64_t units_of(char32_t c, std::size_t bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return bytes;
    case Encoding::Utf16:
      return c >= 0x10000 ? 2 : 1;
    case Encoding::Utf32:
      return 1;
  }
  return 1;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "utf-8";
    case Encoding::Utf16:
      return "utf-16";
    case Encoding::Utf32:
      return "utf-32";
  }
  return "utf-16";
}

// Names match exactly as the protocol spells them, so any other spelling, such as `UTF-8`, yields
// nullopt.
std::optional<Encoding> parse_encoding(std::string_view name) {
  if (name == "utf-8") return Encoding::Utf8;
  if (name == "utf-16") return Encoding::Utf16;
  if (name == "utf-32") return Encoding::Utf32;
  return std::nullopt;
}

PositionIndex::PositionIndex(std::string_view text, Encoding encoding)
    : text_(text), encoding_(encoding) {
  bom_ = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  editor_lines_.push_back(0);
  std::size_t offset = 0;
  std::uint64_t units = 0;
  std::uint64_t chars = 0;
  while (true) {
    // This is tested before the end test, so a text of exactly 64 characters also gets a
    // checkpoint at its end, which `offset_of_char_index(64)` reads.
    if (chars % kStride == 0) checkpoints_.push_back({offset, units});
    if (offset == bom_) engine_lines_.push_back({offset, chars});
    if (offset >= text.size()) break;
    const std::size_t start = offset;
    // Most manuscripts are mostly ASCII: one byte, one character, one unit.
    const char32_t c = static_cast<unsigned char>(text[offset]) < 0x80
                           ? static_cast<char32_t>(text[offset++])
                           : decode_utf8_at(text, offset);
    units += units_of(c, offset - start, encoding);
    ++chars;
    // An LF starts a new line for both counts. In CR LF the CR branch is skipped because an LF
    // follows, so the pair ends one line. A lone CR ends only an editor line: `a\rb\nc` has editor
    // lines at bytes 0, 2 and 4 but engine lines at 0 and 4.
    if (c == U'\n') {
      editor_lines_.push_back(offset);
      engine_lines_.push_back({offset, chars});
    } else if (c == U'\r' && (offset >= text.size() || text[offset] != '\n')) {
      editor_lines_.push_back(offset);
    }
  }
  char_count_ = chars;
}

std::size_t PositionIndex::offset_of_char_index(std::uint64_t index) const {
  index = std::min(index, char_count_);
  // Starts at the nearest checkpoint at or before the character, then decodes at most kStride - 1
  // characters. For example, index 70 starts at checkpoint 2 (character 64) and decodes 6.
  const Checkpoint& checkpoint = checkpoints_[index / kStride];
  std::size_t offset = checkpoint.byte;
  for (std::uint64_t i = index / kStride * kStride; i < index && offset < text_.size(); ++i)
    decode_utf8_at(text_, offset);
  return offset;
}

std::uint64_t PositionIndex::units_at(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  // Finds the last checkpoint at or before `offset`. The first checkpoint is at byte 0, so `after
  // - 1` always exists.
  const auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                       [](std::size_t value, const Checkpoint& c) { return value < c.byte; });
  const Checkpoint& checkpoint = *(after - 1);
  std::size_t at = checkpoint.byte;
  std::uint64_t units = checkpoint.units;
  while (at < offset) {
    std::size_t next = at;
    const char32_t c = decode_utf8_at(text_, next);
    if (next > offset) break;  // inside a character: count up to its start
    units += units_of(c, next - at, encoding_);
    at = next;
  }
  return units;
}

std::size_t PositionIndex::offset_at_units(std::uint64_t units, std::size_t limit) const {
  const auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), units,
                       [](std::uint64_t value, const Checkpoint& c) { return value < c.units; });
  // Finds the last checkpoint whose units do not exceed the target. The walk then stops before any
  // character that would overshoot, so a UTF-16 column inside a surrogate pair lands on the pair's
  // start.
  const Checkpoint& checkpoint = *(after - 1);
  std::size_t at = checkpoint.byte;
  std::uint64_t counted = checkpoint.units;
  while (at < limit) {
    std::size_t next = at;
    const char32_t c = decode_utf8_at(text_, next);
    const std::uint64_t more = units_of(c, next - at, encoding_);
    if (counted + more > units) break;
    counted += more;
    at = next;
  }
  // For a column past the line's end, the checkpoint can lie beyond `limit`. The walk is then
  // skipped and the clamp returns the line's end.
  return std::min(at, limit);
}

std::size_t PositionIndex::line_content_end(std::size_t line) const {
  if (line + 1 >= editor_lines_.size()) return text_.size();
  std::size_t end = editor_lines_[line + 1];
  // Strips the LF, then a CR before it. For example, a line `ab\r\n` at byte 0 with the next line
  // at byte 4 ends at 2.
  if (end > 0 && text_[end - 1] == '\n') --end;
  if (end > editor_lines_[line] && text_[end - 1] == '\r') --end;
  return end;
}

std::size_t PositionIndex::offset_of(Position position) const {
  if (position.line >= editor_lines_.size()) return text_.size();
  const std::size_t start = editor_lines_[position.line];
  return offset_at_units(units_at(start) + position.character, line_content_end(position.line));
}

Position PositionIndex::position_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(editor_lines_.begin(), editor_lines_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(after - editor_lines_.begin()) - 1;
  // The line is the last line start at or before the offset. An offset inside a character counts
  // units only up to that character's start.
  return {static_cast<std::uint32_t>(line),
          static_cast<std::uint32_t>(units_at(offset) - units_at(editor_lines_[line]))};
}

std::optional<std::size_t> PositionIndex::offset_of_char(std::uint64_t chars) const {
  // The engine counts from after the byte-order mark, which is one character here. With a mark,
  // engine character 0 is character index 1, at byte 3.
  const std::uint64_t index = chars + (bom_ ? 1 : 0);
  if (index > char_count_) return std::nullopt;
  return offset_of_char_index(index);
}

std::optional<std::pair<std::size_t, std::size_t>> PositionIndex::engine_line(
    std::uint32_t line) const {
  if (line == 0 || line > engine_lines_.size()) return std::nullopt;
  const std::size_t start = engine_lines_[line - 1].byte;
  // A following line starts just after its LF, so `byte - 1` is that LF. The last line runs to the
  // text's end, so a text ending in LF has an empty last line.
  std::size_t end = line < engine_lines_.size() ? engine_lines_[line].byte - 1 : text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  return std::pair{start, end};
}

std::optional<std::size_t> PositionIndex::offset_of_line_column(std::uint32_t line,
                                                                std::uint32_t column) const {
  const auto bounds = engine_line(line);
  if (!bounds) return std::nullopt;
  const EngineLine& start = engine_lines_[line - 1];
  // Columns count characters from 1, and 0 is taken as 1. For example, column 4 of a line starting
  // at character 10 is character 13, which is then clamped to the line's end without its line end.
  const std::size_t offset = offset_of_char_index(start.char_index + (column > 0 ? column - 1 : 0));
  return std::min(offset, bounds->second);
}

}  // namespace kvt::server
