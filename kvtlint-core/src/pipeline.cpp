/*
 * Runs one lint pass: it picks a configuration, parses the files into one ParsedDocument, runs the
 * engine over it, and renders the report in the configured output form. lint_files stops after the
 * engine; lint_and_render adds rendering on top of it. An intake error ends the pass early, and
 * the outcome then carries only that error.
 */
#include "pipeline.hpp"

#include <filesystem>
#include <memory>
#include <variant>

#include "render/html_output.hpp"
#include "render/json_output.hpp"
#include "render/sarif.hpp"
#include "render/terminal.hpp"

namespace kvt {

// Only HTML reads the report mode, only SARIF reads the byte map, and only the terminal form,
// reached by falling out of the switch, reads the width.
std::string render_report(const ComplianceReport& report, const ToolConfig& config,
                          const SourceBytes* bytes, std::size_t terminal_width) {
  switch (config.output) {
    case OutputKind::Json:
      return json_output::render(report);
    case OutputKind::Html:
      return html_output::render(report, config.mode == ReportMode::Reviewer);
    case OutputKind::Sarif:
      return sarif::render(report, config, bytes);
    case OutputKind::Terminal:
      break;
  }
  return terminal::render(report, config, terminal_width);
}

ToolConfig load_config(const RawOverrides& overrides) {
  std::error_code ec;
  // The error_code overload reports failure without throwing; the pass then falls back to ".".
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) cwd = ".";
  return config::load(cwd, overrides);
}

ToolConfig load_config(const RawOverrides& overrides, const CommandSettings& settings) {
  // The working directory is not consulted here; the file choice, nullopt included, is passed to
  // load_file as given.
  return config::load_file(settings.config_file, overrides);
}

namespace {

// On an intake error, config, report and parsed stay default-constructed and the engine never
// runs.
LintOutcome run_parsed(std::variant<ParsedDocument, EngineError> parsed, const ToolConfig& config,
                       const engine::ViolationFilter* filter,
                       const engine::ProjectFindings* project_findings) {
  LintOutcome outcome;
  if (auto* failure = std::get_if<EngineError>(&parsed)) {
    outcome.error = std::move(*failure);
    return outcome;
  }
  // The config is copied in first so that the engine, and later the renderer, read the outcome's
  // own copy.
  outcome.config = config;
  // The report is computed from the shared document, which is then moved into the outcome; moving
  // the pointer leaves the document in place for whatever the report refers to.
  auto document =
      std::make_shared<const ParsedDocument>(std::move(std::get<ParsedDocument>(parsed)));
  outcome.report = engine::run_impl(outcome.config, *document, project_findings, filter);
  outcome.parsed = std::move(document);
  return outcome;
}

}  // namespace

LintOutcome lint_files(const std::vector<SourceFile>& files, const ToolConfig& config,
                       const engine::ViolationFilter* filter,
                       const engine::ProjectFindings* project_findings, Preparsed* preparsed) {
  return run_parsed(ParsedDocument::from_sources(files, preparsed), config, filter,
                    project_findings);
}

LintOutcome lint_files(std::vector<SourceFile>&& files, const ToolConfig& config,
                       const engine::ViolationFilter* filter,
                       const engine::ProjectFindings* project_findings, Preparsed* preparsed) {
  auto parsed = ParsedDocument::from_sources(files, preparsed);
  // The parsed documents hold their own texts.
  std::vector<SourceFile>().swap(files);
  return run_parsed(std::move(parsed), config, filter, project_findings);
}

namespace {

LintOutcome lint(const std::vector<SourceFile>& files, const ToolConfig& config,
                 const engine::ProjectFindings* project_findings, std::size_t terminal_width) {
  // No filter: every finding counts toward the rules.
  LintOutcome outcome = lint_files(files, config, nullptr, project_findings);
  if (outcome.error) return outcome;
  // Only SARIF places fixes in bytes; the other reports need no byte map.
  std::optional<SourceBytes> bytes;
  // The byte map is built from the caller's files, still intact because this overload only borrows
  // them.
  if (config.output == OutputKind::Sarif) bytes.emplace(files);
  outcome.text =
      render_report(outcome.report, outcome.config, bytes ? &*bytes : nullptr, terminal_width);
  return outcome;
}

}  // namespace

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides) {
  return lint(files, load_config(overrides), nullptr, terminal::kConsoleWidth);
}

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const engine::ProjectFindings& project_findings) {
  return lint(files, load_config(overrides), &project_findings, terminal::kConsoleWidth);
}

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const CommandSettings& settings) {
  // Both the configuration file and the terminal width come from the command's settings, not from
  // defaults.
  return lint(files, load_config(overrides, settings), nullptr, settings.terminal_width);
}

}  // namespace kvt
