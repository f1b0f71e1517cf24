/*
 * Assembles the SARIF log as a nlohmann JSON value and writes it with json_output's writer.
 * assemble splits the report's violations into parse problems, which become tool-execution
 * notifications, and rule findings, which become results; it sorts both lists, builds the driver
 * with every rule descriptor and leaves the run's results array empty. to_payload then fills that
 * array in memory, while render passes it to the writer as a StreamedArray so each result is built
 * only when it is written. A Relativiser held in the Assembly turns file paths into URIs relative
 * to the source root and caches one per file string.
 */
#include "render/sarif.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "render/json_output.hpp"

namespace kvt::sarif {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The {"text": ...} object SARIF uses for messages and descriptions.
json text_object(std::string_view text) {
  json out = json::object();
  out["text"] = std::string(text);
  return out;
}

// The components that carry meaning: the empty piece a trailing separator
// leaves and every "." are dropped.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    // For "a/./b/" the loop sees "a", ".", "b" and an empty last piece, and keeps "a" and "b".
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

// Joins only the first `count` parts, which lets resolve_path try ever shorter ancestors from one
// component list.
fs::path join(const std::vector<fs::path>& parts, std::size_t count) {
  fs::path out;
  for (std::size_t i = 0; i < count; ++i)
    out /= parts[i];
  return out;
}

// True for a bare root-directory component such as "/", which has a root directory but no file
// name; a root name is tested separately through has_root_name.
bool is_root(const fs::path& part) {
  return part.has_root_directory() && !part.has_filename();
}

// "." dropped, ".." removes the name before it (a ".." right after the root is dropped).
fs::path normalise_lexically(const std::vector<fs::path>& parts) {
  std::vector<fs::path> kept;
  for (const fs::path& part : parts) {
    // Traces: "x/../../y" removes x at the first "..", keeps the second because no name is left to
    // remove, and gives "../y"; "/a/../.." gives "/" because a ".." right after the root is
    // dropped.
    if (part == "..") {
      if (!kept.empty() && kept.back() != ".." && !kept.back().has_root_name() &&
          !is_root(kept.back())) {
        kept.pop_back();
        continue;
      }
      if (!kept.empty() && is_root(kept.back())) continue;
    }
    kept.push_back(part);
  }
  return join(kept, kept.size());
}

// Resolves paths against one source root, remembering each file's URI: a
// report names few files many times over, and every resolution costs system calls.
class Relativiser {
 public:
  // base_ is built from root_ in the initialiser list, which works only because root_ is declared
  // before base_; the root is resolved once here rather than once per file.
  explicit Relativiser(std::string_view source_root)
      : root_(source_root), base_(components(resolve_path(root_))) {}

  // Keyed by the exact string given, so two spellings of one file are each resolved once and map
  // to the same URI. The returned reference stays valid after later insertions, since
  // unordered_map does not move its elements on rehash.
  const std::string& uri(const std::string& file) {
    auto found = cache_.find(file);
    if (found == cache_.end()) found = cache_.emplace(file, compute(file)).first;
    return found->second;
  }

  std::string compute(std::string_view file) const {
    const fs::path given(file);
    // A relative file is joined onto the source root, not the working directory, before it is
    // resolved.
    const auto target =
        components(given.is_absolute() ? resolve_path(given) : resolve_path(root_ / given));
    // Climbs out of the root with one ".." per unshared root component, then descends into the
    // rest of the target. With root /src/proj, "lib/a.c" gives "lib/a.c"; "/src/other/b.c" shares
    // "/" and "src" and gives "../other/b.c"; the root itself gives ".".
    std::size_t common = 0;
    while (common < base_.size() && common < target.size() && base_[common] == target[common])
      ++common;
    fs::path relative;
    for (std::size_t i = common; i < base_.size(); ++i)
      relative /= "..";
    for (std::size_t i = common; i < target.size(); ++i)
      relative /= target[i];
    if (relative.empty()) return ".";
    return as_posix(relative);
  }

