/*
 * Builds the tool's configuration from TOML. parse_config_text turns a file's text into a layer of
 * optional raw values plus its unrecognised top-level keys, and apply_overrides copies each set
 * value onto a ToolConfig. load_layers starts from a default ToolConfig, applies the file's layer,
 * then the caller's overrides, so caller values win over file values. A file that cannot be read
 * or parsed is skipped without any message. The unknown-keys warning goes to stderr only when the
 * final configuration is verbose.
 */
#include "engine/config.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/text.hpp"
#include "engine/toml_include.hpp"

namespace kvt {

namespace {

// The top-level keys parse_config_text reads; any other key is only collected for the warning.
constexpr std::string_view kKnownKeys[] = {
    "journal",     "mode",           "output",  "ignore_rules", "verbose", "code_width",
    "source_root", "min_confidence", "fail_on", "baseline",     "color",   "severity_overrides"};

bool is_known_key(std::string_view key) {
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

// nullopt for a missing path, a directory or other non-regular file, an open failure or a read
// error. Binary mode passes the bytes unchanged to the UTF-8 check.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

// nullopt both when the key is absent and when its value is not a string, so a wrongly typed value
// acts as if unset.
std::optional<std::string> string_value(const toml::table& table, std::string_view key) {
  if (const auto* node = table.get(key)) {
    if (const auto* s = node->as_string()) return s->get();
  }
  return std::nullopt;
}

}  // namespace

// The loop runs while start <= size so that the piece after the last comma is still taken. Empty
// pieces are dropped, so " a, ,b," gives "a" and "b", and empty text gives an empty list.
std::vector<std::string> config::split_rule_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trim_unicode_ws(text.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

// nullopt when the text is not valid UTF-8 or is not TOML; the caller then ignores the whole file.
std::optional<config::FileLayer> config::parse_config_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }

  FileLayer layer;
  RawOverrides& o = layer.overrides;
  for (const auto& [key, value] : table) {
    if (!is_known_key(key.str())) layer.unknown_keys.emplace_back(key.str());
  }
  // Sorted so the warning lists the keys in the same order whatever the table's iteration order.
  std::sort(layer.unknown_keys.begin(), layer.unknown_keys.end());

  o.journal = string_value(table, "journal");
  o.mode = string_value(table, "mode");
  o.output = string_value(table, "output");
  o.source_root = string_value(table, "source_root");
  o.min_confidence = string_value(table, "min_confidence");
  o.fail_on = string_value(table, "fail_on");
  o.baseline = string_value(table, "baseline");
  o.color = string_value(table, "color");

