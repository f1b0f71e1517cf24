/*
 * Applies the lint's fixes to file texts in repeated passes, then either prints the change as a
 * unified diff or writes the files back, and runs the rest of the check flow. Each pass lints and
 * turns findings into byte edits through SourceBytes. pick_edits and apply_edits then apply the
 * edits that do not overlap, and the loop lints again until no edit is left. A per-file set of
 * earlier texts catches fixes that cycle. file_diff builds hunks from a Myers line edit script.
 * check_files runs fixing, baseline update, baseline filtering, the final lint and rendering, in
 * that order.
 */
#include "fix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "baseline.hpp"
#include "render/terminal.hpp"

namespace kvt::cli {

namespace {

namespace fs = std::filesystem;

// 1 means findings remain or the diff is not empty. 2 means a usage problem, an unwritable
// baseline or a failed flush of standard output.
constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

void print_error(std::string_view message) {
  std::cerr << "kvt-lint: error: " << message << '\n';
}

void print_warning(std::string_view message) {
  std::cerr << "kvt-lint: warning: " << message << '\n';
}

// A file whose first line ends in CR LF keeps that line end in what fixes insert.
bool uses_crlf(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // Only the first line decides, so a file with no newline at all counts as LF.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

std::string with_line_ends(std::string_view text, bool crlf) {
  if (!crlf) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only bare LFs get a CR, so "a\nb\r\n" becomes "a\r\nb\r\n" and not "a\r\nb\r\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// `finding` points into the current pass's lint outcome, so it is valid only within that pass.
struct Edit {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string text;
  const Violation* finding = nullptr;
};

std::string where(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + " " + v.rule_id;
}

// The edits of one pass for one file: by position, each one that overlaps one
// already taken (or starts where it starts) left for a later pass.
std::vector<Edit> pick_edits(std::vector<Edit> edits) {
  // A stable sort keeps finding order among edits at the same offset, so the first of them wins.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
  std::vector<Edit> taken;
  for (Edit& edit : edits) {
    if (!taken.empty()) {
      const Edit& last = taken.back();
      // With an edit taken at offset 10 and length 5, an edit at 12 waits while one at 15 is
      // taken. Two edits at the same offset never go together, even when the first has length 0,
      // as with two insertions.
      if (edit.offset < last.offset + last.length || edit.offset == last.offset) continue;
    }
    taken.push_back(std::move(edit));
  }
  return taken;
}

std::string apply_edits(const std::string& text, const std::vector<Edit>& edits) {
  std::string out;
  out.reserve(text.size());
  std::uint64_t at = 0;
  for (const Edit& edit : edits) {
    // Offsets index the original text, and edits must be sorted and non-overlapping as pick_edits
    // leaves them. For example, "abcdef" with {1, 2, "X"} gives "aXdef".
    out.append(text, at, edit.offset - at);
    out += edit.text;
    at = edit.offset + edit.length;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

FixRun run_fix_passes(const std::vector<SourceFile>& files, const ToolConfig& config) {
  FixRun run;
  run.files = files;
  run.fixed.assign(files.size(), 0);
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < files.size(); ++i)
    index.try_emplace(files[i].path, i);
  // Every text each file has had, to notice fixes that undo each other.
  std::vector<std::set<std::string>> seen(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    seen[i].insert(files[i].contents);
  // A frozen file takes no more edits for the rest of the run.
  std::vector<bool> frozen(files.size(), false);

  // Passes 0 to kMaxFixPasses-1 may apply edits, and the last pass only lints and warns, so there
  // are at most kMaxFixPasses+1 lints.
  for (int pass = 0;; ++pass) {
    // Each pass lints the current texts, so later fixes see what earlier ones changed.
    LintOutcome outcome = lint_files(run.files, config);
    if (outcome.error) {
      run.error = outcome.error;
      return run;
    }
    std::vector<std::vector<Edit>> edits(run.files.size());
    const SourceBytes bytes(run.files);
    for (const Violation& v : outcome.report.violations) {
      // Findings for which fix_span gives no span cannot be applied and are skipped.
      const std::optional<ByteSpan> span = bytes.fix_span(v);
      if (!span) continue;
      const auto it = index.find(v.file);
      if (it == index.end() || frozen[it->second]) continue;
      const std::string& text = run.files[it->second].contents;
      // The replacement takes the file's line-end style before it is compared and applied.
      const std::string replacement = with_line_ends(v.fix->replacement, uses_crlf(text));
      // A fix that changes nothing would be offered again on every pass.
      if (text.compare(span->offset, span->length, replacement) == 0) continue;
      edits[it->second].push_back({span->offset, span->length, replacement, &v});
    }
    const bool pending = std::any_of(edits.begin(), edits.end(),
                                     [](const std::vector<Edit>& e) { return !e.empty(); });
    if (!pending) break;
    // Edits still pending after the last applying pass are reported one by one and left out.
    if (pass == kMaxFixPasses) {
      for (const auto& file_edits : edits)
        for (const Edit& edit : file_edits)
          print_warning("fix for " + where(*edit.finding) + " still applies after " +
                        std::to_string(kMaxFixPasses) + " passes; not applied");
      break;
    }
    for (std::size_t i = 0; i < run.files.size(); ++i) {
      if (edits[i].empty()) continue;
      const std::vector<Edit> taken = pick_edits(std::move(edits[i]));
      std::string next = apply_edits(run.files[i].contents, taken);
      // insert fails when the new text equals any earlier text of the file. The whole pass's edits
      // for that file are then dropped, and the file keeps its current text.
      if (!seen[i].insert(next).second) {
        // The text went back to one it had: these fixes undo earlier ones.
        for (const Edit& edit : taken)
          print_warning("fix for " + where(*edit.finding) + " keeps re-appearing; not applied");
        frozen[i] = true;
        continue;
      }
      run.files[i].contents = std::move(next);
      // This counts applied edits, not the findings that remain.
      run.fixed[i] += taken.size();
    }
  }
  return run;
}

namespace {

// Each piece keeps its '\n', and only the last may lack one, so "a\nb" gives {"a\n", "b"} and an
// empty text gives no lines.
std::vector<std::string_view> split_keeping_ends(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

enum class Op : std::uint8_t { Same, Delete, Insert };

// The shortest edit script from `a` to `b` (Myers), as one op per line. Only
// the band of diagonals reached so far is kept for each step, so the memory
// grows with the square of the number of changed lines, not with the file.
std::vector<Op> edit_script(const std::vector<std::string_view>& a,
                            const std::vector<std::string_view>& b) {
  const std::int64_t n = static_cast<std::int64_t>(a.size());
  const std::int64_t m = static_cast<std::int64_t>(b.size());
  // The band of step d holds x for diagonals k in [-(d+1), d+1] at index k+d+1.
  std::vector<std::vector<std::int64_t>> trace;  // trace[d][k + d + 1]: x before step d
  std::vector<std::int64_t> v{0, 0, 0};          // k in [-1, 1] before step 0
  std::int64_t steps = 0;
  for (std::int64_t d = 0;; ++d) {
    trace.push_back(v);
    // next is indexed k+d+2, which is the same as k+(d+1)+1, so it becomes the next step's band
    // unchanged.
    std::vector<std::int64_t> next(static_cast<std::size_t>(2 * d + 5), 0);
    const auto at = [&](const std::vector<std::int64_t>& band, std::int64_t dd, std::int64_t k) {
      return band[static_cast<std::size_t>(k + dd + 1)];
    };
    bool done = false;
    for (std::int64_t k = -d; k <= d; k += 2) {
      // At k == -d the path can only come down from k+1, which is an insertion. At k == d it can
      // only come right from k-1, which is a deletion. Otherwise it extends whichever neighbour
      // reached the larger x.
      std::int64_t x = (k == -d || (k != d && at(v, d, k - 1) < at(v, d, k + 1)))
                           ? at(v, d, k + 1)
                           : at(v, d, k - 1) + 1;
      std::int64_t y = x - k;
      // Equal lines cost nothing, so the path slides down the diagonal over them.
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      next[static_cast<std::size_t>(k + d + 2)] = x;
      // The first diagonal to reach (n, m) ends the search, and d is then the number of inserted
      // plus deleted lines. Two empty texts stop at d = 0 with no ops.
      if (x >= n && y >= m) {
        done = true;
        break;
      }
    }
    if (done) {
      steps = d;
      break;
    }
    v = std::move(next);
  }
  std::vector<Op> ops;
  std::int64_t x = n;
  std::int64_t y = m;
  // The backtrack walks from (n, m) and re-derives, from the stored band, the move the forward
  // pass made. It emits the snake as Same, then one Insert or Delete, and jumps to the
  // predecessor's end.
  for (std::int64_t d = steps; d > 0; --d) {
    const std::vector<std::int64_t>& band = trace[static_cast<std::size_t>(d)];
    const auto at = [&](std::int64_t k) { return band[static_cast<std::size_t>(k + d + 1)]; };
    const std::int64_t k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const std::int64_t prev_k = down ? k + 1 : k - 1;
    const std::int64_t prev_x = at(prev_k);
    const std::int64_t prev_y = prev_x - prev_k;
    const std::int64_t moved_x = down ? prev_x : prev_x + 1;
    for (; x > moved_x; --x, --y)
      ops.push_back(Op::Same);
    ops.push_back(down ? Op::Insert : Op::Delete);
    x = prev_x;
    y = prev_y;
  }
  // What is left at step 0 is the leading run of equal lines.
  for (; x > 0; --x)
    ops.push_back(Op::Same);
  // Ops were collected from the end, so they are reversed. For a = {p, q} and b = {p, r, q} the
  // result is Same, Insert, Same.
  std::reverse(ops.begin(), ops.end());
  return ops;
}

void append_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  // A line without a final newline gets the standard marker line that diff tools expect.
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

std::string file_diff(const std::string& path, std::string_view before, std::string_view after) {
  const std::vector<std::string_view> a = split_keeping_ends(before);
  const std::vector<std::string_view> b = split_keeping_ends(after);
  const std::vector<Op> ops = edit_script(a, b);
  constexpr std::size_t kContext = 3;
  std::string out = "--- " + path + "\n+++ " + path + "\n";
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::Same) {
      ++i;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext lines after
    // the last change that lies within 2 * kContext equal lines of the one before.
    std::size_t begin = i >= kContext ? i - kContext : 0;
    std::size_t end = i;
    std::size_t same_run = 0;
    for (std::size_t j = i; j < ops.size(); ++j) {
      if (ops[j] == Op::Same) {
        if (++same_run > 2 * kContext) break;
      } else {
        same_run = 0;
        end = j + 1;
      }
    }
    end = std::min(ops.size(), end + kContext);
    // Line numbers of the hunk's first line in each text.
    std::size_t a_line = 0;
    std::size_t b_line = 0;
    // Same and Delete use up a line of `before`, and Same and Insert use up a line of `after`.
    for (std::size_t j = 0; j < begin; ++j) {
      if (ops[j] != Op::Insert) ++a_line;
      if (ops[j] != Op::Delete) ++b_line;
    }
    std::size_t a_count = 0;
    std::size_t b_count = 0;
    std::string body;
    std::size_t ai = a_line;
    std::size_t bi = b_line;
    for (std::size_t j = begin; j < end; ++j) {
      switch (ops[j]) {
        case Op::Same:
          append_line(body, ' ', a[ai++]);
          ++bi;
          ++a_count;
          ++b_count;
          break;
        case Op::Delete:
          append_line(body, '-', a[ai++]);
          ++a_count;
          break;
        case Op::Insert:
          append_line(body, '+', b[bi++]);
          ++b_count;
          break;
      }
    }
    const auto range = [](std::size_t first, std::size_t count) {
      // The start is 1-based unless the count is 0, when it names the line before. An insertion of
      // two lines at the top gives "-0,0 +1,2".
      return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
    };
    out += "@@ -" + range(a_line, a_count) + " +" + range(b_line, b_count) + " @@\n";
    out += body;
    // The search for the next change resumes after the trailing context.
    i = end;
  }
  return out;
}

}  // namespace

std::string unified_diff(const std::vector<SourceFile>& before,
                         const std::vector<SourceFile>& after) {
  std::string out;
  // Files pair by index up to the shorter list, and both headers use the `before` path.
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i].contents != after[i].contents)
      out += file_diff(before[i].path, before[i].contents, after[i].contents);
  }
  return out;
}

bool write_atomically(const std::string& path, const std::string& contents, std::string& error) {
  std::error_code ec;
  // Through a symbolic link, the file it points to is the one replaced.
  const bool link = fs::is_symlink(fs::symlink_status(path, ec));
  ec.clear();
  fs::path target = link ? fs::canonical(path, ec) : fs::path(path);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  struct stat info {};
  mode_t mode = 0644;
  // If stat fails, the file is taken as new and gets 0644. All permission bits of an existing
  // file, special bits included, are carried over.
  if (::stat(target.c_str(), &info) == 0) {
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      error = "cannot write " + path + ": the file is read-only";
      return false;
    }
    mode = info.st_mode & 07777;
  }
  // The temporary file sits beside the target, so the rename stays within one file system.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";  // appended piecewise: GCC 12 -O3 warns on "." + string
  name += target.filename().string();
  name += ".kvt-lint-XXXXXX";
  std::string temp = (folder / name).string();
  // mkstemp fills in the XXXXXX in place, which is why it needs the writable buffer from data().
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  std::size_t written = 0;
  // An interrupted write is retried. A write that returns 0 ends the loop as a failure.
  while (ok && written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // The mode is set and the data synced before the rename, so the replaced file has both.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // errno is saved before close can change it. close still runs after a failed write, and the
  // message prefers the current errno over the saved one.
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : saved);
    ::unlink(temp.c_str());
  }
  return ok;
}

CheckResult check_files(std::vector<SourceFile> files, const RawOverrides& overrides,
                        const CheckRequest& request) {
  CheckResult result;
  // Without settings, the configuration comes from the working directory.
  const ToolConfig config =
      request.settings ? load_config(overrides, *request.settings) : load_config(overrides);
  // The files as they stand after fixing; without a fix, `files` themselves.
  std::vector<SourceFile> fixed_files;
  const std::vector<SourceFile>* current = &files;
  Preparsed* preparsed = request.preparsed;

  if (request.fix || request.diff) {
    preparsed = nullptr;  // the trees are of the unfixed text
    FixRun run = run_fix_passes(files, config);
    if (run.error) {
      result.outcome.error = run.error;
      return result;
    }
    // In diff mode nothing is written to disk. The exit code is 1 for a non-empty diff, 0 for none
    // and 2 if standard output cannot be flushed.
    if (request.diff) {
      const std::string diff = unified_diff(files, run.files);
      std::fwrite(diff.data(), 1, diff.size(), stdout);
      const bool flushed = std::fflush(stdout) == 0;
      result.exit_code = !flushed ? kExitUsage : diff.empty() ? kExitClean : kExitFindings;
      return result;
    }
    std::size_t changed = 0;
    std::size_t fixed = 0;
    // A file takes its fixed text only once the write succeeds, so a file that failed to write is
    // linted as it stands on disk.
    fixed_files = files;
    current = &fixed_files;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (run.files[i].contents == files[i].contents) continue;
      std::string error;
      if (write_atomically(files[i].path, run.files[i].contents, error)) {
        fixed_files[i].contents = run.files[i].contents;
        fixed += run.fixed[i];
        ++changed;
      } else {
        print_error(error);
        result.write_failed = true;
      }
    }
    // For example, "fixed 1 finding in 2 files" goes to standard error, with plurals chosen
    // separately.
    std::cerr << "kvt-lint: fixed " << fixed << (fixed == 1 ? " finding" : " findings") << " in "
              << changed << (changed == 1 ? " file" : " files") << '\n';
  }

