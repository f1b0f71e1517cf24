// What stands around a \ref: the text node before it (across one tie), the
// node after it, and the window at the end of a text where a noun written
// right before the reference can be found without searching the whole text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/regex.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

// The slot before the reference at `index`, or the one before that when the
// slot in between is a `~` tie; nullptr when there is none.
const Node* node_before_reference(SlotView siblings, std::size_t index);

// Matches of `pattern` that must end at the end of `text` and can only reach
// back over white space, ties and at most `reach` further bytes: the search
// starts there instead of at the beginning of the text.
std::optional<Captures> tail_match(const Regex& pattern, std::string_view text, std::size_t reach);

// chars[node.pos, node.end()) as UTF-8, clamped to the text.
std::string node_source(CharView chars, const Node& node);

// The document position of byte `byte` inside a Chars node, counted back from
// the node's end (cheap for offsets near the end of a long text).
std::size_t position_from_end(const Node& chars_node, std::size_t byte);

}  // namespace kvt
