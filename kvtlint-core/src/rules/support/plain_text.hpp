// The plain text a piece of TeX prints, for fixes that write a markup-free
// copy of a title or an author list (a section's [plain title], \Plaintitle,
// \Plainauthor, \Plainkeywords). The copy is offered only when it says what
// the original prints: markup that only formats (\emph, \pkg, \textbf) gives
// its text, parts that print nothing (\label, \thanks, \hspace,
// \includegraphics) are dropped, characters written as commands (\&, \"o,
// \ss) are kept as written, and anything whose printed text cannot be told
// from the source (math beyond a plain symbol, \TeX, \R{}, \cite, a user
// macro, code holding TeX's special characters) means there is no copy.
#pragma once

#include <optional>
#include <string>

#include "intake/tex/node.hpp"
#include "intake/tex/position.hpp"

namespace kvt {

enum class PlainTextUse {
  SectionTitle,  // the optional argument of a sectioning command: no ']' in it
  Metadata,      // a \Plain... macro: text, escaped characters and accents only
  AuthorList,    // \Plainauthor from \author: names before each line break, joined by ", "
};

// The printed text of `nodes`, white space folded to single blanks and
// trimmed; nothing when it cannot be written as plain text for `use`. `chars`
// is the text the nodes were parsed from.
std::optional<std::string> printed_plain_text(const NodeList& nodes, CharView chars,
                                              PlainTextUse use);

}  // namespace kvt
