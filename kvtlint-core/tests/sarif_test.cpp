/*
 * Tests for the SARIF renderer. They check how `SourceBytes` turns a fix's character span into
 * byte offsets and line ends of the submitted file, and how `to_payload`, `render` and
 * `result_value` shape the log and order its results. Rule descriptors are checked against the
 * catalogue. `relativise`, `resolve_path` and `as_posix` are run against a scratch directory tree
 * made fresh for each path test.
 */
#include "render/sarif.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include <nlohmann/json.hpp>

#include "render/json_output.hpp"
#include "report_fixture.hpp"

namespace kvt::sarif {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Serialises through the project's own JSON writer at indent 0, so expectations compare against
// the exact text the renderer emits and not another serialiser's layout.
std::string written(const json& value) {
  std::string out;
  json_output::write_value(value, 0, out);
  return out;
}

// Fix positions count characters after the byte-order mark, while SARIF regions count bytes of the
// raw file, mark included.
TEST(SarifRender, FixRegionsCountBytesOfTheSubmittedFile) {
  // A byte-order mark, two two-byte letters and a four-byte emoji before the fix.
  const std::vector<SourceFile> files = {
      {"a.tex", "\xEF\xBB\xBF\xC3\xA9\xC3\xA0 \xF0\x9F\x98\x80 R x"}};
  Violation v;
  v.file = "a.tex";
  v.line = 1;
  v.rule_id = "KVT-MARKUP-001";
  // Characters after the mark run é0 à1 space2 emoji3 space4 R5, so the span 5..6 covers only the
  // R.
  v.fix = Fix{"\\proglang{R}", "wrap", 5, 6};  // characters after the mark
  const SourceBytes bytes(files);
  const auto span = bytes.fix_span(v);
  ASSERT_TRUE(span);
  // 3 mark bytes, 4 for the two accented letters, 1 space, 4 for the emoji and 1 space: R starts
  // at byte 13.
  EXPECT_EQ(span->offset, 3u + 4u + 1u + 4u + 1u);
  EXPECT_EQ(span->length, 1u);
  ComplianceReport report;
  report.violations.push_back(v);
  const json log = to_payload(report, ToolConfig{}, &bytes);
  const json& region = log["runs"][0]["results"][0]["fixes"][0]["artifactChanges"][0]
                          ["replacements"][0]["deletedRegion"];
  EXPECT_EQ(region["byteOffset"], 13);
  EXPECT_EQ(region["byteLength"], 1);
  // Past the end of the text, or in a file not submitted: no byte span.
  v.fix = Fix{"", "", 9, 12};
  EXPECT_FALSE(bytes.fix_span(v));
  v.fix = Fix{"", "", 0, 1};
  v.file = "b.tex";
  EXPECT_FALSE(bytes.fix_span(v));
}

// The same insertion is rendered per file, so the line-end choice depends only on which submitted
// text the violation names.
TEST(SarifRender, InsertedContentUsesTheLineEndsOfTheFile) {
  // A fix that inserts a line: in a CR LF file the line ends in CR LF, as
  // --fix writes it; in an LF file, and for a file not submitted, as given.
  const std::vector<SourceFile> files = {{"crlf.tex", "\\title{x}\r\nText\r\n"},
                                         {"lf.tex", "\\title{x}\nText\n"}};
  const SourceBytes bytes(files);
  for (const auto& [file, expected] : {std::pair{"crlf.tex", "\r\n\\Plaintitle{x}\r\n"},
                                       std::pair{"lf.tex", "\n\\Plaintitle{x}\n"},
                                       std::pair{"other.tex", "\n\\Plaintitle{x}\n"}}) {
    Violation v = test::finding(file, 1, 1, "KVT-PRE-003", std::nullopt);
    v.fix = Fix{"\n\\Plaintitle{x}\n", "insert", 9, 9};
    ComplianceReport report;
    report.violations.push_back(v);
    const json log = to_payload(report, ToolConfig{}, &bytes);
    EXPECT_EQ(log["runs"][0]["results"][0]["fixes"][0]["artifactChanges"][0]["replacements"][0]
                 ["insertedContent"]["text"],
              expected)
        << file;
  }
  // Existing CR LF pairs are left alone rather than doubled: only the bare LF after "a" gains a
  // CR.
  EXPECT_EQ(with_line_ends("a\nb\r\nc", true), "a\r\nb\r\nc");
}

TEST(SarifRender, WholeLogs) {
  const ToolConfig config;
  test::expect_golden("no_input.sarif", render(test::no_input_report(), config));
  test::expect_golden("sample.sarif", render(test::sample_report(), config));
}

// `render` must emit exactly the whole payload as written by `written` plus a trailing newline.
// The root names no existing directory, so paths take the lexical fallback shown in
// `MissingSourceRootFallsBackToLexicalForm`.
TEST(SarifRender, StreamedResultsMatchTheWholePayload) {
  ToolConfig config;
  config.source_root = "/nonexistent-kvt-root";
  const ComplianceReport report = test::sample_report();
  EXPECT_EQ(render(report, config), written(to_payload(report, config)) + "\n");
}

// The sample report's parse problem appears once, as a tool execution notification, and under no
// result; four ordinary findings remain as results.
TEST(SarifRender, ParseProblemsAreNotificationsOnly) {
  const json log = to_payload(test::sample_report(), ToolConfig{});
  const json& run = log["runs"][0];
  for (const json& result : run["results"])
    EXPECT_NE(result["ruleId"], "KVT-PARSE-000");
  ASSERT_EQ(run["invocations"][0]["toolExecutionNotifications"].size(), 1u);
  EXPECT_EQ(run["results"].size(), 4u);
}

// "B.tex" sorts before "b.tex". At the same file and line, the finding with no column counts as
// column 0, so it precedes the one at column 1 regardless of rule id.
TEST(SarifRender, ResultsAreSortedWithAbsentColumnAsZero) {
  ComplianceReport report;
  report.violations = {test::finding("b.tex", 2, 1, "KVT-XREF-002", std::nullopt),
                       test::finding("b.tex", 2, std::nullopt, "KVT-XREF-001", std::nullopt),
                       test::finding("B.tex", 9, 9, "KVT-XREF-001", std::nullopt)};
  const json results = to_payload(report, ToolConfig{})["runs"][0]["results"];
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "B.tex");
  EXPECT_EQ(results[1]["ruleId"], "KVT-XREF-001");
  EXPECT_EQ(results[2]["ruleId"], "KVT-XREF-002");
}

