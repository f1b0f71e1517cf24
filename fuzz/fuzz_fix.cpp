// Fix application as `kvt-lint --fix` and `--diff` do it (run_fix_passes and
// unified_diff of cli/fix), on a submission made from the input: split at
// form feeds into paper.tex and, when the input goes on, refs.bib,
// chapter.Rnw and notes.Rmd. Inputs are made valid UTF-8 first, as the
// command only ever hands over valid text.
//
// Invariants, beyond no crash: the fixed texts are valid UTF-8; the passes
// settle within their limit and no fix undoes another; a second --fix changes
// nothing; the diff, applied to the submitted texts, gives the fixed ones;
// fixes add no parse problem; and they never change how a file's braces
// balance.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "cli/fix.hpp"
#include "fuzz_checks.hpp"
#include "pipeline.hpp"

namespace {

using kvt::SourceFile;
using kvt::fuzz::require;

std::vector<SourceFile> split_files(std::string_view input) {
  constexpr std::array<std::string_view, 4> paths{"paper.tex", "refs.bib", "chapter.Rnw",
                                                  "notes.Rmd"};
  std::vector<SourceFile> files;
  std::size_t at = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::size_t cut = i + 1 < paths.size() ? input.find('\f', at) : std::string_view::npos;
    files.push_back({std::string(paths[i]), std::string(input.substr(at, cut - at))});
    if (cut == std::string_view::npos) break;
    at = cut + 1;
  }
  return files;
}

// run_fix_passes names fixes it gives up on on standard error; the run keeps
// what it said, to tell why the fixes did not settle.
struct FixRunWithLog {
  kvt::cli::FixRun run;
  std::string log;
};

FixRunWithLog fix(const std::vector<SourceFile>& files, const kvt::ToolConfig& config) {
  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  FixRunWithLog out{kvt::cli::run_fix_passes(files, config), {}};
  std::cerr.rdbuf(saved);
  out.log = captured.str();
  require(!out.run.error, "the fix run refused its files",
          out.run.error ? out.run.error->message : "");
  return out;
}

