// JSON-RPC 2.0 framing as the Language Server Protocol sends it: a header
// block with `Content-Length: N`, a blank line, then N bytes of JSON. The
// reader takes bytes as they come, in pieces of any size, and hands out whole
// message bodies; a header it cannot read is skipped, never a reason to stop.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kvt::server {

// Bodies above this are refused (their bytes are skipped as they arrive);
// the linter reads no file of 1 GiB or more either.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;
// A header block longer than this is not a header block.
inline constexpr std::size_t kMaxHeaderBytes = 8192;

struct FramingProblem {
  std::string message;
};

class MessageReader {
 public:
  void feed(std::string_view bytes);
  // The next whole body, a problem found in the stream (the bytes concerned
  // are dropped), or nullopt when more bytes are needed.
  std::optional<std::variant<std::string, FramingProblem>> next();
  // Bytes received and not yet handed out.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  void compact();

  std::string buffer_;
  std::size_t start_ = 0;
  std::optional<std::size_t> body_length_;  // header read, body awaited
  std::size_t skip_ = 0;                    // bytes of a refused body still to drop
};

// `Content-Length: N\r\n\r\n` + body.
std::string frame(std::string_view body);

}  // namespace kvt::server