// Info severity maps to the SARIF level "note". An insertion at 7..7 deletes zero bytes at offset
// 7, and a region without a column carries only `startLine`.
TEST(SarifResult, InsertionAndReversedFixSpansDeleteNothing) {
  Violation v = test::finding("a.tex", 1, std::nullopt, "KVT-NAME-001", std::nullopt);
  v.severity = Severity::Info;
  v.fix = Fix{"x", "insert x", 7, 7};
  json result = result_value(v, ".");
  EXPECT_EQ(result["level"], "note");
  EXPECT_EQ(written(result["fixes"][0]["artifactChanges"][0]["replacements"][0]["deletedRegion"]),
            "{\n  \"byteLength\": 0,\n  \"byteOffset\": 7\n}");
  EXPECT_EQ(written(result["locations"][0]["physicalLocation"]["region"]),
            "{\n  \"startLine\": 1\n}");
  // A fix whose end precedes its start still yields a deleted length of 0 and not a wrapped
  // unsigned difference.
  v.fix = Fix{"x", "broken", 9, 3};
  result = result_value(v, ".");
  EXPECT_EQ(
      result["fixes"][0]["artifactChanges"][0]["replacements"][0]["deletedRegion"]["byteLength"],
      0);
}

TEST(SarifRules, DescriptorsCoverTheCatalogueInIdOrder) {
  // Every catalogue rule and the parse-problem id, sorted together by id.
  const json rules = catalogue_rules();
  std::vector<std::string> expected{std::string(kParseRuleId)};
  for (const RuleMeta& rule : catalogue())
    expected.emplace_back(rule.id);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> ids;
  for (const json& rule : rules)
    ids.push_back(rule["id"].get<std::string>());
  EXPECT_EQ(ids, expected);

  // A markup rule's short description gains its guideline section, while a project rule's is the
  // bare title with no `helpUri`. An unmeasured rule reports zero counts and a null percent.
  const json markup = rule_descriptor(*lookup("KVT-MARKUP-004"));
  EXPECT_EQ(markup["shortDescription"]["text"],
            std::string(lookup("KVT-MARKUP-004")->title) + " (§4.1 Markup)");
  const json project = rule_descriptor(*lookup("KVT-PROJECT-001"));
  EXPECT_EQ(project["shortDescription"]["text"], lookup("KVT-PROJECT-001")->title);
  EXPECT_FALSE(project.contains("helpUri"));
  EXPECT_EQ(project["properties"]["recall"],
            json::parse(R"({"fn": 0, "percent": null, "state": "unmeasured", "tp": 0})"));
  // 5 + 4 = 9 seeded instances is below the threshold of 10.
  EXPECT_EQ(rule_descriptor(*lookup("KVT-OPER-001"))["properties"]["recall"]["state"], "limited");
}

