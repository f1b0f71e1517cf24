/*
 * Checks a configuration file against the settings the lint understands, and finds which
 * configuration file applies by walking up from a start folder. config_problems reads the whole
 * file and gives up with a single line when the file cannot be read, is not UTF-8 or is not valid
 * TOML. Otherwise it passes the parsed table key by key to a Checker, which collects lines
 * prefixed with the file name and key. Rule ids are judged by is_rule, which unknown_rule_ids also
 * uses. Lines come in the fixed order the keys are checked, not the order they appear in the file.
 */
#include "config_file.hpp"

#include <toml++/toml.h>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "base/text.hpp"
#include "catalogue/catalogue.hpp"
#include "engine/config.hpp"

namespace fs = std::filesystem;

namespace kvt::cli {

namespace {

bool is_rule(std::string_view id) {
  // The comparison is exact, so callers must trim and case-fold an id before asking.
  return lookup(id) != nullptr || id == kParseRuleId;
}

// Joins in the given order with ", " between items, so {"low", "medium", "high"} gives "low,
// medium, high".
std::string choice_list(std::initializer_list<std::string_view> choices) {
  std::string out;
  for (std::string_view c : choices) {
    if (!out.empty()) out += ", ";
    out += c;
  }
  return out;
}

// Every line added is prefixed with `file`, so `file` must be set before the first add.
struct Checker {
  std::string file;
  std::vector<std::string> problems;

  void add(std::string_view key, const std::string& what) {
    problems.push_back(file + ": " + std::string(key) + ": " + what);
  }

  // Any type not listed, which leaves TOML dates, times and date-times, falls to the default.
  static std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::string:
        return "a string";
      case toml::node_type::integer:
        return "an integer";
      case toml::node_type::floating_point:
        return "a float";
      case toml::node_type::boolean:
        return "a boolean";
      case toml::node_type::array:
        return "an array";
      case toml::node_type::table:
        return "a table";
      default:
        return "a date or time";
    }
  }

  void wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
    add(key, "expected " + std::string(expected) + ", found " + std::string(type_name(node)) +
                 "; ignored");
  }

  // An absent key is no problem and a non-string is a type problem. An empty `choices` accepts any
  // string, so free-text keys get only a type check. Matching is case-sensitive, so "JSON" for
  // output is reported.
  void string_choice(const toml::table& table, std::string_view key,
                     std::initializer_list<std::string_view> choices) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const auto* s = node->as_string();
    if (s == nullptr) return wrong_type(key, *node, "a string");
    if (choices.size() == 0) return;
    for (std::string_view c : choices)
      if (s->get() == c) return;
    add(key,
        "invalid value '" + s->get() + "' (choose from " + choice_list(choices) + "); ignored");
  }

  // One line per unknown id, in order, and a repeated unknown id is reported each time.
  void rule_ids(std::string_view key, const std::vector<std::string>& ids) {
    for (const std::string& id : unknown_rule_ids(ids))
      add(key, "'" + id + "' names no rule");
  }
};

}  // namespace

// Starting from an absolute path lets parent_path climb to the root. If start is /r/a/b and /r
// holds .git, the search checks /r/a/b, /r/a and then /r, and stops there. The file is checked
// before .git, so a file beside .git is still found.
std::optional<fs::path> find_config(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  // If absolute() fails, the search walks the path as given, and a relative path ends once its
  // parent becomes empty. Errors in the later is_regular_file and exists calls count as false.
  if (ec) dir = start;
  while (true) {
    const fs::path candidate = dir / std::string(kConfigFileName);
    if (fs::is_regular_file(candidate, ec)) return candidate;
    if (fs::exists(dir / ".git", ec)) return std::nullopt;
    const fs::path parent = dir.parent_path();
    // The root is its own parent, which ends the search there.
    if (parent.empty() || parent == dir) return std::nullopt;
    dir = parent;
  }
}

std::vector<std::string> unknown_rule_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> unknown;
  for (const std::string& id : ids)
    if (!is_rule(id)) unknown.push_back(id);
  return unknown;
}

