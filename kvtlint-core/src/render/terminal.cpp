/*
 * Renders the human-readable report as text with boxed tables drawn in box-drawing characters.
 * render picks the author layout (one findings table per file under a ruled heading, then a recall
 * footer) or the reviewer layout (a per-category compliance table, overall and recall lines, then
 * the unchecked provisions), and both end with the baseline and skipped-rule tail. Every table
 * goes through append_table, which measures each column's widest line, narrows wrappable columns
 * with fit_widths until the table fits the console width, wraps each cell with wrap_cell and draws
 * heavy header borders over light body rules. Widths are counted with char_count, and wrap_line
 * works on decoded code points.
 */
#include "render/terminal.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/coverage.hpp"

namespace kvt::terminal {

namespace {

namespace fs = std::filesystem;

// The header row and its borders use the heavy pieces and the body the light ones; each piece is a
// multi-byte string, so it is appended as text rather than as a char.
constexpr std::string_view kLight = "─";        // U+2500
constexpr std::string_view kHeavy = "━";        // U+2501
constexpr std::string_view kLightV = "│";       // U+2502
constexpr std::string_view kHeavyV = "┃";       // U+2503
constexpr std::string_view kTopLeft = "┏";      // U+250F
constexpr std::string_view kTopRight = "┓";     // U+2513
constexpr std::string_view kBottomLeft = "└";   // U+2514
constexpr std::string_view kBottomRight = "┘";  // U+2518
constexpr std::string_view kHeadLeft = "┡";     // U+2521
constexpr std::string_view kHeadRight = "┩";    // U+2529
constexpr std::string_view kTopTee = "┳";       // U+2533
constexpr std::string_view kBottomTee = "┴";    // U+2534
constexpr std::string_view kHeadCross = "╇";    // U+2547
constexpr std::string_view kEllipsis = "…";     // U+2026

void append_repeat(std::string& out, std::string_view piece, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out += piece;
}

void append_spaces(std::string& out, std::size_t count) {
  out.append(count, ' ');
}

// `justify`, written straight into the output.
void append_justified(std::string& out, std::string_view text, std::size_t width, bool right) {
  // Same text as justify without a temporary string: text as wide as `width` or wider is written
  // whole, never cut.
  const std::size_t count = char_count(text);
  const std::size_t pad = count < width ? width - count : 0;
  if (right) out.append(pad, ' ');
  out += text;
  if (!right) out.append(pad, ' ');
}

// Splits at line feeds; a trailing line feed gives a final empty piece and the
// empty text gives one empty piece.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Example: "a\nb\n" gives "a", "b" and "", so a cell ending in a line feed gets an extra empty
  // line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// `n` / `d` rounded to the nearest whole number, halves to even.
std::size_t div_round_half_even(std::size_t n, std::size_t d) {
  // Examples: 5/2 gives 2 (half, even quotient kept), 7/2 gives 4 (half, odd quotient rounded up),
  // 7/3 gives 2. d must not be zero; fit_widths always passes at least 1.
  const std::size_t q = n / d;
  const std::size_t r = n % d;
  if (2 * r > d || (2 * r == d && q % 2 == 1)) return q + 1;
  return q;
}

// Shrinks the wrappable columns, widest first, until the table fits the console.
void fit_widths(std::vector<std::size_t>& widths, std::span<const Column> columns,
                std::size_t console_width) {
  const std::size_t n = columns.size();
  // A drawn table is its column widths plus n + 1 border characters (two edges and n − 1
  // separators), so the widths may sum to at most console_width − n − 1; a console narrower than
  // that gives 0.
  const std::size_t limit = console_width > n + 1 ? console_width - 1 - n : 0;
  const bool any_shrinkable =
      std::any_of(columns.begin(), columns.end(), [](const Column& c) { return !c.no_wrap; });
  if (!any_shrinkable) return;
  auto total = [&] {
    std::size_t sum = 0;
    for (std::size_t w : widths)
      sum += w;
    return sum;
  };
  std::size_t sum = total();
  // Each pass cuts every column tied for widest down toward the next wrappable width, spreading
  // the excess with rounding so the cuts add up exactly. Example: wrappable widths 30, 30 and 10
  // with excess 25 give a step of 20; the first column loses round(25/2) = 12 and the second 13,
  // leaving 18 and 17.
  while (sum > limit) {
    const std::size_t excess = sum - limit;
    std::size_t widest = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!columns[i].no_wrap) widest = std::max(widest, widths[i]);
    std::size_t second = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!columns[i].no_wrap && widths[i] != widest) second = std::max(second, widths[i]);
    // Equal only when every wrappable column is already 0 wide; unwrappable columns never shrink,
    // so the table can stay wider than the console.
    if (widest == second) return;
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < n; ++i)
      if (!columns[i].no_wrap && widths[i] == widest) targets.push_back(i);
    const std::size_t k = targets.size();
    std::size_t remaining = excess;
    const std::size_t step = std::min(widest - second, excess);
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t d = std::min(step, div_round_half_even(remaining, k - j));
      std::size_t& width = widths[targets[j]];
      // A column can shrink below its two padding spaces; inner_width then gives its text no room.
      width = width > d ? width - d : 0;
      remaining -= d;
    }
    sum = total();
  }
}

