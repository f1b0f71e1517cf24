// The whole run: the input is split at form feeds into a .tex, a .bib and an
// .Rmd file, linted with every registered rule, and rendered in every output
// format and both modes. Inputs are made valid UTF-8 first, as both front
// doors (the module and the command) only ever hand over valid text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "pipeline.hpp"

namespace {

using kvt::fuzz::require;

std::vector<kvt::SourceFile> split_files(std::string_view input) {
  constexpr std::array<std::string_view, 3> paths{"paper.tex", "refs.bib", "notes.Rmd"};
  std::vector<kvt::SourceFile> files;
  std::size_t at = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::size_t cut = i + 1 < paths.size() ? input.find('\f', at) : std::string_view::npos;
    const std::string_view part =
        input.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
    files.push_back({std::string(paths[i]), std::string(part)});
    if (cut == std::string_view::npos) break;
    at = cut + 1;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = kvt::sanitize_utf8(kvt::fuzz::as_text(data, size));
  const std::vector<kvt::SourceFile> files = split_files(input);

  kvt::RawOverrides overrides;
  overrides.output = "json";
  overrides.color = "never";
  const kvt::LintOutcome outcome = kvt::lint_and_render(files, overrides);
  require(!outcome.error, "the run refused its files", outcome.error ? outcome.error->message : "");
  kvt::fuzz::check_findings(files, outcome.report.violations);
  for (const auto& category : outcome.report.categories)
    kvt::fuzz::check_findings(files, category.violations);
  kvt::fuzz::check_json(outcome.text, "json");
  require(kvt::lint_and_render(files, overrides).text == outcome.text,
          "linting the same files twice gave different bytes");

  // The mode only changes the rendering, so one report serves every layout.
  constexpr std::array<const char*, 2> modes{"author", "reviewer"};
  constexpr std::array<const char*, 4> outputs{"terminal", "json", "html", "sarif"};
  for (const char* mode : modes) {
    for (const char* output : outputs) {
      kvt::ToolConfig config = outcome.config;
      kvt::RawOverrides layout;
      layout.mode = mode;
      layout.output = output;
      kvt::apply_overrides(config, layout);
      const std::string text = kvt::render_report(outcome.report, config);
      require(kvt::render_report(outcome.report, config) == text,
              "rendering the same report twice gave different bytes", output);
      require(kvt::is_valid_utf8(text), "rendered output is not valid UTF-8", output);
      if (config.output == kvt::OutputKind::Json || config.output == kvt::OutputKind::Sarif)
        kvt::fuzz::check_json(text, output);
    }
  }
  return 0;
}
