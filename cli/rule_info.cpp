/*
 * Answers questions about rules from the catalogue's RuleMeta records and from markdown pages
 * compiled into a table sorted by id. rule_page finds a page by binary search. rule_help and
 * rule_record_json look the record up first, so an id unknown to the catalogue yields nullopt even
 * when a page with that id exists. rule_help then renders aligned record fields followed by the
 * page converted to indented text, or returns raw markdown; rule_record_json emits one JSON object
 * instead. rules_by_family lists catalogue rules under each category with titles wrapped into a
 * fixed column.
 */
#include "rule_info.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "engine/registry.hpp"
#include "render/json_output.hpp"
#include "report/report.hpp"

namespace kvt::cli {

namespace {

// The views refer to constant data of static storage, so the views rule_page returns stay valid
// for the whole program.
struct RulePage {
  std::string_view id;
  std::string_view markdown;
};

// Sorted by id, as the page files are.
constexpr RulePage kRulePages[] = {
#include "rule_pages.inc"
};
// Checked at compile time: a page out of order would make the lower_bound in rule_page miss it.
static_assert(std::is_sorted(std::begin(kRulePages), std::end(kRulePages),
                             [](const RulePage& a, const RulePage& b) { return a.id < b.id; }),
              "rule_page() looks pages up by binary search");

// ANSI escape sequences that switch bold on and reset all styling.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

std::string join(const std::vector<std::string_view>& items) {
  std::string out;
  for (std::string_view item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::string bold(std::string_view text, bool styled) {
  if (!styled) return std::string(text);
  return std::string(kBold) + std::string(text) + std::string(kReset);
}

// A trailing newline yields no empty last line, and empty text yields no lines: "a\n\nb\n" gives
// "a", "", "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A run of fewer than three backticks is not a fence, so "``x" gives 0 while "````tex" gives 4.
std::size_t fence_length(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '`')
    ++n;
  return n >= 3 ? n : 0;
}

// The page after its title line as text: headings flush left (bold on a
// terminal), prose indented by two spaces, code by four under the name of its
// file when the page gives one.
std::string page_body_as_text(std::string_view markdown, bool styled) {
  std::vector<std::string_view> lines = split_lines(markdown);
  if (!lines.empty()) lines.erase(lines.begin());  // "# ID: title", printed above
  // Blank lines at both ends are dropped so the body starts and ends with content.
  while (!lines.empty() && lines.front().empty())
    lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  std::string out;
  std::size_t open_fence = 0;
  for (std::string_view line : lines) {
    if (open_fence > 0) {
      // A closing fence must be only backticks and at least as long as the opening one, so inside
      // a block opened by four backticks a line of three stays code.
      if (fence_length(line) >= open_fence &&
          line.find_first_not_of('`') == std::string_view::npos) {
        open_fence = 0;
        continue;
      }
      // Blank code lines stay empty rather than carrying four trailing spaces.
      if (!line.empty()) out += "    ";
      out += line;
      out += '\n';
      continue;
    }
    // Fences are tested only outside a block; inside one, any backtick line that does not close
    // the block is printed as code.
    if (const std::size_t fence = fence_length(line); fence > 0) {
      open_fence = fence;
      // The info string: a language, then the file's name when it matters.
      std::string_view info = line.substr(fence);
      // Everything after the first space is the name: "```tex main.tex" prints "  main.tex:",
      // while "```tex" alone prints nothing.
      const std::size_t blank = info.find(' ');
      if (blank != std::string_view::npos) {
        std::string_view name = info.substr(blank + 1);
        while (!name.empty() && name.front() == ' ')
          name.remove_prefix(1);
        if (!name.empty()) out += "  " + std::string(name) + ":\n";
      }
      continue;
    }
    // Only level-two headings lose their marker; any other "#" line is treated as prose.
    if (line.starts_with("## ")) {
      out += bold(line.substr(3), styled) + "\n";
      continue;
    }
    if (!line.empty()) out += "  ";
    out += line;
    out += '\n';
  }
  return out;
}

// Words of `text` in lines of at most `width` characters, every line after the
// first indented by `indent` spaces.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t line_length = 0;
  while (!text.empty()) {
    // Splitting is on single spaces, so a run of spaces produces empty words, which are skipped.
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (word.empty()) continue;
    // The first word on a line never causes a break, so a word longer than `width` stands alone
    // unbroken. With width 10, "aaa bbbb cccc" gives "aaa bbbb" (8), then cccc on a new indented
    // line; the indent is not counted in line_length.
    if (line_length > 0 && line_length + 1 + word.size() > width) {
      out += '\n' + std::string(indent, ' ');
      line_length = 0;
    } else if (line_length > 0) {
      out += ' ';
      ++line_length;
    }
    out += word;
    line_length += word.size();
  }
  return out;
}

}  // namespace

bool rule_can_fix(std::string_view id) {
  return rule_declares_fix(id);
}

std::optional<std::string_view> rule_page(std::string_view id) {
  // The comparator takes the key as its second argument, which lets lower_bound search with a
  // string_view; an exact id match is still required below.
  const auto* found =
      std::lower_bound(std::begin(kRulePages), std::end(kRulePages), id,
                       [](const RulePage& page, std::string_view key) { return page.id < key; });
  if (found == std::end(kRulePages) || found->id != id) return std::nullopt;
  return found->markdown;
}

std::optional<std::string> rule_help(std::string_view id, RuleTextStyle style) {
  const RuleMeta* meta = lookup(id);
  if (meta == nullptr) return std::nullopt;
  // The page is fetched by the catalogue's own id string, once the record is known to exist.
  const std::optional<std::string_view> page = rule_page(meta->id);
  if (style == RuleTextStyle::Markdown) {
    if (page) return std::string(*page);
    // Without a page, the markdown is built in the same "# ID: title" form a page starts with.
    return "# " + std::string(meta->id) + ": " + std::string(meta->title) + "\n\n" +
           std::string(meta->description) + "\n";
  }
  const bool styled = style == RuleTextStyle::Terminal;
  const auto field = [](std::string_view label, std::string_view value) {
    std::string line = "  " + std::string(label) + ":";
    // Pads the label to column 18, or truncates it if longer, so labels must stay within 15
    // characters to keep the colon.
    line.resize(18, ' ');
    return line + std::string(value) + "\n";
  };
  std::string out = bold(std::string(meta->id) + ": " + std::string(meta->title), styled) + "\n\n";
  out += field("category", std::string(meta->category) + " (" +
                               std::string(category_title(meta->category)) + ")");
  out += field("severity", severity_text(meta->severity));
  out += field("confidence", confidence_text(meta->confidence));
  out += field("guide section", meta->section);
  out += field("guide link", meta->url ? *meta->url : std::string_view("none"));
  out += field("source", meta->source_kind);
  out += field("source anchor", meta->source_anchor);
  out += field("formats", join(meta->format_list()));
  out += field("can fix", rule_can_fix(meta->id) ? "yes" : "no");
  out += '\n';
  if (page) {
    // The page's own title line is dropped by page_body_as_text, since the bold heading above
    // already shows it.
    out += page_body_as_text(*page, styled);
  } else {
    out += "  " + std::string(meta->description) + "\n";
  }
  return out;
}

std::optional<std::string> rule_record_json(std::string_view id) {
  const RuleMeta* meta = lookup(id);
  if (meta == nullptr) return std::nullopt;
  std::vector<std::string> formats;
  for (std::string_view f : meta->format_list())
    formats.emplace_back(f);
  const std::optional<std::string_view> page = rule_page(meta->id);
  // An absent url or page becomes JSON null rather than a missing key; nlohmann::json objects keep
  // keys in sorted order, not in the order listed here.
  const nlohmann::json record = {
      {"id", std::string(meta->id)},
      {"title", std::string(meta->title)},
      {"category", std::string(meta->category)},
      {"category_title", std::string(category_title(meta->category))},
      {"severity", std::string(severity_text(meta->severity))},
      {"confidence", std::string(confidence_text(meta->confidence))},
      {"section", std::string(meta->section)},
      {"url", meta->url ? nlohmann::json(std::string(*meta->url)) : nlohmann::json(nullptr)},
      {"source_kind", std::string(meta->source_kind)},
      {"source_anchor", std::string(meta->source_anchor)},
      {"formats", formats},
      {"can_fix", rule_can_fix(meta->id)},
      {"description", std::string(meta->description)},
      {"page", page ? nlohmann::json(std::string(*page)) : nlohmann::json(nullptr)},
  };
  std::string out;
  json_output::write_value(record, 0, out);
  out += '\n';
  return out;
}

std::string rules_by_family(RuleTextStyle style) {
  const bool styled = style == RuleTextStyle::Terminal;
  constexpr std::size_t kIdColumn = 19;  // two blanks, the longest id, two blanks
  constexpr std::size_t kWidth = 100;
  std::string out;
  std::size_t count = 0;
  // Categories come in categories() order and rules in catalogue order within each; a category
  // with no rules is skipped, and a rule whose category is not listed is neither shown nor
  // counted.
  for (const CategoryInfo& category : categories()) {
    std::vector<const RuleMeta*> rules;
    for (const RuleMeta& rule : catalogue())
      if (rule.category == category.key) rules.push_back(&rule);
    if (rules.empty()) continue;
    // The family is the middle part of the ids: KVT-XREF-002 is of XREF.
    const std::string_view first = rules.front()->id;
    // Everything before the last dash of the first rule's id: "KVT-XREF-002" yields "KVT-XREF"; an
    // id with no dash is used whole.
    const std::string_view family = first.substr(0, first.rfind('-'));
    if (!out.empty()) out += '\n';
    out += bold(std::string(category.title) + " (" + std::string(family) + ")", styled) + "\n";
    for (const RuleMeta* rule : rules) {
      std::string line = "  " + std::string(rule->id);
      // Pads to the title column; resize would cut an id longer than 17 characters.
      line.resize(kIdColumn, ' ');
      // Titles wrap within the 81 columns right of the id column, with continuation lines indented
      // to align under the first.
      out += line + wrapped(rule->title, kWidth - kIdColumn, kIdColumn) + "\n";
      ++count;
    }
  }
  out += "\n" + std::to_string(count) +
         " rules. `kvt-lint rules RULE-ID` explains one, with an example.\n";
  return out;
}

}  // namespace kvt::cli