void append_border(std::string& out, const std::vector<std::size_t>& widths, std::string_view left,
                   std::string_view fill, std::string_view tee, std::string_view right) {
  // Left corner, then each column's fill run with a tee between columns and the right corner after
  // the last, then the line end.
  out += left;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    append_repeat(out, fill, widths[i]);
    out += i + 1 < widths.size() ? tee : right;
  }
  out += '\n';
}

// The text width inside a column's two padding spaces.
std::size_t inner_width(std::size_t width) {
  return width > 2 ? width - 2 : 0;
}

void append_table(std::string& out, const std::optional<std::string>& title,
                  std::span<const Column> columns, std::span<const Row> rows,
                  std::size_t console_width) {
  const std::size_t n = columns.size();
  std::vector<std::size_t> widths(n);
  // Each width is the widest line of the header or any cell in the column, plus two padding
  // spaces; a row shorter than the column list adds nothing here and later shows empty cells, and
  // extra cells are ignored.
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t width = measure_cell(columns[i].header);
    for (const Row& row : rows)
      if (i < row.size()) width = std::max(width, measure_cell(row[i]));
    widths[i] = width + 2;
  }
  fit_widths(widths, columns, console_width);

  if (title) {
    // The title is centred over the full drawn width with any odd space going right: a title of 10
    // over a table of 21 gets 5 spaces before and 6 after; a title at least as wide is written
    // alone.
    std::size_t table_width = n + 1;
    for (std::size_t w : widths)
      table_width += w;
    const std::size_t title_width = char_count(*title);
    if (title_width < table_width) {
      const std::size_t pad = table_width - title_width;
      append_spaces(out, pad / 2);
      out += *title;
      append_spaces(out, pad - pad / 2);
    } else {
      out += *title;
    }
    out += '\n';
  }

  append_border(out, widths, kTopLeft, kHeavy, kTopTee, kTopRight);
  out += kHeavyV;
  for (std::size_t i = 0; i < n; ++i) {
    out += ' ';
    // Header text is neither wrapped nor cut, so a header wider than a narrowed column is written
    // whole.
    append_justified(out, columns[i].header, inner_width(widths[i]), false);
    out += ' ';
    out += kHeavyV;
  }
  out += '\n';
  append_border(out, widths, kHeadLeft, kHeavy, kHeadCross, kHeadRight);

  // One list of wrapped lines per column, reused for every row.
  std::vector<std::vector<std::string>> cells(n);
  for (const Row& row : rows) {
    std::size_t height = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cells[i] = wrap_cell(i < row.size() ? std::string_view(row[i]) : std::string_view(),
                           inner_width(widths[i]));
      // The row is as tall as its tallest wrapped cell; shorter cells are padded with blank lines.
      height = std::max(height, cells[i].size());
    }
    for (std::size_t line = 0; line < height; ++line) {
      out += kLightV;
      for (std::size_t i = 0; i < n; ++i) {
        out += ' ';
        const std::string_view text =
            line < cells[i].size() ? std::string_view(cells[i][line]) : std::string_view();
        append_justified(out, text, inner_width(widths[i]), columns[i].justify_right);
        out += ' ';
        out += kLightV;
      }
      out += '\n';
    }
  }
  append_border(out, widths, kBottomLeft, kLight, kBottomTee, kBottomRight);
}