 private:
  fs::path root_;
  std::vector<fs::path> base_;
  std::unordered_map<std::string, std::string> cache_;
};

json location_with_uri(const Violation& violation, const std::string& uri) {
  json region = json::object();
  // startLine is always written, startColumn only when the finding has a column.
  region["startLine"] = violation.line;
  if (violation.column) region["startColumn"] = *violation.column;
  json physical = json::object();
  physical["artifactLocation"] = json{{"uri", uri}};
  physical["region"] = std::move(region);
  json out = json::object();
  out["physicalLocation"] = std::move(physical);
  return out;
}

json fix_value(const Violation& violation, const std::string& uri, const SourceBytes* bytes) {
  // The region is counted in bytes of the submitted file, which is how
  // consumers apply it. Without the file texts it falls back on the fix's own
  // offsets, which are bytes only for ASCII text. A reversed span deletes nothing.
  const Fix& fix = *violation.fix;
  const std::optional<ByteSpan> span = bytes != nullptr ? bytes->fix_span(violation) : std::nullopt;
  json deleted = json::object();
  if (span) {
    deleted["byteOffset"] = span->offset;
    deleted["byteLength"] = span->length;
  } else {
    deleted["byteOffset"] = fix.start;
    deleted["byteLength"] = fix.end >= fix.start ? fix.end - fix.start : 0;
  }
  json replacement = json::object();
  replacement["deletedRegion"] = std::move(deleted);
  // Inserted as --fix inserts it: in the file's own line ends.
  replacement["insertedContent"] =
      text_object(bytes != nullptr ? bytes->inserted_text(violation) : fix.replacement);
  json change = json::object();
  change["artifactLocation"] = json{{"uri", uri}};
  change["replacements"] = json::array({std::move(replacement)});
  json out = json::object();
  out["artifactChanges"] = json::array({std::move(change)});
  out["description"] = text_object(fix.description);
  return out;
}

json result_with_uri(const Violation& violation, const std::string& uri,
                     const SourceBytes* bytes = nullptr) {
  json out = json::object();
  // fixes appears only for findings that carry a fix; result_value passes no bytes, so its fix
  // regions use the fix's own offsets.
  if (violation.fix) out["fixes"] = json::array({fix_value(violation, uri, bytes)});
  out["level"] = std::string(level_text(violation.severity));
  out["locations"] = json::array({location_with_uri(violation, uri)});
  out["message"] = text_object(violation.message);
  out["ruleId"] = violation.rule_id;
  return out;
}

// A parse problem points at the parse pseudo-rule's descriptor instead of carrying a ruleId, and
// its level is always error.
json notification_with_uri(const Violation& violation, const std::string& uri) {
  json out = json::object();
  out["descriptor"] = json{{"id", std::string(kParseRuleId)}};
  out["level"] = "error";
  out["locations"] = json::array({location_with_uri(violation, uri)});
  out["message"] = text_object(violation.message);
  return out;
}

bool sarif_order(const Violation* a, const Violation* b) {
  // Orders by file byte-wise, then line, then column with a missing column taken as 0 so it sorts
  // before column 1, then rule id; entries equal on all four keep their input order under
  // stable_sort.
  if (const int c = a->file.compare(b->file); c != 0) return c < 0;
  if (a->line != b->line) return a->line < b->line;
  const std::uint32_t ca = a->column.value_or(0);
  const std::uint32_t cb = b->column.value_or(0);
  if (ca != cb) return ca < cb;
  return a->rule_id.compare(b->rule_id) < 0;
}

}  // namespace

// Info maps to SARIF's "note"; a value outside the three enumerators falls through to "warning".
std::string_view level_text(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "note";
  }
  return "warning";
}

// Each of these three goes through relativise, which builds a fresh Relativiser, so the root and
// the file are resolved again on every call and nothing is cached.
json location_value(const Violation& violation, std::string_view source_root) {
  return location_with_uri(violation, relativise(violation.file, source_root));
}

json result_value(const Violation& violation, std::string_view source_root) {
  return result_with_uri(violation, relativise(violation.file, source_root));
}

json notification_value(const Violation& violation, std::string_view source_root) {
  return notification_with_uri(violation, relativise(violation.file, source_root));
}