std::vector<std::string> config_problems(const fs::path& file) {
  Checker check{file.string(), {}};
  // Binary mode passes the bytes unchanged to the UTF-8 check.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in || in.bad()) {
    check.problems.push_back(check.file + ": cannot be read; ignored");
    return check.problems;
  }
  const std::string text = std::move(buffer).str();
  // This check comes before parsing so that a file that is not UTF-8 gets its own message instead
  // of a parse error.
  if (!is_valid_utf8(text)) {
    check.problems.push_back(check.file + ": not valid UTF-8, so not valid TOML; ignored");
    return check.problems;
  }
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The line is where the parser stopped, giving "file:line: not valid TOML (...)".
    const auto& where = e.source().begin;
    check.problems.push_back(check.file + ":" + std::to_string(where.line) + ": not valid TOML (" +
                             std::string(e.description()) + "); the whole file is ignored");
    return check.problems;
  }

  // These three keys take any string, so only their type is checked.
  check.string_choice(table, "journal", {});
  check.string_choice(table, "source_root", {});
  check.string_choice(table, "baseline", {});
  check.string_choice(table, "mode", {"author", "reviewer"});
  check.string_choice(table, "output", {"terminal", "json", "sarif", "html"});
  check.string_choice(table, "min_confidence", {"low", "medium", "high"});
  check.string_choice(table, "fail_on", {"error", "warning", "info"});
  check.string_choice(table, "color", {"auto", "always", "never"});
  if (const toml::node* node = table.get("verbose"); node && !node->is_boolean())
    check.wrong_type("verbose", *node, "a boolean");
  if (const toml::node* node = table.get("code_width")) {
    if (const auto* i = node->as_integer()) {
      // A value below 1 is reported, for example -5 gives "must be at least 1, found -5; 0 is
      // used".
      if (i->get() < 1)
        check.add("code_width",
                  "must be at least 1, found " + std::to_string(i->get()) + "; 0 is used");
    } else {
      check.wrong_type("code_width", *node, "an integer");
    }
  }
  // A string is split with the engine's own split_rule_list. Array elements are trimmed one by
  // one, and non-strings get a line of their own and are left out of the id check.
  if (const toml::node* node = table.get("ignore_rules")) {
    if (const auto* s = node->as_string()) {
      check.rule_ids("ignore_rules", config::split_rule_list(s->get()));
    } else if (const auto* array = node->as_array()) {
      std::vector<std::string> ids;
      for (const toml::node& element : *array) {
        if (const auto* item = element.as_string()) {
          ids.emplace_back(trim_unicode_ws(item->get()));
        } else {
          check.add("ignore_rules", "expected strings in the array, found " +
                                        std::string(Checker::type_name(element)) + "; skipped");
        }
      }
      check.rule_ids("ignore_rules", ids);
    } else {
      check.wrong_type("ignore_rules", *node, "a string or an array of strings");
    }
  }
  if (const toml::node* node = table.get("severity_overrides")) {
    if (const auto* overrides = node->as_table()) {
      for (const auto& [key, value] : *overrides) {
        const std::string name = "severity_overrides." + std::string(key.str());
        const auto* s = value.as_string();
        if (s == nullptr) {
          check.wrong_type(name, value, "a string");
          continue;
        }
        // The value is trimmed and lowercased before parsing, so " Warning " passes, but the
        // message quotes the raw text.
        if (!parse_severity(ascii_lower(trim_unicode_ws(s->get())))) {
          check.add(name, "invalid severity '" + s->get() +
                              "' (choose from error, warning, info); ignored");
        }
        // The key is trimmed and uppercased before lookup, so "kvt-ab-001" is checked as
        // "KVT-AB-001". Key and value are checked independently, so one entry can give two lines.
        const std::string id = ascii_upper(trim_unicode_ws(key.str()));
        if (!is_rule(id)) check.add(name, "'" + id + "' names no rule");
      }
    } else {
      check.wrong_type("severity_overrides", *node, "a table");
    }
  }
  // An empty list means the file has no problems.
  return check.problems;
}

}  // namespace kvt::cli
