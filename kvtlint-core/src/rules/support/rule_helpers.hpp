// Building findings and the small helpers every rule family shares.
//
// Rules never fill a Violation by hand: the builders here take the message and
// default severity from the rule's catalogue record and turn TeX positions into
// lines and columns. Beside them: short identifiers for texts and equations,
// spans of BibTeX entries and field values in a .bib file's characters, the
// set of keys a manuscript cites, Python-style quoting and the fill-in of
// suggestion templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/citations.hpp"
#include "analysis/submission_facts.hpp"
#include "base/text.hpp"
#include "intake/bib/model.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/position.hpp"
#include "intake/tex/walk.hpp"
#include "report/report.hpp"

namespace kvt {

// --- Findings -------------------------------------------------------------

// Message and severity come from the catalogue record of `rule_id`; an id the
// catalogue does not know throws InternalError("unknown rule_id {rule_id}").
Violation make_violation(std::string_view file, std::uint32_t line,
                         std::optional<std::uint32_t> column, std::string_view rule_id,
                         std::optional<std::string> suggestion, std::optional<Fix> fix);

// A finding at character position `pos` of a TeX text: line and 1-based column
// from `line_index`.
Violation tex_violation(std::string_view file, const LineIndex& line_index, std::size_t pos,
                        std::string_view rule_id, std::optional<std::string> suggestion);
Violation tex_violation_with_fix(std::string_view file, const LineIndex& line_index,
                                 std::size_t pos, std::string_view rule_id,
                                 std::optional<std::string> suggestion, Fix fix);

// A finding about a whole BibTeX entry: its 1-based line, no column.
Violation entry_violation(std::string_view file, const Entry& entry, std::string_view rule_id,
                          std::optional<std::string> suggestion);
Violation entry_violation_with_fix(std::string_view file, const Entry& entry,
                                   std::string_view rule_id, std::optional<std::string> suggestion,
                                   Fix fix);

// --- BibTeX spans ---------------------------------------------------------

struct CharSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const CharSpan&, const CharSpan&) = default;
};

// The entry's characters in its .bib file: from the start of the entry's line
// to the next '@' that begins a line (or the end of the file).
CharSpan entry_source_span(CharView chars, const Entry& entry);
// Where `value` is written for `field_name` (matched ignoring ASCII case) inside
// the entry's span: the characters between the quotes or braces, trimmed of
// white space. Fix spans of BibTeX rules use it.
std::optional<CharSpan> field_value_span(CharView chars, const Entry& entry,
                                         std::string_view field_name, std::string_view value);

// --- Identifiers ----------------------------------------------------------

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Split at Python white space, drop empty pieces, join with one blank, keep the
// first `max_chars` characters.
std::string identifier(std::string_view text, std::size_t max_chars);
// A name for a display-math environment: its first non-empty \label, else the
// start of its body up to the first \\ (at most 40 characters), else "".
std::string equation_identifier(const Node& environment, CharView chars);

// --- Citations ------------------------------------------------------------

// The entries of `library` the manuscript cites, in library order, compared
// ignoring letter case; all of them when the run has no TeX-like document or
// a document has \nocite{*}.
std::vector<const Entry*> referenced_entries(const Library& library,
                                             const SubmissionFacts& submission);

// --- Quoting and suggestion texts ----------------------------------------

// `text` quoted as Python's repr quotes a str: single quotes unless the text
// holds an apostrophe and no double quote; \t \n \r \\ and the quote escaped.
std::string py_repr(std::string_view text);

// `text` as TeX source (a .bib value or a manuscript) that prints it: the
// characters TeX reads as markup are escaped (`John Wiley \& Sons`). Texts
// shown to people, suggestions and fix descriptions, keep the readable form.
std::string tex_escape(std::string_view text);

struct TemplateArg {
  std::string_view name;
  std::string_view value;
};

// Fills a suggestion template: `{name}` becomes the value of `name`, and
// `{quoted_name}` py_repr of that value when no argument is called
// `quoted_name` itself. Every other character, braces that do not enclose a
// known name included, is copied, so "\{macro}{{term}}" with macro=pkg and
// term=zoo gives "\pkg{zoo}" and "\title{}" stays as written.
std::string fill_template(std::string_view tmpl, std::initializer_list<TemplateArg> args);

}  // namespace kvt