// Cuts one line (no line feeds) into pieces of at most `width` characters.
void wrap_line(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  // Decoding first makes every count below a count of code points, not bytes.
  const std::u32string chars = decode_utf8(line);
  const std::size_t len = chars.size();
  std::vector<std::size_t> breaks;
  // Words are a run of non-blanks with the blanks after it; the first word also
  // carries the blanks before it.
  std::size_t i = 0;
  while (i < len && is_unicode_whitespace(chars[i]))
    ++i;
  std::size_t start = 0;
  // Signed because a word's trailing blanks can carry the column past the limit, making limit −
  // column negative.
  std::int64_t column = 0;
  const auto limit = static_cast<std::int64_t>(width);
  while (i < len) {
    while (i < len && !is_unicode_whitespace(chars[i]))
      ++i;
    const auto bare = static_cast<std::int64_t>(i - start);
    while (i < len && is_unicode_whitespace(chars[i]))
      ++i;
    const auto full = static_cast<std::int64_t>(i - start);
    // Three cases per word: its non-blank part fits on the current line, so it joins it with its
    // blanks; it fits on a fresh line, so a break goes before it; or it is longer than the whole
    // width, so it starts a new line (unless it is first) and is later cut with an ellipsis, not
    // split. Width 10, "alpha beta gamma": alpha brings the column to 6, beta to 11, gamma breaks,
    // giving "alpha beta" and "gamma".
    if (limit - column >= bare) {
      column += full;
    } else if (bare <= limit) {
      breaks.push_back(start);
      column = full;
    } else {
      if (start != 0) breaks.push_back(start);
      column = bare;
    }
    start = i;
  }
  breaks.push_back(len);
  std::size_t from = 0;
  for (std::size_t to : breaks) {
    std::size_t end = to;
    // Blanks at the end of each piece are dropped before it is cut to width.
    while (end > from && is_unicode_whitespace(chars[end - 1]))
      --end;
    const std::string piece = encode_utf8(std::u32string_view(chars).substr(from, end - from));
    out.push_back(truncate_ellipsis(piece, width));
    from = to;
  }
}

std::string findings_location(const Violation& v) {
  // Gives "12:5", or "12" when there is no column.
  std::string text = std::to_string(v.line);
  if (v.column) {
    text += ':';
    text += std::to_string(*v.column);
  }
  return text;
}

Row findings_row(const Violation& v) {
  // An id missing from the catalogue gets neither the confidence note nor the section reference.
  const RuleMeta* meta = lookup(v.rule_id);
  std::string rule = v.rule_id;
  std::string message = v.message;
  if (meta) {
    // High-confidence rules get no note; others get their confidence on a second line of the Rule
    // cell.
    if (meta->confidence != Confidence::High) {
      rule += "\n(";
      rule += confidence_text(meta->confidence);
      rule += " conf.)";
    }
    if (!meta->section.empty() && meta->section != "internal") {
      message += " (see ";
      message += meta->section;
      message += ')';
    }
  }
  return Row{findings_location(v), std::string(severity_text(v.severity)), std::move(rule),
             std::move(message), v.suggestion.value_or(std::string())};
}

const std::vector<Column>& findings_columns() {
  // Built once on first use and shared by every file's table.
  static const std::vector<Column> columns = {{"Line:Col", true, false},
                                              {"Severity", true, false},
                                              {"Rule", true, false},
                                              {"Message", false, false},
                                              {"Suggestion", false, false}};
  return columns;
}

void append_author(std::string& out, const ComplianceReport& report, std::size_t width) {
  std::vector<Row> rows;
  // One ruled heading and one untitled table per file; rows is cleared and refilled for each
  // group, and the heading takes its path from the group's first finding.
  for (const auto& group : violations_by_file(report.violations)) {
    rows.clear();
    for (const Violation* v : group)
      rows.push_back(findings_row(*v));
    out += rule_line(display_path(group.front()->file), width);
    out += '\n';
    append_table(out, std::nullopt, findings_columns(), rows, width);
  }
  // The footer is written even when there are no findings.
  out += author_footer_text(report);
  out += '\n';
}

