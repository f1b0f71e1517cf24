// A lint run's findings as an editor sees them: ranges in the editor's
// encoding, diagnostics, the edit of a fix and the comment that silences a
// finding on its line.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "report/report.hpp"
#include "server/positions.hpp"

namespace kvt::server {

enum class DocumentKind : std::uint8_t { Tex, Rnw, Rmd, Bib, Config, Other };

// By the path's extension, in any case; `.kvt-lint.toml` by its name.
DocumentKind kind_of_path(std::string_view path);
bool is_lintable(DocumentKind kind);

// Bytes [start, end) of a text and what replaces them.
struct ByteEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

// What the diagnostic covers: the fix's span when it has a non-empty one,
// otherwise the word at the column (a macro name with its backslash), or the
// whole line for a finding without a column (a .bib entry's first line).
std::pair<std::size_t, std::size_t> finding_span(const Violation& finding,
                                                 const PositionIndex& index);

nlohmann::json range_json(const PositionIndex& index, std::size_t start, std::size_t end);

// The diagnostic as JSON text, written directly: a large paper has thousands
// of findings, and building a JSON value for each took longer than the lint's
// rules. `diagnostic_json` is the same diagnostic as a value.
std::string diagnostic_text(const Violation& finding, const PositionIndex& index);
nlohmann::json diagnostic_json(const Violation& finding, const PositionIndex& index);

// A JSON string literal for `text`, quotes included.
std::string json_string(std::string_view text);

// The fix as bytes of the text, with the file's own line ends in what it
// inserts (CR LF in a CR LF file, as --fix writes); nullopt without a fix or
// for a span outside the text.
std::optional<ByteEdit> fix_edit(const Violation& finding, const PositionIndex& index);

// The comment that silences `finding` on its line: `% kvt-lint: ignore ID`
// at the end of a TeX or Sweave line, `<!-- kvt-lint: ignore ID -->` in R
// Markdown, and in a .bib file a comment line of its own before an entry's
// first line (BibTeX reads no comment inside an entry). A directive already
// on the line gets the id added. `line_shift` is how far the finding's line
// moves (1 when a line is inserted before it).
struct IgnoreEdit {
  ByteEdit edit;
  int line_shift = 0;
};
std::optional<IgnoreEdit> ignore_edit(const Violation& finding, const PositionIndex& index,
                                      DocumentKind kind);

// The one edit that turns `before` into `after`, whole lines replaced.
ByteEdit whole_line_difference(std::string_view before, std::string_view after);

// The text with one edit applied.
std::string applied(std::string_view text, const ByteEdit& edit);

}  // namespace kvt::server
