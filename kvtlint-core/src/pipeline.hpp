// One lint pass from in-memory files to the rendered report: intake,
// configuration from the working directory, the engine, the configured
// renderer. The module and the command both go through here, so they produce
// the same text for the same files and options.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/config.hpp"
#include "intake/document.hpp"
#include "report/report.hpp"

namespace kvt {

struct LintOutcome {
  std::optional<EngineError> error;  // unsupported extension; nothing else ran
  ToolConfig config;
  ComplianceReport report;
  std::string text;  // the rendered report
};

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides);

// What the command settles before a run: which configuration file (nullopt:
// none, not even the working directory's) and how wide a terminal report is.
struct CommandSettings {
  std::optional<std::filesystem::path> config_file;
  std::size_t terminal_width = 120;
};

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const CommandSettings& settings);

// Dispatches on the configured output kind.
std::string render_report(const ComplianceReport& report, const ToolConfig& config,
                          std::size_t terminal_width = 120);

}  // namespace kvt
