// Which arguments a macro or an environment takes. A specification is read
// left to right, one slot per letter: '*' optional star, '[' optional bracket
// argument, '{' mandatory argument. A name without a specification takes none.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kvt {

std::optional<std::string_view> macro_argspec(std::string_view name);
std::optional<std::string_view> environment_argspec(std::string_view name);
// The parser reads these two differently from every other name: \verb takes a
// delimited argument (\verb+x+), and the verbatim environment keeps its body
// as one raw Chars node in its argument slot, never parsed. Not to be confused
// with VERBATIM_ENVIRONMENTS (prose.hpp),
// the 14 environments whose text is neutralized and never prose.
bool parses_delimited_argument(std::string_view name);  // only "verb"
bool parses_raw_body(std::string_view name);            // only "verbatim"

namespace specs_detail {
// Table sizes, for tests: 198 macros and 42 environments.
std::size_t macro_spec_count();
std::size_t environment_spec_count();
}  // namespace specs_detail

}  // namespace kvt
