// The markup rules' functions and the helpers their tests reach; the engine
// knows the family through markup.hpp alone.
//
// The markup rules: programming-language names in \proglang{}, package names in
// \pkg{}, inline code, function calls and R sentinels in \code{} (and no
// \texttt{}), and plain optional titles for sectioning commands whose title
// holds markup. Most of the work is deciding when a bare name is *not* a
// finding: initials, paths, listing options, eponyms, enumerated labels, table
// cells and macro definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/terms.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/walk.hpp"
#include "report/report.hpp"
#include "rules/rule.hpp"
#include "rules/support/ascii_stops.hpp"

namespace kvt {

// Reports every token of `terms` written bare in prose, with a fix wrapping it
// in \`macro`{}. `skip_initials` reads a one-letter term followed by '.' as an
// initial.
std::vector<Violation> check_bare_terms(const TexInput& input, const StringSet& terms,
                                        std::string_view rule_id, std::string_view macro,
                                        bool skip_initials);

std::vector<Violation> check_markup_001(const TexInput& input);
std::vector<Violation> check_markup_002(const TexInput& input);
std::vector<Violation> check_markup_003(const TexInput& input);
std::vector<Violation> check_markup_004(const TexInput& input);

// The second half of KVT-MARKUP-002: a \title starting with a bare lower-case
// package name ("mypkg: ...").
std::vector<Violation> check_title_package_idiom(const TexInput& input);

class Regex;

// The two line-prefix tests of KVT-MARKUP-003 for positions asked in ascending
// order: whether the line before the position holds a still-open short
// optional argument (as in_short_optarg) or a still-open argument of a code
// macro such as \code{ or \texttt{. Moving forward costs the characters
// passed over, so a rule can ask about every match of a long line; asking
// about an earlier position restarts from the start of its line.
class OpenArgTracker {
 public:
  // `source` is `chars` as UTF-8 (a ParsedTex's two texts).
  OpenArgTracker(CharView chars, std::string_view source)
      : chars_(chars), source_(source), stops_(source, kStops) {}
  void seek(std::size_t pos);
  bool in_short_optarg() const { return optarg_open_; }
  bool in_open_code_macro() const { return code_open_; }

 private:
  // Only these change the state.
  static constexpr AsciiStopSet kStops{"\n[]{}"};

  // `i` and `i_byte`: the stop's character position and byte offset.
  void step(char stop, std::size_t i, std::size_t i_byte);
  // The command word right before the bracket or brace at `k` passes `is_opener`.
  bool opens(bool (*is_opener)(std::string_view word), std::size_t k, std::size_t k_byte) const;

  CharView chars_;
  std::string_view source_;
  AsciiStopScanner stops_;
  bool stop_pending_ = false;  // stops_ holds a stop at or after pos_, not yet stepped
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  bool optarg_open_ = false;
  bool code_open_ = false;
};

// The user macros `source` defines as wrappers of verbatim or \code (their
// names without backslash): a \def or \(re)newcommand whose line holds
// \lstinline, \verb, \mintinline, or \texttt or \code around an argument.
StringSet wrapper_definitions(std::string_view source);

// Some ancestor is an algorithm environment (algorithm, algorithmic, ...).
bool is_inside_algorithm(const Ancestors& ancestors);
// `pos` lies in the still-open [...] of a caption or sectioning command on its line.
bool in_short_optarg(CharView chars, std::size_t pos);
// `pos` lies in the still-open argument of a code macro (\code{, \texttt{, ...) on its line.
bool in_open_code_macro(CharView chars, std::size_t pos);
// The line holding `pos` (re)defines \code, \pkg or \proglang.
bool is_code_macro_redefinition(CharView chars, std::size_t pos);
// chars[start, end) stands alone in a table cell: '&' before it, '&' or '\\' after it.
bool is_table_cell_letter(CharView chars, std::size_t start, std::size_t end);
// A \texttt argument that is an e-mail address, URL, path with "//", DOI or bare number.
bool texttt_is_noncode(std::string_view text);
// Some node of `nodes` (at any depth) is math or a macro that is not plain text.
bool mandatory_arg_contains_markup(const NodeList& nodes);

}  // namespace kvt
