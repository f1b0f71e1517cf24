/*
 * Decides from whether standard output is a terminal how wide a terminal report is laid out and
 * whether it is coloured, and assembles the text one check run prints. Terminal-derived values
 * apply only when the report goes to standard output. shown_text chooses among the renderers.
 */
#include "console.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "formats.hpp"
#include "render/terminal.hpp"

namespace kvt::cli {

namespace {

constexpr std::size_t kNarrowest = 80;

}  // namespace

bool stdout_is_terminal() {
  return isatty(STDOUT_FILENO) == 1;
}

std::size_t report_width(bool to_stdout) {
  // Output to a file or pipe always gets the fixed console width.
  if (!to_stdout || !stdout_is_terminal()) return terminal::kConsoleWidth;
  winsize size{};
  // A failed ioctl or a reported width of zero falls back to the fixed width.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return terminal::kConsoleWidth;
  // A 60-column terminal gives 80 and a 200-column one gives 200.
  return std::max<std::size_t>(kNarrowest, size.ws_col);
}

bool use_colour(ColorChoice choice, bool to_stdout) {
  switch (choice) {
    case ColorChoice::Always:
      return true;
    case ColorChoice::Never:
      return false;
    case ColorChoice::Auto:
      break;
  }
  // NO_COLOR turns colour off when merely present, whatever its value.
  return to_stdout && stdout_is_terminal() && std::getenv("NO_COLOR") == nullptr;
}

std::string format_name(OutputKind kind) {
  switch (kind) {
    case OutputKind::Json:
      return "json";
    case OutputKind::Html:
      return "html";
    case OutputKind::Sarif:
      return "sarif";
    case OutputKind::Terminal:
      break;
  }
  return "terminal";
}

std::string shown_text(const LintOutcome& outcome, const ShowOptions& options) {
  const ComplianceReport& report = outcome.report;
  // --quiet blanks the output only when there are no findings.
  if (options.quiet && report.violations.empty()) return {};
  if (options.statistics) return render_statistics(report);
  if (options.format == "concise") return render_concise(report);
  if (options.format == "github") return render_github(report);
  // json, sarif and html text is printed as already rendered. Only the terminal format gets colour
  // and a summary line.
  if (options.format != "terminal") return outcome.text;
  std::string text = options.colour ? colorize_terminal(outcome.text) : outcome.text;
  text += summary_line(report);
  return text;
}

}  // namespace kvt::cli