json rule_descriptor(const RuleMeta& rule) {
  const std::string id(rule.id);
  std::string short_text(rule.title);
  // The short description is the title with the section in parentheses unless the section is empty
  // or "internal"; fullDescription keeps the bare title.
  if (!rule.section.empty() && rule.section != "internal") {
    short_text += " (";
    short_text += rule.section;
    short_text += ')';
  }
  const RecallStat measured = recall(rule.id);
  // tp and fn are summed in 64 bits so the total cannot wrap.
  const std::uint64_t n = static_cast<std::uint64_t>(measured.tp) + measured.fn;
  const std::uint32_t min_n = recall_run().min_plants;
  // With min_n 10: tp 4 and fn 3 give n 7, state "limited" and a null percent; tp 9 and fn 1 give
  // "measured" with a percent; tp 0 and fn 0 give "unmeasured". The n != 0 test keeps percent null
  // when min_n is 0 and nothing was measured.
  const char* state = n == 0 ? "unmeasured" : n < min_n ? "limited" : "measured";
  json recall_object = json::object();
  recall_object["state"] = state;
  recall_object["tp"] = measured.tp;
  recall_object["fn"] = measured.fn;
  recall_object["percent"] = n != 0 && n >= min_n ? json(measured.percent()) : json(nullptr);

  json properties = json::object();
  properties["tags"] = json::array({std::string(rule.category)});
  properties["confidence"] = std::string(confidence_text(rule.confidence));
  properties["recall"] = std::move(recall_object);

  json out = json::object();
  out["id"] = id;
  out["name"] = id;
  out["shortDescription"] = text_object(short_text);
  out["fullDescription"] = text_object(rule.title);
  out["defaultConfiguration"] = json{{"level", std::string(level_text(rule.severity))}};
  out["properties"] = std::move(properties);
  if (rule.url) out["helpUri"] = std::string(*rule.url);
  return out;
}

// Same shape as rule_descriptor's output so every descriptor reads alike, but with null
// confidence, a zero "unmeasured" recall and no helpUri.
json parse_rule_descriptor() {
  json recall_object = json::object();
  recall_object["state"] = "unmeasured";
  recall_object["tp"] = 0;
  recall_object["fn"] = 0;
  recall_object["percent"] = nullptr;
  json properties = json::object();
  properties["tags"] = json::array({"parse"});
  properties["confidence"] = nullptr;
  properties["recall"] = std::move(recall_object);

  json out = json::object();
  out["id"] = std::string(kParseRuleId);
  out["name"] = std::string(kParseRuleId);
  out["shortDescription"] = text_object("Parser failed to process the input file.");
  out["fullDescription"] = text_object(
      "Emitted when the parser could not analyse a file. The file is reported under "
      "runs[0].invocations[0].toolExecutionNotifications rather than runs[0].results.");
  out["defaultConfiguration"] = json{{"level", "error"}};
  out["properties"] = std::move(properties);
  return out;
}

json catalogue_rules() {
  std::vector<std::pair<std::string, json>> descriptors;
  for (const RuleMeta& rule : catalogue())
    descriptors.emplace_back(std::string(rule.id), rule_descriptor(rule));
  descriptors.emplace_back(std::string(kParseRuleId), parse_rule_descriptor());
  // std::string comparison is byte-wise, so the parse pseudo-rule lands wherever its id falls
  // among the others, and stable_sort keeps catalogue order among equal ids.
  std::stable_sort(descriptors.begin(), descriptors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& [id, descriptor] : descriptors)
    out.push_back(std::move(descriptor));
  return out;
}

namespace {

// The log with an empty results array, and what it takes to fill that array.
struct Assembly {
  json log;
  // Pointers into report.violations, so the report must outlive the Assembly.
  std::vector<const Violation*> findings;
  Relativiser paths;
  const SourceBytes* bytes = nullptr;

  json result(std::size_t i) {
    return result_with_uri(*findings[i], paths.uri(findings[i]->file), bytes);
  }
  // Usable only after assemble has built the log; it names the empty array that to_payload fills
  // and that render streams in place of.
  json& results() { return log["runs"][0]["results"]; }
};

void assemble(const ComplianceReport& report, Assembly& into) {
  std::vector<const Violation*> problems;
  for (const Violation& violation : report.violations)
    (violation.rule_id == kParseRuleId ? problems : into.findings).push_back(&violation);
  for (auto* list : {&problems, &into.findings}) {
    // The sort runs only when a list is out of order, which spares its cost when the findings
    // already arrive in this order.
    if (!std::is_sorted(list->begin(), list->end(), sarif_order))
      std::stable_sort(list->begin(), list->end(), sarif_order);
  }

  json notifications = json::array();
  for (const Violation* violation : problems)
    notifications.push_back(notification_with_uri(*violation, into.paths.uri(violation->file)));

  json invocation = json::object();
  // Stays true even when files failed to parse; those failures are reported as notifications
  // instead.
  invocation["executionSuccessful"] = true;
  invocation["toolExecutionNotifications"] = std::move(notifications);

  json driver = json::object();
  driver["informationUri"] = std::string(kInformationUri);
  driver["name"] = "kvt-lint";
  driver["rules"] = catalogue_rules();
  driver["version"] = report.tool_version;

  json run = json::object();
  run["invocations"] = json::array({std::move(invocation)});
  run["results"] = json::array();
  run["tool"] = json{{"driver", std::move(driver)}};
  if (const auto& baseline = report.baseline) {
    // The findings a baseline hid are not results; the run says how many there were.
    json summary = json::object();
    summary["matched"] = baseline->matched;
    summary["path"] = baseline->path;
    // Written as null when the baseline records no rule-set version, so the key is always present.
    summary["ruleset_version"] =
        baseline->ruleset_version ? json(*baseline->ruleset_version) : json(nullptr);
    summary["stale"] = baseline->stale;
    summary["unevaluated"] = baseline->unevaluated;
    run["properties"] = json{{"baseline", std::move(summary)}};
  }

  into.log = json::object();
  into.log["$schema"] = std::string(kSchemaUri);
  into.log["runs"] = json::array({std::move(run)});
  into.log["version"] = "2.1.0";
}

}  // namespace

