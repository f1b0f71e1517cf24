#include "base/text.hpp"
#include "rules/preamble/checks.hpp"
#include "rules/preamble/preamble_reading.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

Violation at_top_of_file(const TexInput& input, std::string_view rule_id, std::string suggestion) {
  return make_violation(input.path, 1, 1, rule_id, std::move(suggestion), std::nullopt);
}

// A class macro that must be present and must not keep the class's default
// text, which the class prints when the author leaves it untouched.
struct RequiredMacro {
  std::string_view name;
  std::string_view placeholder;  // the class's default text, lower case
  std::string_view rule_id;
  std::string_view missing_text;
  std::string_view placeholder_text;
};

std::vector<Violation> check_required_macro(const TexInput& input, const RequiredMacro& required) {
  if (!has_kvt_class(input.facts)) return {};
  const auto found = first_macro(input.facts, required.name);
  if (!found) {
    return {at_top_of_file(input, required.rule_id, std::string(required.missing_text))};
  }
  const Node* group = argument_group(*found);
  const std::string text = group != nullptr ? group_plain_text(group->children) : std::string();
  if (ascii_lower(text).find(required.placeholder) == std::string::npos) return {};
  return {tex_violation(input.path, input.line_index(), found->macro->pos, required.rule_id,
                        std::string(required.placeholder_text))};
}

}  // namespace

// Flags a kvt manuscript without \Address{}: the class prints the authors'
// affiliations and e-mail addresses from it on the last page.
//   (no \Address)                    -> \Address{Jane Doe\\University of X\\...}
std::vector<Violation> check_pre_002(const TexInput& input) {
  if (!input.facts.macros("Address").empty() || !has_strict_kvt_class(input.facts)) return {};
  return {at_top_of_file(input, "KVT-PRE-002",
                         "Add \\Address{...} in the preamble with author affiliation and e-mail.")};
}

// Flags a kvt manuscript without \Abstract{}, or whose abstract is still the
// class's default text.
//   \Abstract{An abstract is required.}  -> \Abstract{We study ...}
std::vector<Violation> check_pre_004(const TexInput& input) {
  return check_required_macro(input,
                              {"Abstract", "an abstract is required", "KVT-PRE-004",
                               "Add \\Abstract{...} in the preamble with the paper's abstract.",
                               "Replace the kvt.cls placeholder text with the actual abstract."});
}

// Flags a kvt manuscript without \Keywords{}, or whose keywords are still the
// class's default text.
//   \Keywords{At least one keyword is required}  -> \Keywords{ordinal data, \proglang{R}}
std::vector<Violation> check_pre_005(const TexInput& input) {
  return check_required_macro(input,
                              {"Keywords", "at least one keyword is required", "KVT-PRE-005",
                               "Add \\Keywords{...} in the preamble with comma-separated keywords.",
                               "Replace the kvt.cls placeholder text with the actual keywords."});
}

}  // namespace kvt