void append_reviewer(std::string& out, const ComplianceReport& report, std::size_t width) {
  static const std::vector<Column> compliance = {{"Category", true, false},
                                                 {"Status", true, false},
                                                 {"Applied", false, true},
                                                 {"Passed", false, true},
                                                 {"Recall", true, false}};
  const std::uint32_t min_n = report.rule_set.min_plants();
  std::vector<Row> rows;
  rows.reserve(report.categories.size());
  for (const CategorySummary& category : report.categories) {
    // A category without recall shows "n/a"; otherwise its label is given the rule set's
    // min_plants threshold.
    rows.push_back(Row{category.title, std::string(status_text(category.status)),
                       std::to_string(category.rules_applied),
                       std::to_string(category.rules_passed),
                       category.recall ? category.recall->label(min_n) : std::string("n/a")});
  }
  append_table(out, "Journal compliance — " + report.journal_id, compliance, rows, width);

  out += "Overall: ";
  // One decimal and a percent sign, or "n/a" when no percentage was computed.
  out += report.compliance_percentage ? percent_one_decimal(*report.compliance_percentage) + "%"
                                      : std::string("n/a");
  out += '\n';
  if (const auto recall_line = measured_recall_line(report)) {
    out += *recall_line;
    out += '\n';
  }

  // The coverage section appears only when the report carries a coverage table, and its table only
  // when coverage::gaps returns entries; every status other than "partial" is shown as "not
  // checked".
  if (!report.coverage.empty()) {
    out += rule_line("Not checked by kvt-lint", width);
    out += '\n';
    const auto gaps = coverage::gaps(report.coverage);
    if (!gaps.empty()) {
      static const std::vector<Column> not_checked = {
          {"Directive", true, false}, {"Status", true, false}, {"Provision", false, false}};
      std::vector<Row> gap_rows;
      for (const CoverageDirectiveData* gap : gaps) {
        gap_rows.push_back(Row{std::string(gap->id),
                               gap->status == "partial" ? "partial" : "not checked",
                               std::string(gap->text)});
      }
      append_table(out, std::nullopt, not_checked, gap_rows, width);
    }
    out += "Run kvt-lint coverage for the full matrix (";
    out += coverage::counts_line(report.coverage);
    out += ").\n";
  }
}

void append_tail(std::string& out, const ComplianceReport& report, bool verbose,
                 std::size_t width) {
  if (const auto& baseline = report.baseline) {
    out += "Baseline: " + std::to_string(baseline->matched) + " findings hidden by " +
           baseline->path + " (" + std::to_string(baseline->stale) + " stale, " +
           std::to_string(baseline->unevaluated) + " unevaluated)";
    const auto& current = report.rule_set.version;
    // The rule-set note is added only when both the baseline and the current rule set name a
    // version and the two differ.
    if (baseline->ruleset_version && current && *baseline->ruleset_version != *current) {
      out += " — written for rule set " + *baseline->ruleset_version + ", current " + *current +
             "; run --update-baseline";
    }
    out += '\n';
  }
  // Skipped rules are listed only in verbose mode, and only when there are any.
  if (verbose && !report.skipped_rules.empty()) {
    static const std::vector<Column> skipped = {{"Rule", true, false}, {"Reason", false, false}};
    out += rule_line("Skipped rules", width);
    out += '\n';
    std::vector<Row> rows;
    rows.reserve(report.skipped_rules.size());
    for (const SkippedRule& rule : report.skipped_rules)
      rows.push_back(Row{rule.rule_id, rule.reason});
    append_table(out, std::nullopt, skipped, rows, width);
  }
}

// Components of `path` that carry a name: "." and the empty piece a trailing
// separator leaves are dropped so that "cwd/./a" and "cwd/a" compare alike.
std::vector<fs::path> meaningful_components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::string render(const ComplianceReport& report, const ToolConfig& config, std::size_t width) {
  std::string out;
  // A capacity guess of 4 KiB plus 256 bytes per violation.
  out.reserve(4096 + report.violations.size() * 256);
  // Any mode other than Reviewer gets the author layout; the tail follows either one.
  if (config.mode == ReportMode::Reviewer) {
    append_reviewer(out, report, width);
  } else {
    append_author(out, report, width);
  }
  append_tail(out, report, config.verbose, width);
  return out;
}

std::string render_table(const std::optional<std::string>& title, std::span<const Column> columns,
                         std::span<const Row> rows, std::size_t width) {
  std::string out;
  append_table(out, title, columns, rows, width);
  return out;
}

std::size_t measure_cell(std::string_view text) {
  std::size_t widest = 0;
  // The widest of the cell's lines, since a cell may hold line feeds.
  for (std::string_view line : split_lines(text))
    widest = std::max(widest, char_count(line));
  return widest;
}

std::vector<std::string> wrap_cell(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) {
    // Width 0 keeps every line whole and untrimmed.
    if (width == 0) {
      lines.emplace_back(line);
    } else if (char_count(line) <= width) {
      // Every word fits, so there is no break; only the trailing blanks go.
      lines.emplace_back(trim_end_unicode_ws(line));
    } else {
      wrap_line(line, width, lines);
    }
  }
  return lines;
}

std::string justify(std::string_view text, std::size_t width, bool right) {
  const std::size_t count = char_count(text);
  std::string out;
  // Text already as wide as `width` comes back unchanged; nothing is cut.
  if (count >= width) {
    out = text;
    return out;
  }
  out.reserve(text.size() + (width - count));
  if (right) append_spaces(out, width - count);
  out += text;
  if (!right) append_spaces(out, width - count);
  return out;
}

