// Process-wide bounds that keep hostile input from exhausting the stack.
//
// One nesting guard bounds every recursion in the system: the TeX parser stops
// opening new nested constructs at this depth (deeper openers are read as
// ordinary characters), so every tree it builds is at most a small multiple of
// this deep, and the traversals, which recurse along the tree, inherit the
// bound.
#pragma once

#include <cstddef>

namespace kvt {

inline constexpr std::size_t kMaxNesting = 256;

// How many files deep the project resolver follows \input, \include and
// \subfile from a root file. TeX itself keeps far fewer files open at once;
// a chain this deep is a generated or runaway project, and the resolver
// recurses once per level.
inline constexpr std::size_t kMaxInclusionDepth = 64;

}  // namespace kvt
