// The reference-list rules' functions and the text helpers they share, for
// their tests; the engine knows the family through reference_list.hpp alone.
//
// Every rule looks at the entries the manuscript cites (all entries when the
// submission has no TeX document) and reports at the entry's line. Titles and
// journal names are read as BibTeX writes them, with macros and protecting
// braces, so the helpers here strip or unwrap that markup before looking at
// the words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/terms.hpp"
#include "intake/bib/model.hpp"
#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_refs_001(const BibInput& input);
std::vector<Violation> check_refs_003(const BibInput& input);
std::vector<Violation> check_refs_004(const BibInput& input);
std::vector<Violation> check_refs_005(const BibInput& input);
std::vector<Violation> check_refs_006(const BibInput& input);
std::vector<Violation> check_refs_007(const BibInput& input);

// The entry's key quoted for a suggestion; '<unknown>' for an empty key.
std::string quoted_entry_key(const Entry& entry);
// The entry's field value when the field exists and its value is not empty.
std::optional<std::string_view> nonempty_field(const Entry& entry, std::string_view name);

// Drops macro names (with the blanks after them) and every brace; arguments stay.
std::string strip_latex(std::string_view text);
// The pieces between runs of white space, hyphens and slashes that hold an
// ASCII letter.
std::vector<std::string_view> visible_words(std::string_view text);
// The first ASCII letter of the word is upper case (true when it has none).
bool word_is_uppercase_start(std::string_view word);
// The text opens with \pkg{, \proglang{, \code{, \fct{ or \verb{, possibly
// inside one protecting brace.
bool starts_with_markup(std::string_view text);
// The term of `terms` the text mentions first outside markup: marked-up
// arguments are dropped, protecting braces unwrapped.
std::optional<std::string> title_mentions_unwrapped(std::string_view text, const StringSet& terms);
// Replaces every macro with a brace argument that holds no brace by one blank,
// innermost first, until none is left: `A \pkg{\code{x}} B` -> `A   B`.
std::string drop_markup_content(std::string_view text);

}  // namespace kvt
