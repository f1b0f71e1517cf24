// One lint pass from in-memory files to the rendered report: intake,
// configuration from the working directory, the engine, the configured
// renderer. The module and the command both go through here, so they produce
// the same text for the same files and options.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/config.hpp"
#include "engine/engine.hpp"
#include "intake/document.hpp"
#include "render/fix_bytes.hpp"
#include "report/report.hpp"

namespace kvt {

struct LintOutcome {
  std::optional<EngineError> error;  // unsupported extension; nothing else ran
  ToolConfig config;
  ComplianceReport report;
  std::string text;  // the rendered report
  // The parsed files, kept with the outcome so that its owner decides when
  // they are freed (a command about to exit need not free them at all).
  std::shared_ptr<const ParsedDocument> parsed;
};

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides);
// The same pass with the findings of a project resolver for the two project
// rules (the form above counts them as applied and passed).
LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const engine::ProjectFindings& project_findings);

// What the command settles before a run: which configuration file (nullopt:
// none, not even the working directory's) and how wide a terminal report is.
struct CommandSettings {
  std::optional<std::filesystem::path> config_file;
  std::size_t terminal_width = 120;
};

// The pass under the command's settings instead of the working directory's
// configuration.
LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const CommandSettings& settings);

// The configuration of a run in the working directory, under `overrides`.
ToolConfig load_config(const RawOverrides& overrides);
// The configuration from the command's settings, under `overrides`.
ToolConfig load_config(const RawOverrides& overrides, const CommandSettings& settings);

// The run without its rendering (`text` stays empty): intake and the engine
// under `config`, `filter` dropping findings before rules are counted.
// `project_findings`, when given, are a project resolver's findings for the
// two project rules; `preparsed`, trees of these very files read before (taken).
LintOutcome lint_files(const std::vector<SourceFile>& files, const ToolConfig& config,
                       const engine::ViolationFilter* filter = nullptr,
                       const engine::ProjectFindings* project_findings = nullptr,
                       Preparsed* preparsed = nullptr);
// The same, taking the files: their texts are freed once parsed, so that the
// rules run without the files as read held beside their parsed forms.
LintOutcome lint_files(std::vector<SourceFile>&& files, const ToolConfig& config,
                       const engine::ViolationFilter* filter = nullptr,
                       const engine::ProjectFindings* project_findings = nullptr,
                       Preparsed* preparsed = nullptr);

// Dispatches on the configured output kind; `bytes`, the submitted texts,
// place SARIF fix regions in the files' bytes; a terminal report is
// `terminal_width` columns wide.
std::string render_report(const ComplianceReport& report, const ToolConfig& config,
                          const SourceBytes* bytes = nullptr, std::size_t terminal_width = 120);

}  // namespace kvt
