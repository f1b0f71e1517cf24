#include "pipeline.hpp"

#include <filesystem>
#include <functional>
#include <variant>

#include "engine/engine.hpp"
#include "render/html_output.hpp"
#include "render/json_output.hpp"
#include "render/sarif.hpp"
#include "render/terminal.hpp"

namespace kvt {

std::string render_report(const ComplianceReport& report, const ToolConfig& config,
                          std::size_t terminal_width) {
  switch (config.output) {
    case OutputKind::Json:
      return json_output::render(report);
    case OutputKind::Html:
      return html_output::render(report, config.mode == ReportMode::Reviewer);
    case OutputKind::Sarif:
      return sarif::render(report, config);
    case OutputKind::Terminal:
      break;
  }
  return terminal::render(report, config, terminal_width);
}

namespace {

LintOutcome run_with(const std::vector<SourceFile>& files,
                     const std::function<ToolConfig()>& load_config, std::size_t terminal_width) {
  LintOutcome outcome;
  auto parsed = ParsedDocument::from_sources(files);
  if (auto* failure = std::get_if<EngineError>(&parsed)) {
    outcome.error = std::move(*failure);
    return outcome;
  }
  outcome.config = load_config();
  outcome.report = engine::run(outcome.config, std::get<ParsedDocument>(parsed));
  outcome.text = render_report(outcome.report, outcome.config, terminal_width);
  return outcome;
}

}  // namespace

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides) {
  return run_with(
      files,
      [&] {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) cwd = ".";
        return config::load(cwd, overrides);
      },
      terminal::kConsoleWidth);
}

LintOutcome lint_and_render(const std::vector<SourceFile>& files, const RawOverrides& overrides,
                            const CommandSettings& settings) {
  return run_with(
      files, [&] { return config::load_file(settings.config_file, overrides); },
      settings.terminal_width);
}

}  // namespace kvt