std::string truncate_ellipsis(std::string_view text, std::size_t width) {
  if (width == 0) return std::string();
  if (char_count(text) <= width) return std::string(text);
  // Keeps width − 1 characters and adds the ellipsis, so the result is exactly `width` characters:
  // "abcdefg" at width 5 gives "abcd…".
  std::string out(text.substr(0, byte_offset_of_char(text, width - 1)));
  out += kEllipsis;
  return out;
}

std::string rule_line(std::string_view title, std::size_t width) {
  std::string out;
  // An empty title gives a plain rule of `width` light characters.
  if (title.empty()) {
    append_repeat(out, kLight, width);
    return out;
  }
  std::string flat(title);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  // Line feeds become spaces and the title is cut to width − 4, leaving room for the spaces around
  // it and at least one rule character on each side; at width 4 or less the title is empty.
  const std::string shown = truncate_ellipsis(flat, width > 4 ? width - 4 : 0);
  const std::size_t b = char_count(shown);
  const std::size_t half = b > width ? 0 : (width - b) / 2;
  // The space before the title takes one place of the left half. Width 20 and title "Files": half
  // 7, lead 6, then " Files " and 7 more rule characters reach 20.
  const std::size_t lead = half == 0 ? 0 : half - 1;
  append_repeat(out, kLight, lead);
  out += ' ';
  out += shown;
  out += ' ';
  const std::size_t used = lead + b + 2;
  if (used < width) {
    append_repeat(out, kLight, width - used);
  } else if (used > width) {
    // Cannot happen with the cut above; keep the line exact anyway.
    out = truncate_ellipsis(out, width);
  }
  return out;
}

std::string author_footer_text(const ComplianceReport& report) {
  const auto& run = report.rule_set.recall;
  // Without recall data the footer is this one sentence and no coverage sentence follows.
  if (!run) return "kvt-lint has no recall or coverage data for journal " + report.journal_id + ".";
  const RecallStat stat{run->tp, run->fn};
  // tp + fn is summed in 64 bits so it cannot wrap.
  const std::uint64_t annotated = static_cast<std::uint64_t>(run->tp) + run->fn;
  std::string text =
      "No findings does not mean compliant. Measured recall: " + stat.label(run->min_plants) +
      " (" + std::to_string(annotated) + " annotated instances, " + std::to_string(run->papers) +
      " papers).";
  if (!report.coverage.empty()) {
    text += '\n';
    text += coverage::footer_sentence(report.coverage);
  }
  return text;
}

std::optional<std::string> measured_recall_line(const ComplianceReport& report) {
  const auto& run = report.rule_set.recall;
  if (!run) return std::nullopt;
  const RecallStat stat{run->tp, run->fn};
  const std::uint64_t annotated = static_cast<std::uint64_t>(run->tp) + run->fn;
  const std::string_view stamp = run->run_timestamp;
  // The date is the part of the timestamp before 'T'; a stamp with no 'T' is used whole.
  const std::string_view date = stamp.substr(0, stamp.find('T'));
  return "Measured recall: " + stat.label(run->min_plants) + " (" + std::to_string(annotated) +
         " annotated instances, " + std::to_string(run->papers) + " papers, run " +
         std::string(date) + ")";
}

std::string percent_one_decimal(double value) {
  char buffer[64];
  // snprintf returns the length it would have written, so the length is capped at the buffer's
  // last usable byte; a negative return gives an empty string. 66.66 gives "66.7".
  const int written = std::snprintf(buffer, sizeof buffer, "%.1f", value);
  if (written < 0) return std::string();
  return std::string(buffer,
                     std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
}

std::string display_path(const std::string& file) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // Without a readable working directory the path is shown as given.
  if (ec || cwd.empty()) return file;
  const fs::path given(file);
  fs::path resolved = fs::canonical(given, ec);
  // When canonical fails, the path is only made absolute, without resolving links or "..".
  if (ec) resolved = given.is_absolute() ? given : cwd / given;

  const auto base = meaningful_components(cwd);
  const auto parts = meaningful_components(resolved);
  // Files outside the working directory are shown as given; those inside lose its components and
  // are joined with "/", so "/w/src/a.c" under /w shows as "src/a.c", and the working directory
  // itself gives an empty string.
  if (parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin()))
    return file;
  std::string shown;
  for (std::size_t i = base.size(); i < parts.size(); ++i) {
    if (!shown.empty()) shown += '/';
    shown += parts[i].string();
  }
  return sanitize_utf8(shown);
}

}  // namespace kvt::terminal