// A scratch directory tree, removed afterwards:
//   <tmp>/root/chapters/   <tmp>/other/   <tmp>/link -> root
class SarifPaths : public ::testing::Test {
 protected:
  // The temp directory is made canonical so that expected paths match what resolution returns. Two
  // random numbers in the name keep parallel runs apart.
  void SetUp() override {
    std::random_device seed;
    tmp_ = fs::canonical(fs::temp_directory_path()) /
           ("kvt-sarif-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    fs::create_directories(tmp_ / "root" / "chapters");
    fs::create_directories(tmp_ / "other");
    std::error_code ec;
    // Creating a symlink can fail where the platform forbids it, so `has_link_` gates the link
    // checks instead of failing the test.
    fs::create_directory_symlink(tmp_ / "root", tmp_ / "link", ec);
    has_link_ = !ec;
  }
  // The `error_code` overload keeps a failed cleanup from throwing out of `TearDown`.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  std::string at(const std::string& relative) const { return (tmp_ / relative).string(); }

  fs::path tmp_;
  bool has_link_ = false;
};

// Relative inputs are read against the root, and dot segments are normalised. Paths outside the
// root climb with "..", and an empty path or the root itself gives ".". With a link, spellings
// through it resolve to the same URI.
TEST_F(SarifPaths, RelativeAndAbsoluteSpellingsGiveTheSameUri) {
  const std::string root = at("root");
  EXPECT_EQ(relativise("chapters/intro.tex", root), "chapters/intro.tex");
  EXPECT_EQ(relativise(at("root/chapters/intro.tex"), root), "chapters/intro.tex");
  EXPECT_EQ(relativise(at("root/./chapters/../chapters/intro.tex"), root), "chapters/intro.tex");
  EXPECT_EQ(relativise(at("other/x.tex"), root), "../other/x.tex");
  EXPECT_EQ(relativise("../other/x.tex", root), "../other/x.tex");
  EXPECT_EQ(relativise("", root), ".");
  EXPECT_EQ(relativise(root, root), ".");
  if (has_link_) {
    EXPECT_EQ(relativise(at("link/chapters/intro.tex"), root), "chapters/intro.tex");
    EXPECT_EQ(relativise("chapters/intro.tex", at("link")), "chapters/intro.tex");
  }
}

// With a root that does not exist, relativisation still works component by component: x.tex two
// levels up from missing/deeper becomes ../../x.tex.
TEST_F(SarifPaths, MissingSourceRootFallsBackToLexicalForm) {
  const std::string root = at("missing/deeper");
  EXPECT_EQ(relativise("a/b.tex", root), "a/b.tex");
  EXPECT_EQ(relativise(at("missing/deeper/a/b.tex"), root), "a/b.tex");
  EXPECT_EQ(relativise(at("x.tex"), root), "../../x.tex");
  // ".." under a directory that does not exist is resolved lexically.
  EXPECT_EQ(resolve_path(at("missing/../root/y.tex")), tmp_ / "root" / "y.tex");
  EXPECT_EQ(resolve_path(at("root/chapters/new/file.tex")), tmp_ / "root/chapters/new/file.tex");
}

// Single-dot segments and a trailing slash are dropped, and an invalid UTF-8 byte becomes U+FFFD
// while valid multibyte letters pass through.
TEST(SarifPathText, AsPosix) {
  EXPECT_EQ(as_posix("a/b/c.tex"), "a/b/c.tex");
  EXPECT_EQ(as_posix("../x.tex"), "../x.tex");
  EXPECT_EQ(as_posix("/abs/x.tex"), "/abs/x.tex");
  EXPECT_EQ(as_posix("a/./b/"), "a/b");
  EXPECT_EQ(as_posix("caf\xc3\xa9/\xff.tex"), "café/\uFFFD.tex");
}

}  // namespace
}  // namespace kvt::sarif
