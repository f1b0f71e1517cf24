/*
 * Builds a sorted list of newline positions for a text once, then turns any character position
 * into a line and column by binary search over it.
 */
#include "intake/tex/position.hpp"

#include <algorithm>

namespace kvt {

LineIndex LineIndex::with_offset(CharView chars, std::uint32_t line_offset) {
  LineIndex index;
  index.line_offset = line_offset;
  for (std::size_t i = chars.find(U'\n'); i != CharView::npos; i = chars.find(U'\n', i + 1))
    index.newlines.push_back(static_cast<std::uint32_t>(i));
  return index;
}

std::pair<std::uint32_t, std::uint32_t> LineIndex::lineno_colno(std::size_t pos) const {
  // k = number of newlines strictly before pos.
  const auto it = std::lower_bound(newlines.begin(), newlines.end(), pos);
  const auto k = static_cast<std::size_t>(it - newlines.begin());
  if (k == 0) return {line_offset + 1, static_cast<std::uint32_t>(pos)};
  return {static_cast<std::uint32_t>(line_offset + k + 1),
          static_cast<std::uint32_t>(pos - newlines[k - 1] - 1)};
}

}  // namespace kvt