json to_payload(const ComplianceReport& report, const ToolConfig& config,
                const SourceBytes* bytes) {
  Assembly assembly{json(), {}, Relativiser(config.source_root), bytes};
  assemble(report, assembly);
  json& results = assembly.results();
  // Reserving first avoids repeated reallocation while results are appended one by one.
  results.get_ref<json::array_t&>().reserve(assembly.findings.size());
  for (std::size_t i = 0; i < assembly.findings.size(); ++i)
    results.push_back(assembly.result(i));
  return std::move(assembly.log);
}

std::string render(const ComplianceReport& report, const ToolConfig& config,
                   const SourceBytes* bytes) {
  Assembly assembly{json(), {}, Relativiser(config.source_root), bytes};
  assemble(report, assembly);
  // slot points at the still-empty results array inside the log; the writer writes one result per
  // finding in its place. independent is false because result() inserts into the Relativiser's
  // cache, so elements must be made one at a time.
  const json_output::StreamedArray results{&assembly.results(), assembly.findings.size(),
                                           [&](std::size_t i) { return assembly.result(i); },
                                           nullptr,
                                           /*independent=*/false};
  std::string out;
  // A capacity guess of 64 KiB for the driver and rule list plus 768 bytes per violation.
  out.reserve(64 * 1024 + report.violations.size() * 768);
  json_output::write_value(assembly.log, 0, out, results);
  out += '\n';
  return out;
}

std::string relativise(std::string_view path, std::string_view source_root) {
  // A one-off Relativiser, so nothing is cached between calls.
  return Relativiser(source_root).compute(path);
}

fs::path resolve_path(const fs::path& path) {
  std::error_code ec;
  // canonical resolves links but needs the path to exist; when it fails, the steps below still
  // produce an absolute path where the working directory can be read.
  if (fs::path canonical = fs::canonical(path, ec); !ec) return canonical;

  fs::path absolute = path;
  if (!path.is_absolute()) {
    fs::path cwd = fs::current_path(ec);
    // If the working directory cannot be read, the path stays relative.
    if (ec) cwd.clear();
    absolute = cwd / path;
  }
  // Walk up to the deepest ancestor that exists and put the rest back on it.
  const auto parts = components(absolute);
  std::size_t kept = parts.size();
  // Drops one trailing component at a time and tries canonical on what is left. The walk stops
  // before a "..", a root or a root name, so none of those is ever among the re-appended
  // components. With /home/u existing and /home/u/new/f.c missing, canonical(/home/u) is returned
  // with "new/f.c" appended.
  while (kept > 0) {
    const fs::path& last = parts[kept - 1];
    if (last == ".." || is_root(last) || last.has_root_name()) break;
    --kept;
    // Stops before canonical would be asked for an empty path.
    if (kept == 0) break;
    fs::path ancestor = fs::canonical(join(parts, kept), ec);
    if (!ec) {
      for (std::size_t i = kept; i < parts.size(); ++i)
        ancestor /= parts[i];
      return ancestor;
    }
  }
  // When no ancestor resolves, the path is only normalised lexically, with links left as written.
  return normalise_lexically(parts);
}

std::string as_posix(const fs::path& path) {
  std::string out;
  // A root component replaces what was built, and later pieces join with "/", so "/a/b" gives
  // "/a/b" with no doubled slash; a "." is kept only as the first piece, and the result goes
  // through sanitize_utf8.
  for (const fs::path& part : path) {
    std::string piece = part.string();
    if (piece.empty()) continue;
    if (is_root(part)) {
      out = piece;
      continue;
    }
    if (piece == "." && !out.empty()) continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += piece;
  }
  return sanitize_utf8(out);
}

}  // namespace kvt::sarif
