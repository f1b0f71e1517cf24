/*
 * Helpers for reading around a reference macro: the node before it, a pattern tried near the end
 * of some text, a node's source, and a byte offset turned into a position.
 */
#include "rules/cross_references/ref_context.hpp"

#include "base/text.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

const Node* node_before_reference(SlotView siblings, std::size_t index) {
  if (index == 0) return nullptr;
  const Node* prev = siblings[index - 1];
  // For Figure~\ref{x}, the tie is skipped so the word before it is returned. A tie at index 0
  // gives null.
  if (prev != nullptr && prev->is_specials() && prev->text() == "~")
    prev = index >= 2 ? siblings[index - 2] : nullptr;
  return prev;
}

std::optional<Captures> tail_match(const Regex& pattern, std::string_view text, std::size_t reach) {
  std::size_t start = text.size();
  while (start > 0) {
    const auto b = static_cast<unsigned char>(text[start - 1]);
    const bool blank =
        b == ' ' || b == '~' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F) || b >= 0x80;
    if (!blank) break;
    --start;
  }
  // The reach is counted in bytes back from the last non-blank byte, then moved forward to a
  // character boundary.
  start = start > reach ? start - reach : 0;
  start = ceil_char_boundary(text, start);
  return pattern.captures(text, start);
}

std::string node_source(CharView chars, const Node& node) {
  return utf8_slice(chars, node.pos, node.end());
}

std::size_t position_from_end(const Node& chars_node, std::size_t byte) {
  const std::string_view text = chars_node.text();
  if (byte >= text.size()) return chars_node.end();
  // Positions count characters, so the characters from byte onward are subtracted from end().
  const std::size_t after = char_count(text.substr(byte));
  return chars_node.end() >= after ? chars_node.end() - after : chars_node.pos;
}

}  // namespace kvt
