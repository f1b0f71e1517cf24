// The command's own ways of showing a lint run, beside the four reports of the
// core: one line per finding for editors (`concise`), GitHub Actions workflow
// commands (`github`), the closing summary line, the per-rule statistics, and
// colour laid over a terminal report after it has been laid out.
#pragma once

#include <string>
#include <string_view>

#include "report/report.hpp"

namespace kvt::cli {

// `path:line:col: severity RULE-ID message — suggestion`, one line per finding
// in report order; findings without a column drop the `:col` part.
std::string render_concise(const ComplianceReport& report);

// `::error file=...,line=...,col=...,title=RULE-ID::message — suggestion`;
// info findings become notices.
std::string render_github(const ComplianceReport& report);

// Workflow-command escaping: the message form, and the property form that also
// protects the ':' and ',' separating properties.
std::string escape_github_data(std::string_view text);
std::string escape_github_property(std::string_view text);

// `N findings (E errors, W warnings, I infos) in F files; X fixable with --fix`.
std::string summary_line(const ComplianceReport& report);

// One row per rule with findings: id, count, how many carry a fix, title; most
// frequent first, ties by rule id.
std::string render_statistics(const ComplianceReport& report);

// A terminal report with its severity cells and rule ids in ANSI colour. Only
// whole cells are wrapped, after layout, so column widths stay as they were.
std::string colorize_terminal(std::string_view text);

}  // namespace kvt::cli
