// The TeX front-end entry point: neutralize, then parse into a node tree.
// Never fails: unclosed constructs run to the end of the input.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "intake/tex/node.hpp"

namespace kvt {

// A byte a front-end changed before handing its text to the parser (the
// backslashes and braces of Sweave code), with the ASCII byte the file has.
struct RewrittenByte {
  std::size_t offset = 0;
  char written = 0;
};

// A construct of the format around the TeX (an R Markdown citation `@key`, a
// bookdown label `(\#eq:a)` or reference `\@ref(eq:a)`) that the parser
// reads as a macro with one brace argument: bytes [start, end) become a Macro
// named `name` (static text) whose one slot is a Group holding the Chars of
// bytes [key_start, key_end), so `@key` reads as \citet{key}. Such a group has
// no braces: it spans the key alone.
struct InlineMacro {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t key_start = 0;
  std::size_t key_end = 0;
  std::string_view name;
};

// What a front-end knows about its text beyond the text itself.
struct TexSourceExtras {
  std::span<const RewrittenByte> rewritten;    // ascending offsets
  std::span<const InlineMacro> inline_macros;  // ascending, not overlapping, keys not empty
};

ParsedTex parse_tex_source(std::string_view text, const TexSourceExtras& extras = {});

}  // namespace kvt
