/*
 * Backs the invariant checks shared by the fuzz targets. require and fail report a broken
 * invariant and abort. line_lengths counts characters per line the way the file's kind splits
 * lines. check_findings and check_findings_in use those lengths, together with the decoded
 * character count, to bound each finding's line, column and fix span. Lines and columns are
 * 1-based and counted in decoded characters, not bytes.
 */
#include "fuzz_checks.hpp"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace kvt::fuzz {

namespace {

// Gives the rule, file:line, the column if present, and the half-open fix span; it is used as the
// detail of a failed check.
std::string describe(const Violation& v) {
  std::string out = v.rule_id + " at " + v.file + ":" + std::to_string(v.line);
  if (v.column) out += ":" + std::to_string(*v.column);
  if (v.fix)
    out += " fix [" + std::to_string(v.fix->start) + ", " + std::to_string(v.fix->end) + ")";
  return out;
}

// Lines index lengths from 1. For example, a line of 3 characters allows columns 1 through 4. A
// fix span is measured against the whole file's character count, not against its line.
void check_one(const Violation& v, const std::vector<std::size_t>& lengths, std::size_t chars) {
  require(v.line >= 1 && v.line <= lengths.size(), "finding line outside its file", describe(v));
  if (v.column) {
    // A column may point just past the last character of its line (at the
    // line end or the end of the file).
    require(*v.column >= 1 && *v.column <= lengths[v.line - 1] + 1,
            "finding column outside its line", describe(v));
  }
  if (v.fix) {
    require(v.fix->start <= v.fix->end, "fix span ends before it starts", describe(v));
    require(v.fix->end <= chars, "fix span runs past the end of its file", describe(v));
  }
}

// Compares only the text from the last dot onward, ignoring case. "notes.RMD" matches, and a path
// with no dot never does.
bool is_rmd(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot != std::string_view::npos && ascii_lower(path.substr(dot)) == ".rmd";
}

}  // namespace

// Starts with one zero-length line, so empty text has one line. Each break opens a new line. For
// example, "ab\ncd" gives {2, 2} and "ab\n" gives {2, 0}.
std::vector<std::size_t> line_lengths(std::string_view path, std::string_view text) {
  const bool splitlines = is_rmd(path);
  const std::u32string chars = decode_utf8(text);
  std::vector<std::size_t> lengths{0};
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\n' || (splitlines && is_python_line_break(c))) {
      // A CR followed by LF counts as one break. For example, "a\r\nb" in an R Markdown file gives
      // {1, 1}. In other files a lone CR is an ordinary character.
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      lengths.push_back(0);
    } else {
      ++lengths.back();
    }
  }
  return lengths;
}

// The %.*s format is used because a string_view need not be null-terminated. The abort makes
// libFuzzer record the input as a crash.
void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Size zero returns an empty view without reading data, which the fuzzer may pass as null.
std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view{}
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

// The lengths and character count are computed once, because every finding must name this one
// path.
void check_findings_in(std::string_view path, std::string_view text,
                       const std::vector<Violation>& findings) {
  const std::vector<std::size_t> lengths = line_lengths(path, text);
  const std::size_t chars = decode_utf8(text).size();
  for (const Violation& v : findings) {
    require(v.file == path, "finding names a file that was not submitted", describe(v));
    check_one(v, lengths, chars);
  }
}

void check_findings(const std::vector<SourceFile>& files, const std::vector<Violation>& findings) {
  for (const Violation& v : findings) {
    const SourceFile* file = nullptr;
    for (const SourceFile& f : files)
      if (f.path == v.file) file = &f;
    require(file != nullptr, "finding names a file that was not submitted", describe(v));
    check_one(v, line_lengths(file->path, file->contents), decode_utf8(file->contents).size());
  }
}

void check_json(std::string_view text, std::string_view what) {
  // With exceptions off, malformed text returns a discarded value instead of throwing.
  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  require(!parsed.is_discarded(), "output is not valid JSON", what);
}

}  // namespace kvt::fuzz
