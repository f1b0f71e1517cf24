/*
 * Tests the JSON report renderer and the writer beneath it, whose output is held to Python's json
 * form: ASCII escapes, sorted keys and a two-space indent. Whole reports are compared with golden
 * files. render is also compared with write_value applied to to_payload, which ties the streamed
 * findings path to the plain tree path, including when the findings are split across threads.
 * Further cases pin the null and empty defaults, the fallback for a finding with no catalogue
 * record, and the writer's string, float and nesting rules.
 */
#include "render/json_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "report_fixture.hpp"

namespace kvt::json_output {
namespace {

using nlohmann::json;

// The writer functions append to an output string. These wrappers start from an empty one, so each
// case compares exactly what a single call wrote.
std::string py_string(std::string_view text) {
  std::string out;
  write_py_string(text, out);
  return out;
}

std::string py_float(double value) {
  std::string out;
  write_py_float(value, out);
  return out;
}

std::string written(const json& value) {
  std::string out;
  // Indent level 0 is the top level, so nested members start two spaces in.
  write_value(value, 0, out);
  return out;
}

TEST(JsonRender, WholeDocuments) {
  test::expect_golden("no_input.json", render(test::no_input_report()));
  test::expect_golden("sample.json", render(test::sample_report()));
}

TEST(JsonRender, StreamedFindingsMatchTheWholePayload) {
  const ComplianceReport report = test::sample_report();
  // render ends the document with one trailing newline, which the tree writer leaves out.
  EXPECT_EQ(render(report), written(to_payload(report)) + "\n");
}

// A long findings array is written in chunks on several threads; the text is
// the one the whole payload gives, whatever the thread count.
TEST(JsonRender, LongFindingsArraysAreTheSameOnAnyNumberOfThreads) {
  ComplianceReport report = test::sample_report();
  const std::vector<Violation> sample = report.violations;
  ASSERT_FALSE(sample.empty());
  for (std::size_t i = 0; report.violations.size() < 1700; ++i) {
    Violation copy = sample[i % sample.size()];
    copy.line = static_cast<std::uint32_t>(i + 1);
    report.violations.push_back(std::move(copy));
  }
  const std::string whole = written(to_payload(report)) + "\n";
  // The expected text is built once before the loop, so any difference between one thread and four
  // shows up as a mismatch. unsetenv afterwards keeps the variable from reaching later tests.
  for (const char* threads : {"1", "4"}) {
    ::setenv("KVT_THREADS", threads, 1);
    EXPECT_EQ(render(report), whole) << threads;
  }
  ::unsetenv("KVT_THREADS");
}

TEST(JsonRender, BareReportWithNothingInIt) {
  // An empty report still writes every top-level key in sorted order, with null for absent
  // optionals, zero coverage counts and [] for empty lists.
  EXPECT_EQ(render(ComplianceReport{}), R"({
  "baseline": null,
  "categories": [],
  "compliance_percentage": null,
  "coverage": {
    "counts": {
      "checked": 0,
      "not_checked": 0,
      "out_of_scope": 0,
      "partial": 0
    },
    "items": []
  },
  "journal_id": "",
  "rule_set": {
    "fingerprint": null,
    "guide_source": null,
    "recall": null,
    "version": null
  },
  "skipped_rules": [],
  "tool_version": "",
  "violations": []
}
)");
}

TEST(JsonRender, BaselineAndCategoryWithoutRecall) {
  ComplianceReport report;
  report.baseline = BaselineSummary{"base.json", std::nullopt, 2, 1, 0};
  report.compliance_percentage = 100.0;
  // This category's recall is nullopt, which the payload writes as the state unmeasured rather
  // than as null.
  report.categories.push_back({"markup", "Markup", {}, std::nullopt, 1, 1, CategoryStatus::Pass});
  const json payload = json::parse(render(report));
  EXPECT_EQ(payload["baseline"], json::parse(R"({"matched": 2, "path": "base.json",
      "ruleset_version": null, "stale": 1, "unevaluated": 0})"));
  EXPECT_EQ(payload["categories"][0]["recall"], json::parse(R"({"state": "unmeasured"})"));
  const std::string text = render(report);
  // 100.0 must keep its fraction in the text, which parsing alone could not tell apart from 100.
  EXPECT_NE(text.find("\"compliance_percentage\": 100.0,"), std::string::npos);
}

// KVT-PARSE-000 has no catalogue record, so the guide fields fall back to an empty section and a
// null URL. The unset column and suggestion become null.
TEST(JsonRender, ParseProblemFallsBackWithoutCatalogueRecord) {
  Violation problem;
  problem.file = "a.tex";
  problem.line = 4;
  problem.rule_id = "KVT-PARSE-000";
  problem.severity = Severity::Error;
  problem.message = "bad";
  EXPECT_EQ(written(violation_value(problem)), R"({
  "column": null,
  "confidence": "high",
  "file": "a.tex",
  "fix": null,
  "guide_section": "",
  "guide_url": null,
  "line": 4,
  "message": "bad",
  "rule_id": "KVT-PARSE-000",
  "severity": "error",
  "suggestion": null
})");
}

TEST(JsonWriter, StringEscapesMatchPythonAsciiOutput) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"plain / text", R"("plain / text")"},
      {"quote \" and back\\slash", R"("quote \" and back\\slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"é", R"("\u00e9")"},
      {"\u2014\u2026", R"("\u2014\u2026")"},
      {"\U0001F600", R"("\ud83d\ude00")"},
      {"\U0010FFFF", R"("\udbff\udfff")"},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      // Past sixteen bytes, where runs are scanned sixteen at a time.
      {"0123456789abcdefghij\"klmnopqrstuvwxyz\x7f!",
       R"("0123456789abcdefghij\"klmnopqrstuvwxyz\u007f!")"},
      {"0123456789abcdef\\0123456789abcdef\xc3\xa9\n",
       R"("0123456789abcdef\\0123456789abcdef\u00e9\n")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(py_string(c.text), c.expected) << c.text;
}

TEST(JsonWriter, FloatsInPythonReprForm) {
  struct Case {
    double value;
    const char* expected;
  };
  // These follow Python repr rules: the shortest digits that round-trip, .0 kept on whole numbers,
  // exponent form below 1e-4 and from 1e16 up with at least two exponent digits, and null for NaN
  // and both infinities.
  const Case cases[] = {
      {100.0, "100.0"},
      {66.7, "66.7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(py_float(c.value), c.expected) << c.expected;
}

TEST(JsonWriter, NestingSortedKeysAndNumberKinds) {
  json value = json::object();
  value["b"] = json::array({1, -2, 3.0, true, nullptr, json::array(), json::object()});
  value["a"] = json{{"é", json{{"x", "y"}}}};
  // Keys sort by bytes, so B comes before a and b. The largest uint64 prints exactly, and empty
  // containers stay on one line.
  value["B"] = std::uint64_t{18446744073709551615u};
  EXPECT_EQ(written(value), R"({
  "B": 18446744073709551615,
  "a": {
    "\u00e9": {
      "x": "y"
    }
  },
  "b": [
    1,
    -2,
    3.0,
    true,
    null,
    [],
    {}
  ]
})");
}

TEST(JsonWriter, ViolationObjectsSitSixSpacesDeep) {
  const std::string text = render(test::sample_report());
  // Top-level keys sit two spaces in, array items four, and a violation's fields six.
  EXPECT_NE(text.find("\n  \"violations\": [\n    {\n      \"column\": 14,"), std::string::npos);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

}  // namespace
}  // namespace kvt::json_output
