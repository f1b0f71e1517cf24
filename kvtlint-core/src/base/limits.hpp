// Process-wide bounds that keep hostile input from exhausting the stack or
// overflowing the trees' 32-bit positions.
//
// One nesting guard bounds every recursion in the system: the TeX parser stops
// opening new nested constructs at this depth (deeper openers are read as
// ordinary characters), so every tree it builds is at most a small multiple of
// this deep, and the traversals, which recurse along the tree, inherit the
// bound.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvt {

inline constexpr std::size_t kMaxNesting = 256;

// How many files deep the project resolver follows \input, \include and
// \subfile from a root file. TeX itself keeps far fewer files open at once;
// a chain this deep is a generated or runaway project, and the resolver
// recurses once per level.
inline constexpr std::size_t kMaxInclusionDepth = 64;

// The largest file intake reads, exclusive. Trees keep positions and lengths
// in 32 bits, and rewriting an .Rnw file can make its text grow 3.5 times
// (an empty chunk becomes a Sinput environment), so files stay well below
// 4 GiB. A manuscript this large would need some 15 GB to lint anyway.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
inline constexpr std::string_view kMaxFileSizeText = "1 GiB";

}  // namespace kvt
