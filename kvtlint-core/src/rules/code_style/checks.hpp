// The code style and code width rules' functions and the helpers their tests
// reach; the engine knows the family through code_style.hpp alone.
//
// Code reaches these rules in listing environments (Sinput, CodeInput, Schunk,
// ... and the Sinput blocks that Sweave chunks become) and inline in \code{}.
// Inside both, '$' and '%' have already been masked to '?', so the rules read
// code text with those two characters replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_code_001(const TexInput& input);
std::vector<Violation> check_code_002(const TexInput& input);
std::vector<Violation> check_code_003(const TexInput& input);
std::vector<Violation> check_width_001(const TexInput& input);

// Listing environments the style rules read (8) and those whose line width is
// measured (the 8 plus Soutput and CodeOutput).
bool is_code_style_environment(std::string_view name);
bool is_code_width_environment(std::string_view name);

// Sites of the environments named in `names`, in document order.
std::vector<SiteId> environment_sites(const DocumentFacts& facts,
                                      std::span<const std::string_view> names);
std::span<const std::string_view> code_style_environment_names();
std::span<const std::string_view> code_width_environment_names();

// `text` with every match of `pattern` replaced by `fill` once per character of
// the match, so character indices agree between the two texts.
std::string mask(std::string_view text, const Regex& pattern, char fill);

// Up to eight characters of `source_text` on each side of the masked text's
// bytes [start, end), white space collapsed, at most 40 characters.
std::string fragment(std::string_view source_text, std::string_view masked, std::size_t start,
                     std::size_t end);

// The first '#'-comment of `text` that has blanks after its '#' run and then
// something: the bytes from the first '#' of the run to the end of its line.
// A scan rather than a pattern search, so a long line of '#' stays linear.
std::optional<Span> find_comment_line(std::string_view text);

}  // namespace kvt
