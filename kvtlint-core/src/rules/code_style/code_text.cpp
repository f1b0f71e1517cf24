// Shared pieces of the code rules: the listing environments, masking of code
// text and the short excerpt a finding quotes.
#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// The eight environments the style rules read. Their order does not matter, since
// environment_sites sorts the sites it gathers.
constexpr std::array<std::string_view, 8> CODE_STYLE_ENVIRONMENTS = {
    "Code", "Scode", "Sinput", "Schunk", "verbatim", "Verbatim", "CodeInput", "CodeChunk"};

// The same eight plus the two output environments, whose line width is measured but whose code
// style is never checked.
constexpr std::array<std::string_view, 10> CODE_WIDTH_ENVIRONMENTS = {
    "Code",     "Scode",     "Sinput",    "Schunk",  "verbatim",
    "Verbatim", "CodeInput", "CodeChunk", "Soutput", "CodeOutput"};

// These are the ASCII blanks that may follow a comment's '#' run. '\n' is left out, so "#\n" has
// no blank and does not count as a comment.
bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool is_code_style_environment(std::string_view name) {
  return std::find(CODE_STYLE_ENVIRONMENTS.begin(), CODE_STYLE_ENVIRONMENTS.end(), name) !=
         CODE_STYLE_ENVIRONMENTS.end();
}

bool is_code_width_environment(std::string_view name) {
  return std::find(CODE_WIDTH_ENVIRONMENTS.begin(), CODE_WIDTH_ENVIRONMENTS.end(), name) !=
         CODE_WIDTH_ENVIRONMENTS.end();
}

std::span<const std::string_view> code_style_environment_names() {
  return CODE_STYLE_ENVIRONMENTS;
}

std::span<const std::string_view> code_width_environment_names() {
  return CODE_WIDTH_ENVIRONMENTS;
}

std::vector<SiteId> environment_sites(const DocumentFacts& facts,
                                      std::span<const std::string_view> names) {
  std::vector<SiteId> out;
  for (const std::string_view name : names) {
    const std::span<const SiteId> ids = facts.environments(name);
    out.insert(out.end(), ids.begin(), ids.end());
  }
  // Sites are gathered one name at a time, so sorting the ids merges them into the single
  // document-ordered list the header promises.
  std::sort(out.begin(), out.end());
  return out;
}

std::string mask(std::string_view text, const Regex& pattern, char fill) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  pattern.for_each(text, [&](Span m) {
    out.append(text.substr(copied, m.start - copied));
    out.append(char_count(text.substr(m.start, m.size())), fill);
    copied = m.end;
    return true;
  });
  out.append(text.substr(copied));
  return out;
}

std::string fragment(std::string_view source_text, std::string_view masked, std::size_t start,
                     std::size_t end) {
  // Out-of-range bounds are clamped rather than rejected, and an end before start yields an empty
  // match.
  start = std::min(start, masked.size());
  end = std::clamp(end, start, masked.size());
  const std::size_t a = char_count(masked.substr(0, start));
  const std::size_t b = char_count(masked.substr(start, end - start));
  // a and b are character counts in the masked text, reused as character positions in source_text.
  // A 3-character match at character 20 takes source characters 12 through 30.
  const std::size_t from = byte_offset_of_char(source_text, a >= 8 ? a - 8 : 0);
  const std::size_t to = byte_offset_of_char(source_text, a + b + 8);
  // Subtracting min(from, to) keeps the length at zero if the end offset falls before the start.
  return identifier(source_text.substr(from, to - std::min(from, to)), 40);
}

std::optional<Span> find_comment_line(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '#') {
      ++i;
      continue;
    }
    const std::size_t run_start = i;
    while (i < text.size() && text[i] == '#')
      ++i;
    const std::size_t blanks = i;
    while (i < text.size() && is_blank_byte(text[i]))
      ++i;
    // No blank after the run ("#tight"), or blanks reaching the end of the text. Scanning resumes
    // from i, so no '#' is read twice and the scan stays linear.
    if (i == blanks || i >= text.size()) continue;
    std::size_t k = i;
    // The byte after the ASCII blanks must not be Unicode white space either, so "#  " followed by
    // a newline is rejected. Decoding through the copy k leaves i where it was.
    if (is_unicode_whitespace(decode_utf8_at(text, k))) continue;
    const std::size_t line_end = text.find('\n', i);
    // The span ends just before the '\n', or at the end of the text if the last line has none.
    return Span{run_start, line_end == std::string_view::npos ? text.size() : line_end};
  }
  return std::nullopt;
}

}  // namespace kvt
