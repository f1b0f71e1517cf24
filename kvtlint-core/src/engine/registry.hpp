// The rule registry: every rule row of every family, in registry order. A new
// rule is one function in its family's folder and one row in that family's
// table (scripts/new_rule.py starts both); a new family is one line in
// registry.cpp.
#pragma once

#include <span>
#include <string_view>

#include "rules/rule.hpp"

namespace kvt {

// Every registered row: the family tables in registry order.
std::span<const RuleRow> registered_rules();

// Catalogue rules whose functions are not written yet. The engine does not
// know them; their categories stay SKIPPED until their family lands and takes
// them off this list.
std::span<const std::string_view> rules_not_built_yet();

// The rules the engine runs itself from a multi-file resolver's findings.
std::span<const std::string_view> project_rule_ids();

// Whether the registered rule `id` declares fixes (its row's `Fixes::Yes`);
// false for any other id, the project rules included. What the command, the
// server and the rule pages say about "can fix".
bool rule_declares_fix(std::string_view id);

}  // namespace kvt
