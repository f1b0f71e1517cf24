// The file references of one TeX-like document: \input, \include, \subfile,
// \bibliography and \addbibresource, as written, with their positions. Read
// from the node tree, so a reference in a comment or a verbatim body is never
// one. Resolving the names to files is the project resolver's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "intake/tex/node.hpp"

namespace kvt {

enum class ReferenceKind {
  Tex,  // \input, \include, \subfile: a TeX source, `.tex` appended when no extension
  Bib,  // \bibliography, \addbibresource: a database, `.bib` appended when no extension
};

struct ProjectReference {
  ReferenceKind kind = ReferenceKind::Tex;
  std::string macro;         // without backslash, e.g. "input"
  std::string target;        // the name as written, trimmed; one name of a \bibliography list
  std::size_t pos = 0;       // character position of the macro in the parsed text
  std::uint32_t line = 1;    // of the macro, in the file
  std::uint32_t column = 1;  // of the macro, 1-based, in characters
};

struct ProjectReading {
  // The document has a \documentclass outside comments and verbatim.
  bool declares_class = false;
  // Every reference in document order; \bibliography{a,b} gives one per name.
  // Names that TeX would expand before looking them up (holding a backslash or
  // a '#') and empty names are left out: they cannot be resolved without
  // running TeX.
  std::vector<ProjectReference> references;
};

// One walk of the tree. The resolver reads every root file before it is
// linted, so this walk records nothing per node: the shared facts are built
// later, once, for the rules.
ProjectReading read_project(const ParsedTex& tex);

}  // namespace kvt
