// Which .kvt-lint.toml the command reads, and what is wrong with it. The lint
// itself reads the file leniently (bad values are skipped in silence, as for
// the Python module); the command says on standard error what it skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::cli {

// .kvt-lint.toml in `start` or the nearest parent that has one, searching no
// higher than the first folder holding `.git` (nor past the root).
std::optional<std::filesystem::path> find_config(const std::filesystem::path& start);

// One line for each problem of the file: not readable, not valid TOML, a known
// key with a value of the wrong type, a value no setting takes, an ignored or
// overridden rule id that names no rule. Each line names the file and the key.
std::vector<std::string> config_problems(const std::filesystem::path& file);

// The ids among `ids` that name no rule.
std::vector<std::string> unknown_rule_ids(const std::vector<std::string>& ids);

}  // namespace kvt::cli
