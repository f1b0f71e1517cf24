/*
 * Exercises configuration loading. parse_config_text turns TOML text into an optional layer
 * holding raw overrides and the sorted unknown keys, and apply_overrides folds such a layer into a
 * ToolConfig. Layers apply in the order defaults, file, caller, so a later layer wins field by
 * field. A value of the wrong type or an unrecognised word leaves the field as it was. Text that
 * fails to parse gives no layer at all, and load reads .kvt-lint.toml from the given directory
 * before applying the caller's layer.
 */
#include "engine/config.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace kvt {
namespace {

// Builds a config the way load does, but from text. An unparsable text contributes nothing, and
// the caller's layer still applies.
ToolConfig from_text(const std::string& text, RawOverrides caller = {}) {
  ToolConfig config;
  if (auto layer = config::parse_config_text(text)) apply_overrides(config, layer->overrides);
  apply_overrides(config, caller);
  return config;
}

// None of these words is recognised as written, so every field keeps its default. The journal,
// source root, width and verbose checks show what those defaults are.
TEST(Config, DefaultsAndUnknownWords) {
  const ToolConfig config = from_text(R"(
mode = "Reviewer"
output = "JSON"
min_confidence = "HIGH"
fail_on = "fatal"
color = "sometimes"
)");
  EXPECT_EQ(config.journal, "kvt");
  EXPECT_EQ(config.source_root, ".");
  EXPECT_EQ(config.mode, ReportMode::Author);
  EXPECT_EQ(config.output, OutputKind::Terminal);
  EXPECT_EQ(config.min_confidence, Confidence::Low);
  EXPECT_EQ(config.fail_on, Severity::Warning);
  EXPECT_EQ(config.color, ColorChoice::Auto);
  EXPECT_EQ(config.code_width, 80u);
  EXPECT_FALSE(config.verbose);
}

// A string is split at commas and its items trimmed. An array keeps its string entries, trimmed,
// and drops the empty one and the number.
TEST(Config, IgnoreRulesAsStringOrArrayGiveTheSameSet) {
  const std::set<std::string> expected = {"KVT-TYPO-001", "KVT-XREF-002"};
  EXPECT_EQ(from_text(R"(ignore_rules = "KVT-TYPO-001, KVT-XREF-002")").ignore_rules, expected);
  EXPECT_EQ(from_text(R"(ignore_rules = [" KVT-TYPO-001", "KVT-XREF-002", "", 7])").ignore_rules,
            expected);
  // Any other type clears the list.
  RawOverrides caller;
  ToolConfig config;
  config.ignore_rules = {"KVT-A-001"};
  // A number in place of the list empties a list that was set earlier, rather than keeping it.
  auto layer = config::parse_config_text("ignore_rules = 5");
  ASSERT_TRUE(layer);
  apply_overrides(config, layer->overrides);
  EXPECT_TRUE(config.ignore_rules.empty());
}

// Numbers are clamped into the unsigned 32-bit range, so -5 gives 0 and 99999999999 gives
// 4294967295. A string width is ignored and 80 stays, and wrong types for verbose and journal are
// ignored too.
TEST(Config, TypesAndCodeWidth) {
  EXPECT_EQ(from_text("code_width = -5").code_width, 0u);
  EXPECT_EQ(from_text("code_width = \"100\"").code_width, 80u);
  EXPECT_EQ(from_text("code_width = 72").code_width, 72u);
  EXPECT_EQ(from_text("code_width = 99999999999").code_width, 4294967295u);
  EXPECT_EQ(from_text("verbose = \"yes\"").verbose, false);
  EXPECT_EQ(from_text("journal = 3").journal, "kvt");
  EXPECT_EQ(from_text("output = \"sarif\"").output, OutputKind::Sarif);
}

// An explicitly set empty list in the caller layer counts as set and replaces the file's list.
TEST(Config, CallerLayerWinsOverFile) {
  RawOverrides caller;
  caller.output = "json";
  caller.ignore_rules = std::vector<std::string>{};
  const ToolConfig config = from_text("output = \"sarif\"\nignore_rules = [\"KVT-A-001\"]", caller);
  EXPECT_EQ(config.output, OutputKind::Json);
  EXPECT_TRUE(config.ignore_rules.empty());
}

// Rule ids are upper-cased, and severity words are trimmed and case-folded. 'fatal' and the number
// are dropped rather than mapped.
TEST(Config, SeverityOverridesAreNormalisedAndBadWordsDropped) {
  const ToolConfig config = from_text(R"(
[severity_overrides]
kvt-xref-002 = "  Error "
KVT-TYPO-001 = "fatal"
KVT-CODE-003 = "info"
KVT-CODE-001 = 3
)");
  EXPECT_EQ(config.severity_overrides,
            (std::map<std::string, Severity>{{"KVT-XREF-002", Severity::Error},
                                             {"KVT-CODE-003", Severity::Info}}));
}

// Unknown keys come back sorted, and a misspelt key does not stop the known one from parsing. A
// missing value, or a string byte that is not valid UTF-8, makes the whole text invalid.
TEST(Config, UnknownKeysAreSortedAndInvalidTextIsNoLayer) {
  const auto layer = config::parse_config_text("zeta = 1\njornal = \"x\"\njournal = \"jok\"");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->unknown_keys, (std::vector<std::string>{"jornal", "zeta"}));
  EXPECT_EQ(layer->overrides.journal, "jok");
  EXPECT_FALSE(config::parse_config_text("journal = "));
  EXPECT_FALSE(config::parse_config_text("journal = \"\xff\""));
}

