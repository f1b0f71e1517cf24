#include <array>
#include <optional>
#include <utility>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/house_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

const LazyRegex WORDY_EDITION_RE{
    R"re((?i)^(?:first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|1e|2e|3e|4e|5e|6e|7e|8e|9e|10e)$)re"};
const LazyRegex REDUNDANT_EDITION_RE{R"re((?i)^\s*(\d+(?:st|nd|rd|th))\s+edition\s*$)re"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> EDITION_ORDINALS = {{
    {"first", "1st"}, {"1e", "1st"},     {"second", "2nd"},  {"2e", "2nd"},     {"third", "3rd"},
    {"3e", "3rd"},    {"fourth", "4th"}, {"4e", "4th"},      {"fifth", "5th"},  {"5e", "5th"},
    {"sixth", "6th"}, {"6e", "6th"},     {"seventh", "7th"}, {"7e", "7th"},     {"eighth", "8th"},
    {"8e", "8th"},    {"ninth", "9th"},  {"9e", "9th"},      {"tenth", "10th"}, {"10e", "10th"},
}};

std::string_view edition_ordinal(std::string_view lowered) {
  for (const auto& [word, ordinal] : EDITION_ORDINALS)
    if (word == lowered) return ordinal;
  return {};
}

std::optional<Fix> build_fix(CharView chars, const Entry& entry, std::string_view value,
                             std::string_view replacement) {
  const auto span = field_value_span(chars, entry, "edition", value);
  if (!span) return std::nullopt;
  return Fix{std::string(replacement),
             fill_template("use {quoted_replacement} for edition shorthand",
                           {{"replacement", replacement}}),
             span->start, span->end};
}

}  // namespace

// Flags a cited entry whose edition is a word or a "2nd edition" phrase: the
// bibliography style prints the word "edition" itself and wants an ordinal.
//   edition = {Second}               -> edition = {2nd}
//   edition = {3rd edition}          -> edition = {3rd}
std::vector<Violation> check_house_002(const BibInput& input) {
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    const Field* field = entry->field("edition");
    if (field == nullptr) continue;
    const std::string_view value = trim_unicode_ws(field->value);
    std::string ordinal;
    if (WORDY_EDITION_RE->is_match(value)) {
      ordinal = edition_ordinal(ascii_lower(value));
    } else if (const auto caps = REDUNDANT_EDITION_RE->captures(value)) {
      ordinal = ascii_lower(caps->str(1));
    } else {
      continue;
    }
    std::string suggestion =
        fill_template("Replace edition {quoted_value} with an ordinal form (e.g., '2nd', '3rd').",
                      {{"value", value}});
    // A case-insensitive match also accepts the long s (U+017F) for "s"; such a
    // value has no ordinal in the table and gets no fix.
    auto fix = ordinal.empty() ? std::nullopt : build_fix(input.chars, *entry, value, ordinal);
    if (fix) {
      out.push_back(entry_violation_with_fix(input.path, *entry, "KVT-HOUSE-002",
                                             std::move(suggestion), std::move(*fix)));
    } else {
      out.push_back(entry_violation(input.path, *entry, "KVT-HOUSE-002", std::move(suggestion)));
    }
  }
  return out;
}

}  // namespace kvt
