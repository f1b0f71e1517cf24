// `kvt-lint rules RULE-ID`: one rule's whole catalogue record, and whether its
// findings can come with a machine-applicable fix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvt::cli {

// Whether the rule builds a fix for (some of) its findings.
bool rule_can_fix(std::string_view id);

// The record as text, or as a JSON object; nullopt for an id no rule has.
std::optional<std::string> rule_record(std::string_view id, bool json);

}  // namespace kvt::cli
