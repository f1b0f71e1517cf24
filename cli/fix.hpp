// What `--fix` and `--diff` do: lint, apply the fixes of the findings to the
// file texts pass by pass until nothing changes, and either write the files
// back or show the change as a unified diff. Also the flow of `check` around
// it, with baselines (baseline.hpp), up to the rendered report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/config.hpp"
#include "intake/document.hpp"
#include "pipeline.hpp"

namespace kvt::cli {

inline constexpr int kMaxFixPasses = 10;

struct FixRun {
  std::optional<EngineError> error;  // the first lint could not run
  std::vector<SourceFile> files;     // the texts after fixing, in input order
  std::vector<std::size_t> fixed;    // per file, the findings whose fix was applied
};

// Applies, pass by pass, every fix that points into one of `files`: in position
// order, each skipping any that overlaps one already taken, then lints again.
// Stops when a pass changes nothing or after kMaxFixPasses passes; fixes that
// bring a file back to an earlier text are undone and reported on stderr.
FixRun run_fix_passes(const std::vector<SourceFile>& files, const ToolConfig& config);

// The unified diff from `before` to `after` (same files, same order), with
// three lines of context and both headers naming the file as given, so it
// applies with `patch -p0`. Empty when nothing differs.
std::string unified_diff(const std::vector<SourceFile>& before,
                         const std::vector<SourceFile>& after);

// Replaces the file at `path` by `contents` through a temporary file in the
// same folder and a rename, keeping its mode (a new file gets 0644); a file
// without write permission is refused. On failure `error` says why.
bool write_atomically(const std::string& path, const std::string& contents, std::string& error);

struct CheckRequest {
  bool fix = false;
  bool diff = false;
  bool update_baseline = false;
  // The project resolver's findings for the two project rules, when references were followed.
  const engine::ProjectFindings* project_findings = nullptr;
  // Where the configuration comes from and how wide a terminal report is;
  // null: the working directory's configuration, 120 columns.
  const CommandSettings* settings = nullptr;
  // Trees of `files` the resolver already read; used when no fix changes them.
  Preparsed* preparsed = nullptr;
};

struct CheckResult {
  std::optional<int> exit_code;  // set when the run ends here (a diff, an error)
  bool write_failed = false;     // some fixed file could not be written
  LintOutcome outcome;           // the report of what remains, rendered
};

// The whole `check` after the files are read: fixes or their diff, the
// baseline, the lint run and its rendering. Errors are printed here.
CheckResult check_files(std::vector<SourceFile> files, const RawOverrides& overrides,
                        const CheckRequest& request);

}  // namespace kvt::cli
