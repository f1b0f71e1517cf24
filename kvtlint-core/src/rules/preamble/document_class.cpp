#include <algorithm>
#include <array>

#include "rules/preamble/checks.hpp"
#include "rules/preamble/preamble_reading.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 10> KNOWN_CLASS_OPTIONS = {
    "article",    "a4paper",     "nofooter",    "bookreview",     "shortnames",
    "noheadings", "codesnippet", "letterpaper", "softwarereview", "nokvt"};

bool is_known_option(std::string_view option) {
  return std::find(KNOWN_CLASS_OPTIONS.begin(), KNOWN_CLASS_OPTIONS.end(), option) !=
         KNOWN_CLASS_OPTIONS.end();
}

}  // namespace

// Flags a manuscript set in another class, or in kvt with an option the class
// does not know (a typo there is silently ignored by LaTeX).
//   \documentclass{article}              -> \documentclass[article]{kvt}
//   \documentclass[article,draft]{kvt}   -> \documentclass[article]{kvt}
std::vector<Violation> check_pre_001(const TexInput& input) {
  const auto record = class_and_options(input.facts);
  if (!record) return {};
  const std::size_t pos = record->macro->pos;
  if (record->class_name != "kvt") {
    return {tex_violation(
        input.path, input.line_index(), pos, "KVT-PRE-001",
        "Use \\documentclass[article]{kvt} (or codesnippet / bookreview / softwarereview).")};
  }
  std::string unknown;
  for (const std::string& option : record->options) {
    if (is_known_option(option)) continue;
    if (!unknown.empty()) unknown += ", ";
    unknown += py_repr(option);
  }
  if (unknown.empty()) return {};
  return {tex_violation(input.path, input.line_index(), pos, "KVT-PRE-001",
                        "Unknown kvt class option(s): [" + unknown +
                            "]. Allowed: article, codesnippet, bookreview, softwarereview "
                            "(optionally with shortnames, nokvt).")};
}

}  // namespace kvt
