// Baselines: the findings of a submission recorded once, so later runs report
// only what is new. An entry is a finding's file, rule id and the text of its
// line, never its line number, so lines inserted above it do not unmatch it;
// identical entries match as many findings as there are entries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/config.hpp"
#include "intake/document.hpp"
#include "report/report.hpp"

namespace kvt::cli {

struct BaselineEntry {
  std::string file;
  std::string rule_id;
  std::string line_text;
  auto operator<=>(const BaselineEntry&) const = default;
};

struct Baseline {
  std::optional<std::string> ruleset_version;
  std::vector<BaselineEntry> entries;
};

// The baseline file as JSON (sorted keys), with the current rule-set version.
std::string baseline_json(const std::vector<Violation>& findings,
                          const std::vector<SourceFile>& files);

// The baseline at `path`, or nullopt with `error` saying what is wrong.
std::optional<Baseline> read_baseline(const std::string& path, std::string& error);

// Matches the findings of one run against a baseline: `hide` is the engine's
// filter, and `summary` counts what matched, what went stale and what this
// run could not evaluate.
class BaselineMatcher {
 public:
  BaselineMatcher(const Baseline& baseline, const std::vector<SourceFile>& files);

  bool hide(const Violation& violation);
  BaselineSummary summary(const std::string& path, const ComplianceReport& report,
                          const ToolConfig& config) const;

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  Key key_of(const Violation& violation);

  std::optional<std::string> ruleset_version_;
  std::map<Key, std::uint32_t> left_;  // entries not matched yet, by count
  std::map<std::string, const SourceFile*> files_;
  std::map<std::string, std::vector<std::string>> lines_;  // each file's lines, made on demand
  std::uint32_t matched_ = 0;
};

}  // namespace kvt::cli
