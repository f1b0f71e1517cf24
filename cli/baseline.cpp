/*
 * Writes, reads and applies baselines of rule findings. baseline_json records each finding other
 * than a parse problem as its normalized path, rule id and the text of its line, sorted.
 * read_baseline checks that same shape back into a Baseline and rejects the whole file on any bad
 * entry. A BaselineMatcher is built from a baseline and the run's sources; hide is called per
 * finding and consumes one count of a matching entry, and summary, called afterwards, splits what
 * is left into stale and unevaluated entries. The matcher stores pointers into the files vector,
 * so that vector must outlive it.
 */
#include "baseline.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "render/json_output.hpp"

namespace kvt::cli {

namespace {

using nlohmann::json;

// Paths as given may differ only in spelling ("./a.tex", "a.tex").
std::string normal_path(const std::string& path) {
  // Example: "./a.tex" and "chapters/../a.tex" both become "a.tex". A path that normalizes to an
  // empty string is kept as given.
  const std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
  return normal.empty() ? path : normal;
}

// The lines of a file as the core numbers them: after a byte-order mark, split
// at line feeds, each without its line end (a carriage return before the line
// feed included), so a file keeps its entries when its line ends change.
std::vector<std::string> split_lines(std::string_view text) {
  // Example: "a\r\nb\n" gives "a", "b" and a final empty line, and an empty text gives one empty
  // line. A lone carriage return without a line feed does not split a line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string line_of(const std::vector<std::string>& lines, std::uint32_t line) {
  return line >= 1 && line <= lines.size() ? lines[line - 1] : std::string();
}

bool recorded(const Violation& violation) {
  // Parse problems are not rule findings: they are always reported.
  return violation.rule_id != kParseRuleId;
}

}  // namespace

std::string baseline_json(const std::vector<Violation>& findings,
                          const std::vector<SourceFile>& files) {
  // Sources are looked up by the path exactly as the finding spells it, and only the stored entry
  // path is normalized. If a path appears twice, the first contents win.
  std::map<std::string, std::vector<std::string>> lines;
  for (const SourceFile& file : files)
    lines.try_emplace(file.path, split_lines(file.contents));
  std::vector<BaselineEntry> entries;
  for (const Violation& v : findings) {
    if (!recorded(v)) continue;
    const auto it = lines.find(v.file);
    entries.push_back({normal_path(v.file), v.rule_id,
                       it == lines.end() ? std::string() : line_of(it->second, v.line)});
  }
  // Sorted, so that a baseline kept under version control changes only where findings do.
  std::sort(entries.begin(), entries.end());
  json list = json::array();
  for (const BaselineEntry& entry : entries) {
    json item = json::object();
    item["file"] = entry.file;
    item["line_text"] = entry.line_text;
    item["rule_id"] = entry.rule_id;
    list.push_back(std::move(item));
  }
  json doc = json::object();
  doc["findings"] = std::move(list);
  const RuleSetInfo info = rule_set();
  // ruleset_version is written as null when the rule set carries no version.
  doc["ruleset_version"] = info.version ? json(*info.version) : json(nullptr);
  std::string out;
  json_output::write_value(doc, 0, out);
  out += '\n';
  return out;
}

std::optional<Baseline> read_baseline(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  // A missing or unopenable file leaves the stream failed, and a read error sets bad; either way
  // nothing is parsed.
  if (!in || in.bad()) {
    error = "cannot read baseline " + path;
    return std::nullopt;
  }
  // Parsing with exceptions turned off gives a discarded value on malformed input, which is the
  // first thing checked below.
  const json doc = json::parse(buffer.str(), nullptr, false);
  const auto invalid = [&](std::string_view why) {
    error = "baseline " + path + " is not a kvt-lint baseline (" + std::string(why) + ")";
    return std::nullopt;
  };
  if (doc.is_discarded()) return invalid("not valid JSON");
  if (!doc.is_object()) return invalid("not a JSON object");
  const auto findings = doc.find("findings");
  if (findings == doc.end() || !findings->is_array()) return invalid("no \"findings\" list");
  Baseline baseline;
  // ruleset_version may be absent or null; any other non-string value rejects the file.
  if (const auto version = doc.find("ruleset_version"); version != doc.end()) {
    if (version->is_string()) {
      baseline.ruleset_version = version->get<std::string>();
    } else if (!version->is_null()) {
      return invalid("\"ruleset_version\" is not a string");
    }
  }
  for (const json& item : *findings) {
    const auto field = [&](const char* name) -> const json* {
      if (!item.is_object()) return nullptr;
      const auto it = item.find(name);
      return it != item.end() && it->is_string() ? &*it : nullptr;
    };
    const json* file = field("file");
    const json* rule_id = field("rule_id");
    const json* line_text = field("line_text");
    // A single malformed entry rejects the whole baseline instead of being skipped, while extra
    // fields in an entry are ignored.
    if (file == nullptr || rule_id == nullptr || line_text == nullptr) {
      return invalid("a finding without string \"file\", \"rule_id\" and \"line_text\"");
    }
    baseline.entries.push_back({normal_path(file->get<std::string>()), rule_id->get<std::string>(),
                                line_text->get<std::string>()});
  }
  return baseline;
}

BaselineMatcher::BaselineMatcher(const Baseline& baseline, const std::vector<SourceFile>& files)
    : ruleset_version_(baseline.ruleset_version) {
  for (const BaselineEntry& entry : baseline.entries)
    ++left_[{entry.file, entry.rule_id, entry.line_text}];
  for (const SourceFile& file : files)
    files_.try_emplace(file.path, &file);
}

BaselineMatcher::Key BaselineMatcher::key_of(const Violation& violation) {
  // A file's lines are split once, on first use, and cached in lines_. A file not among the
  // sources caches an empty list, so its key has empty line text, just as baseline_json writes it.
  auto lines = lines_.find(violation.file);
  if (lines == lines_.end()) {
    const auto file = files_.find(violation.file);
    lines = lines_
                .emplace(violation.file, file == files_.end() ? std::vector<std::string>()
                                                              : split_lines(file->second->contents))
                .first;
  }
  return {normal_path(violation.file), violation.rule_id, line_of(lines->second, violation.line)};
}

bool BaselineMatcher::hide(const Violation& violation) {
  if (!recorded(violation)) return false;
  const auto it = left_.find(key_of(violation));
  // Exhausted keys stay in left_ with a count of zero and add nothing to the summary.
  if (it == left_.end() || it->second == 0) return false;
  --it->second;
  ++matched_;
  return true;
}

BaselineSummary BaselineMatcher::summary(const std::string& path, const ComplianceReport& report,
                                         const ToolConfig& config) const {
  // The rules that ran this time: every registered one neither ignored nor skipped.
  std::set<std::string> ran;
  // Starts from every rule the engine orders plus the project rules, then removes the ignored ones
  // and those the report says were skipped.
  for (const auto& [rule_id, row] : engine::ordered_rules())
    ran.emplace(rule_id);
  for (const std::string_view rule_id : project_rule_ids())
    ran.emplace(rule_id);
  for (const std::string& rule_id : config.ignore_rules)
    ran.erase(rule_id);
  for (const SkippedRule& skipped : report.skipped_rules)
    ran.erase(skipped.rule_id);
  std::set<std::string> linted;
  for (const auto& [file, source] : files_)
    linted.insert(normal_path(file));

  BaselineSummary summary;
  summary.path = path;
  summary.ruleset_version = ruleset_version_;
  summary.matched = matched_;
  // An unmatched entry counts as stale only when its file was linted and its rule ran, because
  // only then has the finding really gone. Otherwise this run could not have reproduced it, and it
  // counts as unevaluated.
  for (const auto& [key, count] : left_) {
    const auto& [file, rule_id, line_text] = key;
    (linted.count(file) && ran.count(rule_id) ? summary.stale : summary.unevaluated) += count;
  }
  return summary;
}

}  // namespace kvt::cli