  // Takes either a comma-separated string or an array of strings, skipping non-string elements. A
  // present key of any other type still stores an empty list, which clears an earlier ignore list.
  if (const auto* node = table.get("ignore_rules")) {
    std::vector<std::string> ids;
    if (const auto* s = node->as_string()) {
      ids = split_rule_list(s->get());
    } else if (const auto* array = node->as_array()) {
      for (const auto& element : *array) {
        if (const auto* item = element.as_string()) {
          const std::string_view piece = trim_unicode_ws(item->get());
          if (!piece.empty()) ids.emplace_back(piece);
        }
      }
    }
    o.ignore_rules = std::move(ids);
  }
  if (const auto* node = table.get("verbose")) {
    if (const auto* b = node->as_boolean()) o.verbose = b->get();
  }
  // Clamped into uint32: -5 and 0 become 0, and 5000000000 becomes 4294967295.
  if (const auto* node = table.get("code_width")) {
    if (const auto* i = node->as_integer()) {
      const std::int64_t value = i->get();
      constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
      o.code_width = value < 1 ? 0u : static_cast<std::uint32_t>(std::min(value, kMax));
    }
  }
  // Non-string values are skipped; keys and values stay raw until apply_overrides normalises them.
  if (const auto* node = table.get("severity_overrides")) {
    if (const auto* overrides = node->as_table()) {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (const auto& [key, value] : *overrides) {
        if (const auto* s = value.as_string()) pairs.emplace_back(std::string(key.str()), s->get());
      }
      o.severity_overrides = std::move(pairs);
    }
  }
  return layer;
}

void apply_overrides(ToolConfig& config, const RawOverrides& overrides) {
  if (overrides.journal) config.journal = *overrides.journal;
  if (overrides.source_root) config.source_root = *overrides.source_root;
  if (overrides.baseline) config.baseline = *overrides.baseline;
  // Any mode other than "reviewer" selects Author, and an unrecognised output selects Terminal. An
  // unrecognised color, min_confidence or fail_on instead leaves the earlier value.
  if (overrides.mode) {
    config.mode = *overrides.mode == "reviewer" ? ReportMode::Reviewer : ReportMode::Author;
  }
  if (overrides.output) {
    const std::string& o = *overrides.output;
    config.output = o == "json"    ? OutputKind::Json
                    : o == "html"  ? OutputKind::Html
                    : o == "sarif" ? OutputKind::Sarif
                                   : OutputKind::Terminal;
  }
  if (overrides.ignore_rules) {
    config.ignore_rules =
        std::set<std::string>(overrides.ignore_rules->begin(), overrides.ignore_rules->end());
  }
  if (overrides.min_confidence) {
    if (auto level = parse_confidence(*overrides.min_confidence)) config.min_confidence = *level;
  }
  if (overrides.fail_on) {
    if (auto level = parse_severity(*overrides.fail_on)) config.fail_on = *level;
  }
  if (overrides.color) {
    const std::string& c = *overrides.color;
    if (c == "auto") config.color = ColorChoice::Auto;
    if (c == "always") config.color = ColorChoice::Always;
    if (c == "never") config.color = ColorChoice::Never;
  }
  if (overrides.code_width) config.code_width = *overrides.code_width;
  if (overrides.verbose) config.verbose = *overrides.verbose;
  // Keys are trimmed and upper-cased and values trimmed and lower-cased before parsing. Entries
  // whose severity does not parse are dropped, and keys equal after normalisation keep the last
  // one. The new map replaces any earlier map rather than merging with it.
  if (overrides.severity_overrides) {
    std::map<std::string, Severity> map;
    for (const auto& [key, value] : *overrides.severity_overrides) {
      const auto severity = parse_severity(ascii_lower(trim_unicode_ws(value)));
      if (severity) map[ascii_upper(trim_unicode_ws(key))] = *severity;
    }
    config.severity_overrides = std::move(map);
  }
}

namespace {

// Defaults, then `file` when it is readable valid TOML, then the caller's
// overrides. The unknown-keys warning names the file as `shown_name`.
ToolConfig load_layers(const std::optional<std::filesystem::path>& file,
                       std::string_view shown_name, const RawOverrides& caller_overrides) {
  ToolConfig config;
  std::vector<std::string> unknown_keys;
  // No file, an unreadable file or invalid text leaves only the defaults before the caller's
  // layer.
  if (const auto text = file ? read_file(*file) : std::nullopt) {
    if (auto layer = config::parse_config_text(*text)) {
      apply_overrides(config, layer->overrides);
      unknown_keys = std::move(layer->unknown_keys);
    }
  }
  apply_overrides(config, caller_overrides);
  // Checked after the caller's layer, so a caller can turn the warning on or off through verbose.
  if (!unknown_keys.empty() && config.verbose) {
    std::string line = "\twarning: ";
    line += shown_name;
    line += " has unrecognised keys: ";
    for (std::size_t i = 0; i < unknown_keys.size(); ++i) {
      if (i > 0) line += ", ";
      line += unknown_keys[i];
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return config;
}

}  // namespace

ToolConfig config::load(const std::filesystem::path& directory,
                        const RawOverrides& caller_overrides) {
  // Looks for kConfigFileName inside `directory`; the warning names only the bare file name.
  return load_layers(directory / std::string(kConfigFileName), kConfigFileName, caller_overrides);
}

ToolConfig config::load_file(const std::optional<std::filesystem::path>& file,
                             const RawOverrides& caller_overrides) {
  // Without a file, only the defaults and the caller's overrides apply.
  return load_layers(file, file ? file->string() : std::string(kConfigFileName), caller_overrides);
}

}  // namespace kvt
