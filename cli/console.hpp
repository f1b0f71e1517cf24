// What the command's standard output is: a terminal (and how wide) or not, and
// so whether a terminal report is coloured and how wide its tables may grow.
// Also puts together the text one `check` run writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/config.hpp"
#include "pipeline.hpp"

namespace kvt::cli {

bool stdout_is_terminal();

// The width a terminal report is laid out for: the terminal's own, but not
// below 80, when standard output is a terminal; otherwise 120.
std::size_t report_width(bool to_stdout);

// `--color`/`color`: auto colours only a terminal on standard output, and only
// while NO_COLOR is not set.
bool use_colour(ColorChoice choice, bool to_stdout);

// The --format word of a configured output kind.
std::string format_name(OutputKind kind);

struct ShowOptions {
  std::string format;  // terminal, json, sarif, html, concise or github
  bool statistics = false;
  bool quiet = false;
  bool colour = false;
};

// The text to write for a finished run.
std::string shown_text(const LintOutcome& outcome, const ShowOptions& options);

}  // namespace kvt::cli