std::vector<std::string_view> lines_keeping_ends(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// Applies a unified diff as `patch -p0` would, strictly: every context and
// removed line must match the text. Returns the patched texts by path.
std::map<std::string, std::string> apply_diff(const std::vector<SourceFile>& files,
                                              std::string_view diff) {
  std::map<std::string, std::string> texts;
  for (const SourceFile& file : files)
    texts.emplace(file.path, file.contents);
  const std::vector<std::string_view> lines = lines_keeping_ends(diff);
  std::size_t i = 0;
  const auto no_newline_follows = [&](std::size_t next) {
    return next < lines.size() && lines[next].starts_with("\\ ");
  };
  while (i < lines.size()) {
    require(
        lines[i].starts_with("--- ") && i + 1 < lines.size() && lines[i + 1].starts_with("+++ "),
        "diff: a file section does not start with its headers", lines[i]);
    std::string path(lines[i].substr(4));
    path.pop_back();  // the line end
    require(texts.contains(path), "diff names a file that was not submitted", path);
    i += 2;
    const std::vector<std::string_view> old_lines = lines_keeping_ends(texts[path]);
    std::string patched;
    std::size_t copied = 0;  // old lines taken so far
    while (i < lines.size() && lines[i].starts_with("@@ -")) {
      std::size_t old_first = 0, old_count = 0, new_first = 0, new_count = 0;
      const std::string header(lines[i]);
      require(std::sscanf(header.c_str(), "@@ -%zu,%zu +%zu,%zu @@", &old_first, &old_count,
                          &new_first, &new_count) == 4,
              "diff: a hunk header does not parse", header);
      ++i;
      const std::size_t start = old_count == 0 ? old_first : old_first - 1;
      require(start >= copied && start <= old_lines.size(), "diff: hunks out of order", header);
      for (; copied < start; ++copied)
        patched += old_lines[copied];
      std::size_t taken_old = 0, taken_new = 0;
      while (taken_old < old_count || taken_new < new_count) {
        require(i < lines.size(), "diff: a hunk ends early", header);
        const char mark = lines[i][0];
        std::string_view body = lines[i].substr(1);
        if (no_newline_follows(i + 1)) body.remove_suffix(1);
        if (mark == ' ' || mark == '-') {
          require(copied < old_lines.size() && old_lines[copied] == body,
                  "diff: a context or removed line is not in the text", header);
          ++copied;
          ++taken_old;
        }
        if (mark == ' ' || mark == '+') {
          patched += body;
          ++taken_new;
        }
        require(mark == ' ' || mark == '-' || mark == '+', "diff: a hunk line has no mark",
                lines[i]);
        i += no_newline_follows(i + 1) ? 2 : 1;
      }
    }
    for (; copied < old_lines.size(); ++copied)
      patched += old_lines[copied];
    texts[path] = std::move(patched);
  }
  return texts;
}

// Net count of braces that TeX or BibTeX counts (not after a backslash), and
// whether the count ever goes below zero.
struct BraceBalance {
  long net = 0;
  bool dips = false;
};

BraceBalance braces(std::string_view text) {
  BraceBalance balance;
  bool escaped = false;
  for (const char c : text) {
    if (!escaped && c == '{') ++balance.net;
    if (!escaped && c == '}') balance.dips = --balance.net < 0 || balance.dips;
    escaped = !escaped && c == '\\';
  }
  return balance;
}

// Parse problems per file and message; line numbers move with fixes.
std::map<std::pair<std::string, std::string>, int> parse_problems(
    const std::vector<SourceFile>& files, const kvt::ToolConfig& config) {
  const kvt::LintOutcome outcome = kvt::lint_files(files, config);
  require(!outcome.error, "the lint run refused its files");
  std::map<std::pair<std::string, std::string>, int> problems;
  for (const kvt::Violation& v : outcome.report.violations)
    if (v.rule_id == "KVT-PARSE-000") ++problems[{v.file, v.message}];
  return problems;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = kvt::sanitize_utf8(kvt::fuzz::as_text(data, size));
  const std::vector<SourceFile> files = split_files(input);
  // The defaults: no configuration file, wherever the fuzzer runs.
  const kvt::ToolConfig config = kvt::load_config({}, kvt::CommandSettings{});

  const FixRunWithLog first = fix(files, config);
  const std::vector<SourceFile>& fixed = first.run.files;
  require(fixed.size() == files.size(), "the fix run lost a file");
  for (const SourceFile& file : fixed)
    require(kvt::is_valid_utf8(file.contents), "a fixed text is not valid UTF-8", file.path);
  require(first.log.find("still applies after") == std::string::npos,
          "fixes did not settle within the pass limit", first.log);
  require(first.log.find("keeps re-appearing") == std::string::npos, "a fix undoes another",
          first.log);

  const FixRunWithLog second = fix(fixed, config);
  for (std::size_t i = 0; i < fixed.size(); ++i)
    require(second.run.files[i].contents == fixed[i].contents, "a second --fix changed the text",
            kvt::cli::unified_diff(fixed, second.run.files));

  const std::string diff = kvt::cli::unified_diff(files, fixed);
  const std::map<std::string, std::string> patched = apply_diff(files, diff);
  for (const SourceFile& file : fixed)
    require(patched.at(file.path) == file.contents, "the diff does not give the fixed text",
            file.path);
  if (diff.empty()) return 0;

  for (std::size_t i = 0; i < files.size(); ++i) {
    const BraceBalance before = braces(files[i].contents);
    const BraceBalance after = braces(fixed[i].contents);
    require(after.net == before.net && (before.dips || !after.dips), "a fix unbalanced the braces",
            kvt::cli::unified_diff({files[i]}, {fixed[i]}));
  }

  const auto problems_before = parse_problems(files, config);
  for (const auto& [where, count] : parse_problems(fixed, config)) {
    const auto it = problems_before.find(where);
    require(it != problems_before.end() && it->second >= count, "a fix added a parse problem",
            where.first + ": " + where.second + "\n" + diff);
  }
  return 0;
}
