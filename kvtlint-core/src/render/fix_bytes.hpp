// Fix spans in bytes. Fixes count characters (Unicode scalar values) of the
// text the core saw, which is the file without its byte-order mark; programs
// that apply fixes to files count bytes. `SourceBytes` holds the submitted
// texts and translates one into the other.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/document.hpp"
#include "report/report.hpp"

namespace kvt {

// A file whose first line ends in CR LF keeps that line end in what fixes
// insert; `--fix` and SARIF's insertedContent both follow it.
bool uses_crlf(std::string_view text);
// `text` with every bare line feed written as CR LF when `crlf`.
std::string with_line_ends(std::string_view text, bool crlf);

struct ByteSpan {
  std::uint64_t offset = 0;  // from the file's first byte, a byte-order mark included
  std::uint64_t length = 0;
};

class SourceBytes {
 public:
  // Keeps views of the texts: `files` must outlive this object.
  explicit SourceBytes(const std::vector<SourceFile>& files);

  // Where the fix of `violation` lies in the bytes of the file it names;
  // nullopt without a fix, for a file not submitted, or for a span that is
  // reversed or runs past the end of the text.
  std::optional<ByteSpan> fix_span(const Violation& violation) const;
  // The text the fix of `violation` inserts, with the line ends of the file
  // it names (its replacement as it is for a file not submitted).
  std::string inserted_text(const Violation& violation) const;

 private:
  struct Text {
    std::string_view bytes;
    std::size_t start = 0;                   // after the byte-order mark
    bool crlf = false;                       // uses_crlf
    std::vector<std::uint64_t> checkpoints;  // byte offset of every kStride-th character
  };
  std::optional<std::uint64_t> byte_at(const Text& text, std::uint64_t position) const;

  std::map<std::string, Text, std::less<>> texts_;
};

}  // namespace kvt
