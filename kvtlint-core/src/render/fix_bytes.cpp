/*
 * Converts fix positions, counted in characters after any byte-order mark, into byte offsets of
 * the submitted file, and writes inserted text with that file's line ends. The constructor walks
 * each distinct path's text once and stores the byte offset of every 64th character. byte_at
 * starts from the nearest stored offset and decodes at most 63 more characters, so each end of a
 * fix_span costs only a short walk.
 */
#include "render/fix_bytes.hpp"

#include "base/text.hpp"

namespace kvt {

namespace {

constexpr std::uint64_t kStride = 64;

}  // namespace

bool uses_crlf(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // Only the first line feed decides: "a\r\nb\n" counts as CR LF, "a\nb\r\n" does not, and neither
  // does a text with no line feed or one whose first line feed is at index 0.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

std::string with_line_ends(std::string_view text, bool crlf) {
  if (!crlf) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A line feed already preceded by a carriage return is left alone, so "a\nb\r\n" becomes
    // "a\r\nb\r\n" with no doubled CR.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

SourceBytes::SourceBytes(const std::vector<SourceFile>& files) {
  for (const SourceFile& file : files) {
    // The first file of a path is the one its findings name.
    auto [it, added] = texts_.try_emplace(file.path);
    if (!added) continue;
    Text& text = it->second;
    text.bytes = file.contents;
    text.start = text.bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    text.crlf = uses_crlf(text.bytes);
    std::size_t offset = text.start;
    std::uint64_t chars = 0;
    while (true) {
      // This runs before the end test, so a text of 128 characters records offsets for characters
      // 0, 64 and its end at 128, and an empty text records just `start`, so position 0 still
      // resolves.
      if (chars % kStride == 0) text.checkpoints.push_back(offset);
      if (offset >= text.bytes.size()) break;
      decode_utf8_at(text.bytes, offset);
      ++chars;
    }
  }
}

std::optional<std::uint64_t> SourceBytes::byte_at(const Text& text, std::uint64_t position) const {
  const std::uint64_t checkpoint = position / kStride;
  if (checkpoint >= text.checkpoints.size()) return std::nullopt;
  std::size_t offset = text.checkpoints[checkpoint];
  for (std::uint64_t i = checkpoint * kStride; i < position; ++i) {
    if (offset >= text.bytes.size()) return std::nullopt;
    decode_utf8_at(text.bytes, offset);
  }
  return offset;
}

std::optional<ByteSpan> SourceBytes::fix_span(const Violation& violation) const {
  if (!violation.fix || violation.fix->end < violation.fix->start) return std::nullopt;
  const auto it = texts_.find(violation.file);
  if (it == texts_.end()) return std::nullopt;
  const auto start = byte_at(it->second, violation.fix->start);
  const auto end = byte_at(it->second, violation.fix->end);
  if (!start || !end) return std::nullopt;
  return ByteSpan{*start, *end - *start};
}

std::string SourceBytes::inserted_text(const Violation& violation) const {
  if (!violation.fix) return std::string();
  const auto it = texts_.find(violation.file);
  return with_line_ends(violation.fix->replacement, it != texts_.end() && it->second.crlf);
}

}  // namespace kvt