// Malformed configs that toml++ 3.3 meets with an unreachable branch (letters
// where blanks may stand) or a broken assertion (a table name opening with a
// character no key opens with): the sanitizer and debug builds stop on those.
TEST(Config, LettersOutsideStringsAreErrorsInsideAreText) {
  // Non-ASCII characters between tokens or in key position, and table names opening with '}' or
  // '@', reject the text. The same characters inside a comment or a string value are kept.
  for (const char* text : {"code_width = 1 \u00e9", "\u00e9 = 1", "code_width = 1\u048d",
                           "verbose = true\u3001", "code_width\u00a0= 72", "[}x]\na = 1", "[@x]"})
    EXPECT_FALSE(config::parse_config_text(text)) << text;
  const auto layer =
      config::parse_config_text("code_width = 72 # note \u00e9\njournal = \"Poincar\u00e9\"");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->overrides.code_width, 72u);
  EXPECT_EQ(layer->overrides.journal, "Poincar\u00e9");
}

// Splitting trims each item and drops empty ones, so empty or blank input gives an empty list.
TEST(Config, SplitRuleList) {
  EXPECT_EQ(config::split_rule_list(" KVT-A-001 ,, KVT-B-002 ,"),
            (std::vector<std::string>{"KVT-A-001", "KVT-B-002"}));
  EXPECT_TRUE(config::split_rule_list("").empty());
  EXPECT_TRUE(config::split_rule_list(" , ").empty());
}

// The file sets mode to reviewer, but the caller's mode wins, and a directory without the file
// gives the defaults. The scratch directory is removed at the end.
TEST(Config, LoadReadsTheFileOfTheGivenDirectoryOnly) {
  const auto dir = std::filesystem::temp_directory_path() / "kvtlint-config-test";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / ".kvt-lint.toml") << "journal = \"jok\"\nmode = \"reviewer\"\n"; }
  RawOverrides caller;
  caller.mode = "author";
  const ToolConfig config = config::load(dir, caller);
  EXPECT_EQ(config.journal, "jok");
  EXPECT_EQ(config.mode, ReportMode::Author);
  EXPECT_EQ(config::load(dir / "missing", {}).journal, "kvt");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvt
