// Line and column lookup for character positions. Only '\n' ends a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace kvt {

struct LineIndex {
  // Positions of every '\n', ascending; 32 bits, as texts stay below 4 GiB.
  std::vector<std::uint32_t> newlines;
  std::uint32_t line_offset = 0;  // added to every line number

  static LineIndex with_offset(CharView chars, std::uint32_t line_offset);
  // (1-based line, 0-based column in characters).
  std::pair<std::uint32_t, std::uint32_t> lineno_colno(std::size_t pos) const;
};

}  // namespace kvt
