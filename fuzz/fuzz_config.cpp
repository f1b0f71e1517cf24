// The configuration reader: TOML text to the file layer, then the layer
// applied over the built-in defaults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/text.hpp"
#include "engine/config.hpp"
#include "fuzz_checks.hpp"

namespace {

using kvt::fuzz::require;

// Prints "-" when unset, quotes strings, brackets lists and key=value pairs with trailing commas,
// and uses to_string for anything else. Any other field type must therefore be numeric for this to
// compile.
template <class T>
std::string show(const std::optional<T>& value) {
  if (!value) return "-";
  if constexpr (std::is_same_v<T, std::string>) {
    return "'" + *value + "'";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    std::string out = "[";
    for (const auto& item : *value)
      out += item + ",";
    return out + "]";
  } else if constexpr (std::is_same_v<T, std::vector<std::pair<std::string, std::string>>>) {
    std::string out = "{";
    for (const auto& [k, v] : *value)
      out += k + "=" + v + ",";
    return out + "}";
  } else {
    return std::to_string(*value);
  }
}

// Concatenates every override, and then each unknown key prefixed with "?", so two reads can be
// compared as strings.
std::string summary(const kvt::config::FileLayer& layer) {
  const kvt::RawOverrides& o = layer.overrides;
  std::string out = show(o.journal) + show(o.mode) + show(o.output) + show(o.ignore_rules) +
                    show(o.source_root) + show(o.min_confidence) + show(o.fail_on) +
                    show(o.baseline) + show(o.color) + show(o.code_width) +
                    show(o.severity_overrides) + show(o.verbose);
  for (const auto& key : layer.unknown_keys)
    out += "?" + key;
  return out;
}

}  // namespace

// Reads the TOML twice and requires identical results. It then applies a valid layer over default
// settings and checks the rule-list splitter on the raw input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvt::fuzz::as_text(data, size);
  const auto layer = kvt::config::parse_config_text(text);
  const auto again = kvt::config::parse_config_text(text);
  require(layer.has_value() == again.has_value(), "reading twice disagreed on validity");
  if (layer) {
    require(summary(*layer) == summary(*again), "reading twice gave different settings");
    require(std::is_sorted(layer->unknown_keys.begin(), layer->unknown_keys.end()),
            "unknown keys are not sorted");
    // After applying the layer over a default ToolConfig, no ignored rule id may be empty.
    kvt::ToolConfig config;
    kvt::apply_overrides(config, layer->overrides);
    for (const auto& rule : config.ignore_rules)
      require(!rule.empty(), "an empty rule id is ignored");
  }
  // The raw input is split as a rule list whether or not it parsed as TOML. For example, with
  // "a,,b" every piece returned must be non-empty and comma-free.
  for (const std::string& piece : kvt::config::split_rule_list(text)) {
    require(!piece.empty(), "split_rule_list kept an empty piece");
    require(piece.find(',') == std::string::npos, "split_rule_list kept a comma", piece);
  }
  return 0;
}
