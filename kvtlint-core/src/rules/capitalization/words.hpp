// The word tests, word lists and heading texts the capitalization rules share.
//
// Titles are judged word by word: which words are small (stay lower case in a
// title), which are names (proper nouns, languages, packages), which look like
// code or abbreviations (`GLMs`, `McDonald`, `x2`), and where sentences start.
// Letters are tested as ASCII where a word test says so; lower-casing and the
// case properties of other letters follow Unicode, through base/text.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/terms.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/position.hpp"
#include "intake/tex/walk.hpp"
#include "report/report.hpp"

namespace kvt::caps {

// --- Word lists ----------------------------------------------------------------

// One of the 22 words that stay lower case in a title, compared after ASCII
// lower-casing: "Of" and "of" are small, "Over" is not.
bool is_small_word(std::string_view word);
// Languages and R packages of the lexicon, and common names, nationalities,
// eponyms, companies and places; exact and case-sensitive.
const StringSet& proper_nouns();
// proper_nouns() lower-cased.
const StringSet& proper_nouns_lower();
// pkg_token of the lexicon's names that start with a lower-case letter (zoo, ggplot2, ...).
const StringSet& lowercase_canonical_terms();

// --- Word tests ------------------------------------------------------------------

// The characters . 0-9 A-Z a-z of `s`, trimmed of '.', lower-cased: "S-PLUS" -> "splus".
std::string pkg_token(std::string_view s);
// The ASCII letters of `s`, lower-cased.
std::string word_letters_lower(std::string_view s);
// The ASCII letters of `s` as written.
std::string ascii_letters(std::string_view s);
// No letter with a case, or the first such letter (of any script) is upper case.
bool is_capitalised_word(std::string_view s);
// Holds a digit, or an upper-case letter (any script) after its first character.
bool is_code_identifier(std::string_view s);
// All capitals (2-6 letters), a capitalised plural (GLMs), or a lower-case
// letter followed by a capital (McDonald, iPhone).
bool looks_like_abbrev(std::string_view s);
// At least two ASCII letters, the first upper case, and no code identifier.
bool is_run_eligible(std::string_view s);
// `text` trimmed and split at runs of white space and hyphens.
std::vector<std::string_view> words(std::string_view text);

// --- Heading texts -------------------------------------------------------------

// The words of a heading without markup: texts of Chars and nested groups; the
// arguments of macros are never read, and a group after a code-markup macro
// (\pkg{x} written without argument specification) is skipped.
std::string group_plain_text(const NodeList& children);
// A rough re-rendering of the source: macros as "\name " without arguments,
// groups in braces, math as "$".
std::string markup_source(const NodeList& children);
// The source up to the first child that is not blank text.
std::string title_source(const NodeList& children);
// The first word after the first colon starts with a lower-case letter that
// no package name, math or code markup excuses.
bool lowercase_after_colon_offender(const NodeList& children);

// The argument group of a heading macro: its first brace argument, else a
// brace group written right after it; nullptr when it has neither.
const Node* heading_argument(const Node& macro, SlotView slots, std::size_t index);

// The sentence-style test of a heading: a capitalised word that does not
// start a sentence and is not a name, an abbreviation or code. Appends at most
// one finding with `suggestion` at `pos`.
void check_sentence_style(std::string_view path, const LineIndex& line_index, std::size_t pos,
                          const NodeList& children, std::string suggestion,
                          std::vector<Violation>& out);

}  // namespace kvt::caps
