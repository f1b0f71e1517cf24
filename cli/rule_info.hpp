// `kvt-lint rules` and `kvt-lint rules RULE-ID`: the rules by family, and one
// rule's catalogue record with its page (docs/rules/<id>.md, compiled in), so
// the command explains a rule without the repository at hand. The language
// server's hover shows the same text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvt::cli {

// How a rule's text is written: plain text (for a pipe or a file), plain text
// with bold headings (for a terminal), or the page's own markdown (for an
// editor's hover).
enum class RuleTextStyle { Plain, Terminal, Markdown };

// Whether the rule builds a fix for (some of) its findings.
bool rule_can_fix(std::string_view id);

// The rule's page as written, in markdown; nullopt for an id no rule has.
std::optional<std::string_view> rule_page(std::string_view id);

// One rule explained. Plain and Terminal: the title, the catalogue record one
// field a line, then the page as text. Markdown: the page as written.
// nullopt for an id no rule has.
std::optional<std::string> rule_help(std::string_view id, RuleTextStyle style);

// The record and its page as one JSON object with snake_case keys.
std::optional<std::string> rule_record_json(std::string_view id);

// Every rule's id and title, by family in the order of the report.
std::string rules_by_family(RuleTextStyle style);

}  // namespace kvt::cli
