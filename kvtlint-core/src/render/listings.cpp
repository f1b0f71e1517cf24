/*
 * Builds the output of the two listing commands from the coverage table and the rule catalogue.
 * Each function either assembles a JSON value and passes it to json_output::write_value, which
 * sorts the keys and sets the layout, or fills terminal rows and passes them to
 * terminal::render_table, which sizes, wraps and boxes them. Both forms end with a line feed.
 */
#include "render/listings.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "catalogue/coverage.hpp"
#include "render/json_output.hpp"
#include "render/terminal.hpp"

namespace kvt::listings {

namespace {

// Puts the separator between items only, so an empty list gives an empty string and a single item
// comes back alone; used to stack a provision's rule ids one per line in one cell.
std::string join(const std::vector<std::string_view>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

std::string coverage_report(bool json) {
  const auto table = coverage::table();
  if (json) {
    // Keys can be added in any order because write_value sorts them byte-wise on output; each
    // provision's rule ids become an array, which is empty when it has no rules.
    nlohmann::json directives = nlohmann::json::array();
    for (const CoverageDirectiveData& d : table) {
      nlohmann::json rules = nlohmann::json::array();
      for (std::string_view id : d.rules())
        rules.push_back(std::string(id));
      directives.push_back({{"id", std::string(d.id)},
                            {"source", std::string(d.source)},
                            {"section", std::string(d.section)},
                            {"status", std::string(d.status)},
                            {"rules", std::move(rules)},
                            {"text", std::string(d.text)},
                            {"reason", std::string(d.reason)}});
    }
    // The counts are taken over the same table that was listed, so they agree with the directives
    // array.
    const coverage::Counts counts = coverage::counts(table);
    const nlohmann::json payload = {{"counts",
                                     {{"checked", counts.checked},
                                      {"partial", counts.partial},
                                      {"not_checked", counts.not_checked},
                                      {"out_of_scope", counts.out_of_scope}}},
                                    {"directives", std::move(directives)}};
    std::string out;
    json_output::write_value(payload, 0, out);
    // write_value stops at the closing bracket, so the single final line feed is added here, as
    // render does for the report.
    out += '\n';
    return out;
  }
  // Only Rules and Provision are left wrappable, so on a narrow console those two are narrowed and
  // wrapped while the directive, source and status columns keep their full width.
  const terminal::Column columns[] = {{"Directive", true, false},
                                      {"Source", true, false},
                                      {"Status", true, false},
                                      {"Rules", false, false},
                                      {"Provision", false, false}};
  std::vector<terminal::Row> rows;
  for (const CoverageDirectiveData& d : table) {
    std::string status(d.status);
    // Underscores become spaces for display only, e.g. a status "not_checked" shows as "not
    // checked"; the JSON form keeps the raw value.
    std::replace(status.begin(), status.end(), '_', ' ');
    rows.push_back({std::string(d.id), std::string(d.source), status, join(d.rules(), "\n"),
                    std::string(d.text)});
  }
  // The table already ends with a line feed after its bottom border; the counts line follows on
  // its own line.
  return terminal::render_table(std::string("Guide provisions"), columns, rows) +
         coverage::counts_line(table) + "\n";
}

std::string rules_report(bool json) {
  if (json) {
    nlohmann::json rules = nlohmann::json::array();
    for (const RuleMeta& rule : catalogue()) {
      nlohmann::json formats = nlohmann::json::array();
      for (std::string_view f : rule.format_list())
        formats.push_back(std::string(f));
      // The url key is present in every entry and holds null when the rule has none, so all
      // entries carry the same keys.
      rules.push_back({{"id", std::string(rule.id)},
                       {"category", std::string(rule.category)},
                       {"severity", std::string(severity_text(rule.severity))},
                       {"confidence", std::string(confidence_text(rule.confidence))},
                       {"title", std::string(rule.title)},
                       {"description", std::string(rule.description)},
                       {"section", std::string(rule.section)},
                       {"formats", std::move(formats)},
                       {"url", rule.url ? nlohmann::json(std::string(*rule.url)) : nullptr}});
    }
    std::string out;
    json_output::write_value(rules, 0, out);
    out += '\n';
    return out;
  }
  // Only Title is wrappable; ids, category, severity and confidence are always kept whole.
  const terminal::Column columns[] = {{"Rule", true, false},
                                      {"Category", true, false},
                                      {"Severity", true, false},
                                      {"Confidence", true, false},
                                      {"Title", false, false}};
  std::vector<terminal::Row> rows;
  for (const RuleMeta& rule : catalogue()) {
    rows.push_back({std::string(rule.id), std::string(rule.category),
                    std::string(severity_text(rule.severity)),
                    std::string(confidence_text(rule.confidence)), std::string(rule.title)});
  }
  return terminal::render_table(std::string("Rules"), columns, rows);
}

}  // namespace kvt::listings
