#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/abbreviations/checks.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex DOTTED_ABBREV_RE{R"re(\b([A-Z])\.([A-Z])(\.[A-Z])*\.?)re"};
const LazyRegex AUTHOR_INITIAL_FOLLOWER_RE{R"re(^[~ ][A-Z][a-z]+)re"};
const LazyRegex BIB_INITIAL_FOLLOWER_RE{R"re(^\s*(?:,|\(\s*\d{4}|;|$))re"};
const LazyRegex SURNAME_HEAD_RE{R"re(^[A-Z][a-z]+)re"};
const LazyRegex AUTHOR_SURNAME_COMMA_PREFIX_RE{R"re([A-Z][a-z]+(?:-[A-Z][a-z]+)*,\s+\z)re"};
const LazyRegex AUTHOR_SURNAME_SPACE_PREFIX_RE{R"re([A-Z][a-z]+(?:-[A-Z][a-z]+)*\s+\z)re"};

// Whether `text` holds a period between two capital letters, as every
// DOTTED_ABBREV_RE match does; few prose runs do.
bool may_hold_dotted_capitals(std::string_view text) {
  return char_between(text, '.', [](char before, char after) {
    return before >= 'A' && before <= 'Z' && after >= 'A' && after <= 'Z';
  });
}

// Dotted forms that are always abbreviations, never a person's initials.
constexpr std::array<std::string_view, 4> ALWAYS_ABBREVIATIONS = {"U.S.", "U.K.", "U.N.", "E.U."};

constexpr std::size_t kFollowerBytes = 30;
constexpr std::size_t kPrefixBytes = 60;

// Initials of a person rather than an abbreviation, judged from the text
// around the match [s, e) of one prose Chars node and the node two slots on
// (the text after a tie).
bool reads_as_initials(std::string_view text, std::size_t s, std::size_t e, const Node* after_tie) {
  // The follower window ends before a character the byte limit would cut.
  const std::string_view follower =
      text.substr(e, floor_char_boundary(text, std::min(text.size(), e + kFollowerBytes)) - e);
  // The prefix window starts at the beginning of the character the byte limit falls in.
  const std::size_t prefix_start =
      s < kPrefixBytes ? 0 : floor_char_boundary(text, s - kPrefixBytes);
  const std::string_view before = text.substr(prefix_start, s - prefix_start);
  // "J.R. Smith"
  if (AUTHOR_INITIAL_FOLLOWER_RE->is_match(follower)) return true;
  // "A.Bc": a lower-case letter right after the match.
  if (!follower.empty()) {
    std::size_t i = 0;
    if (is_unicode_lower(decode_utf8_at(follower, i))) return true;
  }
  // "J.R.~Smith": the tie is a node of its own between two Chars nodes.
  const std::string_view rest = text.substr(e);
  if (rest.find_first_not_of(" \t") == std::string_view::npos && after_tie != nullptr &&
      after_tie->is_chars() && SURNAME_HEAD_RE->is_match(after_tie->text()))
    return true;
  // "Smith, J.R." and "Smith-Jones, M.A."
  if (AUTHOR_SURNAME_COMMA_PREFIX_RE->find(before)) return true;
  // "Smith J.R., Doe A.B." and "Smith J.R. (2019)"
  return AUTHOR_SURNAME_SPACE_PREFIX_RE->find(before) &&
         BIB_INITIAL_FOLLOWER_RE->is_match(follower);
}

}  // namespace

// Flags abbreviations written with periods, which the journal writes in
// capitals without them, and offers the undotted form. A person's initials
// ("J.R. Smith", "Smith, J.R.", "Smith J.R. (2019)") are told apart and left
// alone; U.S., U.K., U.N. and E.U. are always abbreviations.
//   born in the U.S.A. in 1950        -> born in the USA in 1950
std::vector<Violation> check_abbr_001(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.prose_runs()) {
    const Site& site = input.facts.site(id);
    const std::string_view text = site.node()->text();
    if (!may_hold_dotted_capitals(text)) continue;
    BytePositions positions(*site.node());
    DOTTED_ABBREV_RE->for_each(text, [&](Span m) {
      const std::string_view found = text.substr(m.start, m.size());
      const bool always = std::find(ALWAYS_ABBREVIATIONS.begin(), ALWAYS_ABBREVIATIONS.end(),
                                    found) != ALWAYS_ABBREVIATIONS.end();
      if (!always && reads_as_initials(text, m.start, m.end, site.siblings[site.index + 2]))
        return true;
      std::string canonical(found);
      std::erase(canonical, '.');
      const std::size_t start = positions.at(m.start);
      const std::string quoted_found = py_repr(found);
      const std::string quoted_canonical = py_repr(canonical);
      Fix fix{canonical,
              "Normalize abbreviation " + quoted_found + " to canonical " + quoted_canonical + ".",
              start, start + char_count(found)};
      out.push_back(tex_violation_with_fix(
          input.path, input.line_index(), start, "KVT-ABBR-001",
          "Replace " + quoted_found + " with " + quoted_canonical + " (uppercase, no periods).",
          std::move(fix)));
      return true;
    });
  }
  return out;
}

}  // namespace kvt
