/*
 * Renders a compliance report in compact forms: one line per finding, GitHub workflow commands, a
 * per-rule statistics table and a one-line summary. It also colours an already rendered terminal
 * table. The renderers walk report.violations in report order, except statistics, which groups by
 * rule id. Colouring works on text alone: it takes rows that begin with the cell bar, splits them
 * at each bar, and colours a cell whose trimmed content is a severity word or has the shape of a
 * rule id.
 */
#include "formats.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "catalogue/catalogue.hpp"

namespace kvt::cli {

namespace {

// A finding's message and, when it has one, its suggestion, on one line.
std::string message_with_suggestion(const Violation& v) {
  std::string text = v.message;
  // The suggestion is added after a dash only when present and non-empty.
  if (v.suggestion && !v.suggestion->empty()) {
    text += " — ";
    text += *v.suggestion;
  }
  return text;
}

std::string one_line(std::string text) {
  // CR and LF each become a space, so "a\r\nb" becomes "a  b" and a finding stays on one line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// plural(1, "file") gives "1 file" and plural(0, "error") gives "0 errors".
std::string plural(std::size_t count, std::string_view word) {
  std::string text = std::to_string(count) + " " + std::string(word);
  if (count != 1) text += 's';
  return text;
}

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kCellBar = "│";  // U+2502, the body cell separator

// Only the exact words get an escape sequence. The empty result means the cell stays uncoloured.
std::string_view severity_colour(std::string_view word) {
  if (word == "error") return "\x1b[1;31m";
  if (word == "warning") return "\x1b[33m";
  if (word == "info") return "\x1b[36m";
  return {};
}

bool is_rule_id(std::string_view text) {
  // KVT-<FAMILY>-<NNN>
  if (text.size() < 9 || text.substr(0, 4) != "KVT-") return false;
  const std::size_t dash = text.find('-', 4);
  // Nine characters is "KVT-", one letter, a dash and three digits. dash == 4 rejects an empty
  // family, and size - dash == 4 demands exactly three digits. "KVT-AB-012" passes, while
  // "KVT-ab-012" and "KVT-AB-12" fail.
  if (dash == std::string_view::npos || dash == 4 || text.size() - dash != 4) return false;
  for (std::size_t i = 4; i < dash; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  for (std::size_t i = dash + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// One table cell's text between its separators: the trimmed content coloured
// in place, padding untouched.
void append_coloured_cell(std::string& out, std::string_view cell) {
  const std::size_t first = cell.find_first_not_of(' ');
  // An empty or all-space cell is copied unchanged.
  if (first == std::string_view::npos) {
    out += cell;
    return;
  }
  const std::size_t last = cell.find_last_not_of(' ');
  const std::string_view content = cell.substr(first, last + 1 - first);
  std::string_view colour = severity_colour(content);
  if (colour.empty() && is_rule_id(content)) colour = "\x1b[1;35m";
  if (colour.empty()) {
    out += cell;
    return;
  }
  // Padding stays outside the escapes, so the cell's visible width does not change.
  out += cell.substr(0, first);
  out += colour;
  out += content;
  out += kReset;
  out += cell.substr(last + 1);
}

}  // namespace

std::string render_concise(const ComplianceReport& report) {
  std::string out;
  for (const Violation& v : report.violations) {
    out += v.file;
    out += ':' + std::to_string(v.line);
    // The column is added only when known, as in "a.c:4:7: warning KVT-AB-012 text".
    if (v.column) out += ':' + std::to_string(*v.column);
    out += ": ";
    out += severity_text(v.severity);
    out += ' ';
    out += v.rule_id;
    out += ' ';
    out += one_line(message_with_suggestion(v));
    out += '\n';
  }
  return out;
}

std::string escape_github_data(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is handled once, so the "%25" written for '%' is never escaped again.
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escape_github_property(std::string_view text) {
  std::string out;
  // Properties also escape ':' and ',', which separate properties. Data escaping adds neither
  // character, so the order is harmless.
  for (char c : escape_github_data(text)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string render_github(const ComplianceReport& report) {
  std::string out;
  for (const Violation& v : report.violations) {
    out += "::";
    // Any severity that is not Error or Warning becomes a notice.
    out += v.severity == Severity::Error     ? "error"
           : v.severity == Severity::Warning ? "warning"
                                             : "notice";
    out += " file=" + escape_github_property(v.file);
    out += ",line=" + std::to_string(v.line);
    if (v.column) out += ",col=" + std::to_string(*v.column);
    out += ",title=" + escape_github_property(v.rule_id);
    out += "::";
    out += escape_github_data(message_with_suggestion(v));
    out += '\n';
  }
  return out;
}

std::string summary_line(const ComplianceReport& report) {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t infos = 0;
  std::size_t fixable = 0;
  std::vector<std::string_view> files;
  // Severities other than Error and Warning count as info.
  for (const Violation& v : report.violations) {
    (v.severity == Severity::Error     ? errors
     : v.severity == Severity::Warning ? warnings
                                       : infos) += 1;
    if (v.fix) ++fixable;
    files.push_back(v.file);
  }
  // Files are counted once each, so findings in a.c, a.c and b.c give "in 2 files".
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return plural(report.violations.size(), "finding") + " (" + plural(errors, "error") + ", " +
         plural(warnings, "warning") + ", " + plural(infos, "info") + ") in " +
         plural(files.size(), "file") + "; " + std::to_string(fixable) + " fixable with --fix\n";
}

std::string render_statistics(const ComplianceReport& report) {
  struct Row {
    std::string id;
    std::size_t count = 0;
    std::size_t fixable = 0;
    std::string title;
  };
  std::map<std::string, Row> by_id;
  for (const Violation& v : report.violations) {
    Row& row = by_id[v.rule_id];
    row.id = v.rule_id;
    ++row.count;
    if (v.fix) ++row.fixable;
    // The title comes from the catalogue, or else from the first finding's message for that id.
    if (row.title.empty()) {
      const RuleMeta* meta = lookup(v.rule_id);
      row.title = meta ? std::string(meta->title) : v.message;
    }
  }
  std::vector<Row> rows;
  for (auto& [id, row] : by_id)
    rows.push_back(std::move(row));
  // The stable sort keeps the map's id order among rules with equal counts.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.count > b.count; });

  // Each column is at least as wide as its header: "rule" 4, "count" 5, "fixable" 7.
  std::size_t id_width = 4;  // "rule"
  std::size_t count_width = 5;
  std::size_t fixable_width = 7;
  for (const Row& row : rows) {
    id_width = std::max(id_width, row.id.size());
    count_width = std::max(count_width, std::to_string(row.count).size());
    fixable_width = std::max(fixable_width, std::to_string(row.fixable).size());
  }
  const auto pad_right = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  const auto pad_left = [](std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  };
  std::string out;
  out += pad_right("rule", id_width) + "  " + pad_left("count", count_width) + "  " +
         pad_left("fixable", fixable_width) + "  title\n";
  for (const Row& row : rows) {
    out += pad_right(row.id, id_width) + "  " + pad_left(std::to_string(row.count), count_width) +
           "  " + pad_left(std::to_string(row.fixable), fixable_width) + "  " +
           one_line(row.title) + "\n";
  }
  return out;
}

std::string colorize_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Only rows that begin with the cell bar are split into cells, and other lines are copied
    // unchanged.
    if (line.substr(0, kCellBar.size()) == kCellBar) {
      // │ cell │ cell │ ... │
      std::size_t cell_start = kCellBar.size();
      out += kCellBar;
      while (cell_start < line.size()) {
        std::size_t bar = line.find(kCellBar, cell_start);
        if (bar == std::string_view::npos) bar = line.size();
        // The text after the last bar is passed as a cell too. It is usually empty and so comes
        // out unchanged.
        append_coloured_cell(out, line.substr(cell_start, bar - cell_start));
        if (bar < line.size()) out += kCellBar;
        cell_start = bar + kCellBar.size();
      }
    } else {
      out += line;
    }
    // A newline is written back only where the input had one, so a text without a final newline
    // gets none.
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace kvt::cli
