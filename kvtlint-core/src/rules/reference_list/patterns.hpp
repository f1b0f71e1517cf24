// The patterns the reference-list rules share, each compiled once on first use.
#pragma once

#include "base/regex.hpp"

namespace kvt::reference_list_patterns {

inline const LazyRegex MACRO_STRIP_RE{R"re(\\[A-Za-z]+\s*)re"};
inline const LazyRegex WORD_SPLIT_RE{R"re([\s\-/]+)re"};
inline const LazyRegex HAS_LETTER_RE{R"re([A-Za-z])re"};
inline const LazyRegex NON_LETTER_RE{R"re([^A-Za-z])re"};
inline const LazyRegex WS_SPLIT_RE{R"re(\s+)re"};
inline const LazyRegex MARKUP_TITLE_RE{R"re(^\\(pkg|proglang|code|fct|verb)\{)re"};
// Only a macro whose brace argument holds no brace matches: `\code{x}` matches, but
// `\pkg{\code{x}}` does not match as a whole.
inline const LazyRegex UNWRAP_MACRO_ARG_RE{R"re(\\[A-Za-z]+\s*\{[^{}]*\})re"};
// Group 1 is the content of a brace group without braces or backslashes, so `{GLM}` unwraps but
// `{\em x}` stays.
inline const LazyRegex UNWRAP_BRACE_RE{R"re(\{([^{}\\]*)\})re"};
inline const LazyRegex UNWRAP_BARE_MACRO_RE{R"re(\\[A-Za-z]+)re"};
inline const LazyRegex TITLE_PACKAGE_PREFIX_RE{R"re(^\{*\s*\{?([A-Za-z][A-Za-z0-9.]*)\}?\s*:)re"};
// Needs a lower-case first letter, unlike TITLE_PACKAGE_PREFIX_RE: `fastfit: ...` matches,
// `Fastfit: ...` does not.
inline const LazyRegex PACKAGE_LIKE_TITLE_RE{R"re(^\{*\s*\{?[a-z][a-zA-Z0-9._]*\}?\s*:)re"};
inline const LazyRegex AFTER_COLON_WORD_RE{R"re(:\s*(\S+))re"};
inline const LazyRegex AFTER_COLON_RE{R"re(:\s*(.+))re", Regex::kDotMatchesNewline};
// Case-sensitive and without a dot, unlike ABBREV_RE; is_abbreviated needs two of these words, so
// `Molecular Cell` passes.
inline const LazyRegex ABBREV_BAREWORD_RE{
    R"re(\b(?:Stat|Sci|Appl|Math|Comp|Comput|Softw|Bull|Ann|Lett|Res|Assoc|Theor|Commun|Med|Proc|Trans|Conf|Rev|Mol|Cell|Biol)\b)re"};
inline const LazyRegex ABBREV_RE{
    R"re(\b(?:J|Jnl|Proc|Trans|Conf|Rev|Stat|Sci|Appl|Math|Comp|Comput|Softw|Bull|Ann|Lett|Res|Assoc|Theor|Commun|Med)\.)re",
    Regex::kCaseInsensitive};
inline const LazyRegex YEAR_RE{R"re(\d{4})re"};
// `@article{smith05,` matches; check_refs_003 inserts its DOI line right after this comma.
inline const LazyRegex ENTRY_HEAD_RE{R"re(^@\w+\s*\{\s*[^,\s]+\s*,)re"};

}  // namespace kvt::reference_list_patterns
