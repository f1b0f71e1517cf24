/*
 * Cuts a stream of bytes into JSON-RPC message bodies and frames outgoing bodies the same way.
 * `feed` appends whatever arrived, after first dropping bytes still owed to a refused body. `next`
 * reads from `start_`: it looks for the blank line that ends a header block and takes its
 * Content-Length. It keeps that length in `body_length_` until enough bytes follow, so a body that
 * arrives in many pieces has its header read only once. Bytes before `start_` are already handed
 * out or dropped, and `compact` erases them only now and then.
 */
#include "server/jsonrpc.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kvt::server {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The Content-Length of a header block, or a problem.
std::variant<std::size_t, FramingProblem> content_length(std::string_view block) {
  std::optional<std::size_t> length;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line =
        trim(end == std::string_view::npos ? block : block.substr(0, end));
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return FramingProblem{"header line without a colon: " + std::string(line.substr(0, 80))};
    // Header names compare in any case, so `content-length: 12` counts. Other headers, such as
    // Content-Type, are passed over, and a later Content-Length replaces an earlier one.
    if (lower(trim(line.substr(0, colon))) != "content-length") continue;
    const std::string_view value = trim(line.substr(colon + 1));
    std::size_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // Only plain digits make a number: `12x`, `-1` and an empty value all fail, since from_chars
    // parses no sign and leaves `ptr` short of the end.
    if (ec != std::errc() || ptr != value.data() + value.size() || value.empty())
      return FramingProblem{"Content-Length is not a number: " + std::string(value.substr(0, 80))};
    length = parsed;
  }
  if (!length) return FramingProblem{"header block without Content-Length"};
  return *length;
}

}  // namespace

void MessageReader::feed(std::string_view bytes) {
  if (skip_ > 0) {
    const std::size_t dropped = std::min(skip_, bytes.size());
    skip_ -= dropped;
    bytes.remove_prefix(dropped);
  }
  buffer_.append(bytes);
}

void MessageReader::compact() {
  // Consumed bytes are erased once they are half the buffer or more than 64 KiB, which keeps the
  // cost of erasing low on average.
  if (start_ > 0 && (start_ >= buffer_.size() / 2 || start_ > 65536)) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

std::optional<std::variant<std::string, FramingProblem>> MessageReader::next() {
  compact();
  if (!body_length_) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    const std::size_t end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      // With no complete header yet, this waits for more bytes, unless more than kMaxHeaderBytes
      // have piled up; then every buffered byte is dropped.
      if (rest.size() <= kMaxHeaderBytes) return std::nullopt;
      start_ = buffer_.size();
      return FramingProblem{"header block longer than " + std::to_string(kMaxHeaderBytes) +
                            " bytes; dropped"};
    }
    const auto length = content_length(rest.substr(0, end));
    // The header block is consumed before it is checked, so a bad block is skipped and the stream
    // goes on after it.
    start_ += end + 4;
    if (const auto* problem = std::get_if<FramingProblem>(&length)) return *problem;
    const std::size_t size = std::get<std::size_t>(length);
    if (size > kMaxBodyBytes) {
      // The part of a refused body that is already buffered is dropped now, and `skip_` makes
      // `feed` drop the rest. For example, a 2 GiB body with 1000 bytes here leaves 2 GiB minus
      // 1000 bytes to skip.
      const std::size_t here = std::min(size, buffer_.size() - start_);
      start_ += here;
      skip_ = size - here;
      return FramingProblem{"message of " + std::to_string(size) + " bytes refused"};
    }
    body_length_ = size;
  }
  // The header is known but the body is incomplete: this waits and keeps `body_length_` for the
  // next call.
  if (buffer_.size() - start_ < *body_length_) return std::nullopt;
  std::string body = buffer_.substr(start_, *body_length_);
  start_ += *body_length_;
  body_length_.reset();
  return body;
}

std::string frame(std::string_view body) {
  // The length counts the bytes of the body, not its characters.
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

}  // namespace kvt::server