  if (request.update_baseline && !config.baseline) {
    print_error("--update-baseline needs --baseline FILE or baseline in " +
                std::string(kConfigFileName));
    result.exit_code = kExitUsage;
    return result;
  }
  if (request.update_baseline) {
    // The baseline is written from an unfiltered lint of the current texts. It is then read back
    // below and filters the same run, so the findings just recorded are hidden.
    LintOutcome unfiltered =
        lint_files(*current, config, nullptr, request.project_findings, preparsed);
    if (unfiltered.error) {
      result.outcome = std::move(unfiltered);
      return result;
    }
    std::string error;
    if (!write_atomically(*config.baseline, baseline_json(unfiltered.report.violations, *current),
                          error)) {
      print_error(error);
      result.exit_code = kExitUsage;
      return result;
    }
  }
  if (config.baseline) {
    std::string error;
    const std::optional<Baseline> baseline = read_baseline(*config.baseline, error);
    if (!baseline) {
      print_error(error);
      result.exit_code = kExitUsage;
      return result;
    }
    // The matcher hides findings the baseline holds, and its summary is attached to the report.
    BaselineMatcher matcher(*baseline, *current);
    const engine::ViolationFilter filter = [&](const Violation& v) { return matcher.hide(v); };
    result.outcome = lint_files(*current, config, &filter, request.project_findings, preparsed);
    if (!result.outcome.error)
      result.outcome.report.baseline =
          matcher.summary(*config.baseline, result.outcome.report, config);
  } else if (current == &files && config.output != OutputKind::Sarif) {
    // Nothing reads the texts as read after this run: they go once parsed.
    result.outcome =
        lint_files(std::move(files), config, nullptr, request.project_findings, preparsed);
  } else {
    // Fixed texts, and SARIF output, which builds its byte map from the texts after linting, both
    // need the texts kept, so they are passed by copy.
    result.outcome = lint_files(*current, config, nullptr, request.project_findings, preparsed);
  }
  // Only SARIF places fixes in bytes; the other reports need no byte map.
  std::optional<SourceBytes> bytes;
  // The byte map is built from the texts actually linted.
  if (config.output == OutputKind::Sarif) bytes.emplace(*current);
  // The width comes from the settings when given, otherwise the fixed console width.
  if (!result.outcome.error)
    result.outcome.text = render_report(
        result.outcome.report, result.outcome.config, bytes ? &*bytes : nullptr,
        request.settings ? request.settings->terminal_width : terminal::kConsoleWidth);
  return result;
}

}  // namespace kvt::cli
