#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/errors.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {
namespace {

// Stand-in rules with real catalogue ids, so the engine's selection logic can
// be exercised with every registry shape. Each finds one thing per document
// whose text contains "FIND" and records which documents it was called on.
// The engine runs rules on several threads at once, so the log is locked.
struct CallLog {
  std::mutex mutex;
  // Maps each rule id to one entry per call: the path it ran on, or for the cross rule a document
  // count. Entries are kept in arrival order until calls() sorts a copy.
  std::map<std::string, std::vector<std::string>> calls;
};
CallLog& call_log() {
  // A function-local static is made once, on first use, and is shared by every test in the
  // process, so run clears it before each engine run.
  static CallLog log;
  return log;
}
void record(const std::string& id, std::string what) {
  const std::lock_guard<std::mutex> lock(call_log().mutex);
  call_log().calls[id].push_back(std::move(what));
}
// The calls of the last run, each rule's sorted: threads make them in any order.
std::map<std::string, std::vector<std::string>> calls() {
  const std::lock_guard<std::mutex> lock(call_log().mutex);
  // The copy is taken under the lock and sorted outside the log, so readers never reorder what the
  // rules are still appending.
  std::map<std::string, std::vector<std::string>> sorted = call_log().calls;
  for (auto& [id, made] : sorted)
    std::sort(made.begin(), made.end());
  return sorted;
}

// The id is a template argument so that each row gets its own function pointer. It must be an
// array with static storage, as the constexpr char arrays below are.
template <const char* kId>
std::vector<Violation> tex_rule(const TexInput& input) {
  const std::string& path = input.path;
  const ParsedTex& tex = input.tex;
  record(kId, path);
  // The call is recorded before the FIND check, so the log lists every document a rule ran on,
  // even those where it found nothing.
  if (tex.source.find("FIND") == std::string::npos) return {};
  if (!lookup(kId)) {
    Violation v;  // the builders refuse ids outside the catalogue
    v.file = path;
    v.line = 1;
    v.rule_id = kId;
    return {v};
  }
  return {make_violation(path, tex.line_offset() + 1, 1, kId, "found", std::nullopt)};
}

template <const char* kId>
std::vector<Violation> bib_rule(const BibInput& input) {
  const std::string& path = input.path;
  record(kId, path);
  std::vector<Violation> out;
  for (const Entry& entry : input.library.entries) {
    // Entry lines count from zero, while violation lines count from one.
    if (entry.key == "FIND")
      out.push_back(make_violation(path, entry.line + 1, std::nullopt, kId, "found", std::nullopt));
  }
  return out;
}

template <const char* kId>
std::vector<Violation> cross_rule(const SubmissionInput& input) {
  // Records how many TeX documents the cross rule saw. For example, one .Rmd file of two
  // paragraphs gives "2 documents", and only a .bib gives "0 documents".
  record(kId, std::to_string(input.submission.documents().size()) + " documents");
  return {};
}

constexpr char kPre001[] = "KVT-PRE-001";
constexpr char kOper003[] = "KVT-OPER-003";
constexpr char kStruct001[] = "KVT-STRUCT-001";
constexpr char kMarkup001[] = "KVT-MARKUP-001";
constexpr char kXref002[] = "KVT-XREF-002";
constexpr char kBibtex002[] = "KVT-BIBTEX-002";
constexpr char kCap001[] = "KVT-CAP-001";
constexpr char kNotInCatalogue[] = "KVT-NOPE-001";

// Six TeX rows cover the three TeX scopes, with one row whose id is absent from the catalogue; the
// bib and cross rows take no scope argument.
const RuleRow kRows[] = {
    {kPre001, RuleScope::TexFileRequired, tex_rule<kPre001>, Fixes::No},
    {kOper003, RuleScope::TexFileRequired, tex_rule<kOper003>, Fixes::No},
    {kStruct001, RuleScope::TexFile, tex_rule<kStruct001>, Fixes::No},
    {kMarkup001, RuleScope::TexFragment, tex_rule<kMarkup001>, Fixes::No},
    {kXref002, RuleScope::TexFragment, tex_rule<kXref002>, Fixes::No},
    {kNotInCatalogue, RuleScope::TexFragment, tex_rule<kNotInCatalogue>, Fixes::No},
    {kBibtex002, bib_rule<kBibtex002>, Fixes::No},
    {kCap001, cross_rule<kCap001>, Fixes::No},
};

// Each pointer must name the kRows entry with the same id. The skipped lists the tests expect
// follow this order, so reordering entries changes those expectations.
std::vector<engine::OrderedRule> rules() {
  // Execution order: by category, then id; the unknown id last.
  return {
      {kPre001, &kRows[0]},    {kStruct001, &kRows[2]},      {kMarkup001, &kRows[3]},
      {kBibtex002, &kRows[6]}, {kCap001, &kRows[7]},         {kOper003, &kRows[1]},
      {kXref002, &kRows[4]},   {kNotInCatalogue, &kRows[5]},
  };
}

ComplianceReport run(const std::vector<SourceFile>& files, const ToolConfig& config = {},
                     const engine::ProjectFindings* project = nullptr,
                     const engine::ViolationFilter* filter = nullptr) {
  {
    const std::lock_guard<std::mutex> lock(call_log().mutex);
    call_log().calls.clear();
  }
  auto parsed = ParsedDocument::from_sources(files);
  const auto list = rules();
  // std::get throws if intake returned an EngineError, so callers pass only supported extensions.
  return engine::run_with_rules(config, std::get<ParsedDocument>(parsed), list, project, filter);
}

// The result of find_if is dereferenced unchecked, so the id must name a category present in the
// report.
const CategorySummary& category(const ComplianceReport& report, std::string_view id) {
  return *std::find_if(report.categories.begin(), report.categories.end(),
                       [&](const CategorySummary& c) { return c.category_id == id; });
}

std::vector<std::string> skipped(const ComplianceReport& report) {
  std::vector<std::string> out;
  for (const SkippedRule& s : report.skipped_rules)
    out.push_back(s.rule_id + ": " + s.reason);
  return out;
}

TEST(Engine, NoInputsSkipsTexRulesAndRunsNothingElse) {
  const ComplianceReport report = run({});
  // The inputs list is printed in Python list form; with no files it is [].
  const std::string reason = "format mismatch (rule formats=['rnw', 'tex']; inputs=[])";
  // Every rule in a TeX scope is skipped, in execution order, when there are no inputs, while the
  // bib and cross rules are neither skipped nor called.
  EXPECT_EQ(skipped(report),
            (std::vector<std::string>{"KVT-PRE-001: " + reason, "KVT-STRUCT-001: " + reason,
                                      "KVT-MARKUP-001: " + reason, "KVT-OPER-003: " + reason,
                                      "KVT-XREF-002: " + reason, "KVT-NOPE-001: " + reason}));
  EXPECT_TRUE(calls().empty());
  ASSERT_EQ(report.categories.size(), 16u);
  for (const CategorySummary& c : report.categories)
    EXPECT_EQ(c.status, CategoryStatus::Skipped);
  EXPECT_FALSE(report.compliance_percentage);
}

// A rule that says the same thing twice at one place, among findings that differ.
std::vector<Violation> repeating_rule(const TexInput& input) {
  const auto at = [&](std::uint32_t column, const char* suggestion) {
    return make_violation(input.path, 1, column, "KVT-XREF-002", suggestion, std::nullopt);
  };
  return {at(2, "b"), at(1, "a"), at(2, "b"), at(2, "c"), at(1, "a"), at(2, "b"), at(3, "b")};
}

TEST(Engine, ARepeatedFindingIsReportedOnce) {
  const RuleRow row{"KVT-XREF-002", RuleScope::TexFragment, repeating_rule, Fixes::No};
  const std::vector<engine::OrderedRule> list = {{"KVT-XREF-002", &row}};
  auto parsed = ParsedDocument::from_sources({{"a.tex", "x"}});
  const ComplianceReport report =
      engine::run_with_rules({}, std::get<ParsedDocument>(parsed), list, nullptr, nullptr);
  std::vector<std::string> seen;
  for (const Violation& v : report.violations)
    seen.push_back(std::to_string(*v.column) + *v.suggestion);
  // Duplicates collapse to one each, and what remains comes out ordered by column and then
  // suggestion.
  EXPECT_EQ(seen, (std::vector<std::string>{"1a", "2b", "2c", "3b"}));
}

TEST(Engine, OnlyABibFile) {
  // With only a .bib file, the two TexFileRequired rules are skipped. The TexFile and TexFragment
  // rules count as applied and passed without being called, and the bib rule fails on the FIND
  // key.
  const ComplianceReport report = run({{"refs.bib", "@misc{FIND, title={T}}"}});
  const std::string reason = "format mismatch (rule formats=['rnw', 'tex']; inputs=['bib'])";
  EXPECT_EQ(skipped(report),
            (std::vector<std::string>{"KVT-PRE-001: " + reason, "KVT-OPER-003: " + reason}));
  // Other TeX rules count as applied and passed without being called on anything.
  EXPECT_FALSE(calls().count(kStruct001));
  EXPECT_EQ(category(report, "structure").rules_applied, 1u);
  EXPECT_EQ(category(report, "structure").status, CategoryStatus::Pass);
  EXPECT_EQ(calls()[kBibtex002], std::vector<std::string>{"refs.bib"});
  EXPECT_EQ(category(report, "bibtex").status, CategoryStatus::Fail);
  EXPECT_EQ(calls()[kCap001], std::vector<std::string>{"0 documents"});
  EXPECT_EQ(category(report, "project").rules_applied, 2u);
}

TEST(Engine, OnlyRMarkdown) {
  const ComplianceReport report = run({{"a.Rmd", "Para FIND one.\n\nPara two.\n"}});
  const std::string reason = "format mismatch (rule formats=['rnw', 'tex']; inputs=['rmd'])";
  EXPECT_EQ(skipped(report),
            (std::vector<std::string>{"KVT-PRE-001: " + reason, "KVT-OPER-003: " + reason}));
  EXPECT_EQ(calls()[kMarkup001], (std::vector<std::string>{"a.Rmd", "a.Rmd"}));
  EXPECT_FALSE(calls().count(kStruct001));
  EXPECT_EQ(category(report, "structure").rules_passed, 1u);
  EXPECT_EQ(calls()[kCap001], std::vector<std::string>{"2 documents"});
  EXPECT_EQ(category(report, "bibtex").rules_applied, 1u);  // finishes with no findings
  EXPECT_FALSE(calls().count(kBibtex002));
  ASSERT_EQ(report.violations.size(), 2u);  // KVT-MARKUP-001 and KVT-XREF-002, paragraph one
  EXPECT_EQ(report.violations[0].line, 1u);
  EXPECT_EQ(report.violations[1].line, 1u);
}

TEST(Engine, BibAndRMarkdownButNoTex) {
  // The inputs in the reason are listed as bib and then rmd. calls() returns a copy, so operator[]
  // on a missing id yields an empty list without touching the log.
  const ComplianceReport report = run({{"a.Rmd", "Text.\n"}, {"r.bib", ""}});
  EXPECT_EQ(report.skipped_rules.size(), 2u);
  EXPECT_EQ(report.skipped_rules[0].reason,
            "format mismatch (rule formats=['rnw', 'tex']; inputs=['bib', 'rmd'])");
  // With a .bib present, R Markdown-only rules run on the fragments and the rest on tex_files.
  EXPECT_EQ(calls()[kMarkup001], std::vector<std::string>{"a.Rmd"});
  EXPECT_TRUE(calls()[kStruct001].empty());
}

TEST(Engine, TexAndSweaveRunEverything) {
  // .tex and .Rnw inputs both count as TeX files, so TexFileRequired rules run on both, and
  // fragment rules run on all three inputs.
  const ComplianceReport report =
      run({{"a.tex", "FIND"}, {"b.Rnw", "Text.\n"}, {"c.Rmd", "FIND here.\n"}});
  EXPECT_TRUE(report.skipped_rules.empty());
  EXPECT_EQ(calls()[kPre001], (std::vector<std::string>{"a.tex", "b.Rnw"}));
  EXPECT_EQ(calls()[kMarkup001], (std::vector<std::string>{"a.tex", "b.Rnw", "c.Rmd"}));
  // A rule without a catalogue record runs but its findings are dropped and nothing is counted.
  EXPECT_EQ(calls()[kNotInCatalogue].size(), 3u);
  for (const Violation& v : report.violations)
    EXPECT_NE(v.rule_id, kNotInCatalogue);
  EXPECT_EQ(category(report, "preamble").status, CategoryStatus::Fail);
}

TEST(Engine, ConfidenceIgnoreSuppressionAndOverrides) {
  // Rules with medium confidence fall below the minimum and are listed as skipped. Ignored rules
  // are not listed, but their categories turn Skipped. The inline kvt-lint comment suppresses the
  // OPER-003 finding, and the override raises XREF-002 to Error both in the violation list and in
  // its category.
  ToolConfig config;
  config.min_confidence = Confidence::High;
  config.ignore_rules = {"KVT-PRE-001", "KVT-STRUCT-001"};
  config.severity_overrides = {{"KVT-XREF-002", Severity::Error}};
  const ComplianceReport report =
      run({{"a.tex", "FIND % kvt-lint: ignore KVT-OPER-003\n"}}, config);
  EXPECT_EQ(skipped(report), std::vector<std::string>{
                                 "KVT-MARKUP-001: confidence medium below min_confidence=high"});
  EXPECT_EQ(category(report, "preamble").status, CategoryStatus::Skipped);
  EXPECT_EQ(category(report, "structure").status, CategoryStatus::Skipped);
  // Suppressed findings make the rule pass.
  EXPECT_EQ(category(report, "operators").status, CategoryStatus::Pass);
  ASSERT_EQ(report.violations.size(), 1u);
  EXPECT_EQ(report.violations[0].rule_id, "KVT-XREF-002");
  EXPECT_EQ(report.violations[0].severity, Severity::Error);
  EXPECT_EQ(category(report, "crossrefs").violations[0].severity, Severity::Error);
}

TEST(Engine, ProjectFindingsFilterAndParseLine) {
  // ProjectFindings is a pair whose second member holds findings made outside the rule functions.
  // One such finding makes the project category count two rules applied and one passed.
  engine::ProjectFindings project;
  project.second.push_back(
      make_violation("a.tex", 3, std::nullopt, "KVT-PROJECT-002", "missing", std::nullopt));
  // The filter returns true for findings to drop, so removing XREF-002 findings leaves crossrefs
  // passing.
  const engine::ViolationFilter drop_xref = [](const Violation& v) {
    return v.rule_id == "KVT-XREF-002";
  };
  const ComplianceReport report =
      run({{"a.tex", "FIND"}, {"b.Rmd", "```\nopen"}}, {}, &project, &drop_xref);
  EXPECT_EQ(category(report, "project").rules_applied, 2u);
  EXPECT_EQ(category(report, "project").rules_passed, 1u);
  EXPECT_EQ(category(report, "crossrefs").status, CategoryStatus::Pass);
  const CategorySummary& parse = report.categories.back();
  EXPECT_EQ(parse.category_id, "parse");
  EXPECT_EQ(parse.title, "Parse errors");
  EXPECT_EQ(parse.status, CategoryStatus::Fail);
  EXPECT_EQ(parse.rules_applied, 0u);
  // The parse line does not count towards compliance.
  std::size_t qualifying = 0, passing = 0;
  for (const CategorySummary& c : report.categories) {
    if (c.category_id == "parse" || c.status == CategoryStatus::Skipped) continue;
    ++qualifying;
    passing += c.status == CategoryStatus::Pass;
  }
  EXPECT_EQ(*report.compliance_percentage,
            engine::round_to_one_decimal(100.0 * passing / qualifying));
}

TEST(Engine, CompliancePercentageRounding) {
  EXPECT_EQ(engine::round_to_one_decimal(100.0 * 2 / 3), 66.7);
  // 100 × 1 / 16 is 6.25, which rounds to the even digit, 6.2. 3/16 gives 18.75, which rounds up
  // to the even 18.8.
  EXPECT_EQ(engine::round_to_one_decimal(100.0 * 1 / 16), 6.2);  // 6.25, half to even
  EXPECT_EQ(engine::round_to_one_decimal(100.0 * 3 / 16), 18.8);
  EXPECT_EQ(engine::round_to_one_decimal(100.0 * 1 / 8), 12.5);
  EXPECT_EQ(engine::round_to_one_decimal(100.0), 100.0);
}

TEST(Engine, RegistryOrderAndListRepr) {
  // Uses the real registry: walking it, the category index taken from categories() must never
  // decrease.
  const auto& ordered = engine::ordered_rules();
  ASSERT_FALSE(ordered.empty());
  std::size_t last_category = 0;
  for (const auto& [id, action] : ordered) {
    const RuleMeta* meta = lookup(id);
    ASSERT_NE(meta, nullptr) << id;
    const auto cats = categories();
    const std::size_t index = static_cast<std::size_t>(
        std::find_if(cats.begin(), cats.end(),
                     [&](const CategoryInfo& c) { return c.key == meta->category; }) -
        cats.begin());
    EXPECT_GE(index, last_category) << id;
    last_category = index;
  }
  // Each string is single-quoted and joined with a comma and a space; an empty list gives [].
  EXPECT_EQ(engine::python_list_repr({}), "[]");
  EXPECT_EQ(engine::python_list_repr({"bib", "rmd"}), "['bib', 'rmd']");
  // An unknown category key is an internal error, not an empty title.
  EXPECT_THROW(category_title("nope"), InternalError);
  EXPECT_EQ(category_title("crossrefs"), "Cross-references");
}

TEST(Intake, ExtensionsByteOrderMarkAndOrder) {
  // Extensions match regardless of case, and a bare ".tex" name still counts as TeX. A leading
  // UTF-8 byte order mark is dropped, so a.TEX parses to no nodes and b.Ltx to the single
  // character y. TeX files keep their input order.
  auto parsed = ParsedDocument::from_sources(
      {{"refs.bib", ""}, {"a.TEX", "\xEF\xBB\xBF"}, {".tex", "x"}, {"b.Ltx", "\xEF\xBB\xBFy"}});
  const auto& doc = std::get<ParsedDocument>(parsed);
  ASSERT_EQ(doc.tex_files.size(), 3u);
  EXPECT_EQ(doc.bib_files.size(), 1u);
  EXPECT_EQ(doc.tex_files[0].path, "a.TEX");
  EXPECT_TRUE(doc.tex_files[0].tex.nodes.empty());
  EXPECT_EQ(doc.tex_files[2].tex.chars, U"y");
  // Two bytes of a mark are not a mark, and not valid UTF-8 either.
  EXPECT_EQ(std::get<EngineError>(ParsedDocument::from_sources({{"b.Ltx", "\xEF\xBB"}})).message,
            "b.Ltx: not valid UTF-8 (byte 0xEF at offset 0)");
  // One name without a supported extension fails the whole intake, even beside a valid file; a
  // name of just "tex" has no extension.
  for (const char* bad : {"tex", "notes", "chapter/notes.txt"}) {
    const auto failed = ParsedDocument::from_sources({{"ok.tex", ""}, {bad, ""}});
    ASSERT_TRUE(std::holds_alternative<EngineError>(failed)) << bad;
  }
  // The message quotes only the file name, without its directory.
  EXPECT_EQ(
      std::get<EngineError>(ParsedDocument::from_sources({{"chapter/notes.txt", ""}})).message,
      "unsupported file extension: 'notes.txt'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd "
      "(case-insensitive).");
}

// Every catalogue rule is registered exactly once, or is on the explicit list
// of rules not built yet, or is a project rule the engine runs itself; the
// registry holds nothing the catalogue lacks.
TEST(Engine, RegistryCoversTheCatalogue) {
  // Counts every row per id, so a rule registered twice shows up as 2 in the check below.
  std::map<std::string, int> registered;
  for (const RuleRow& row : registered_rules()) {
    ++registered[std::string(row.rule_id)];
    EXPECT_NE(lookup(row.rule_id), nullptr) << row.rule_id << " is not in the catalogue";
    // Each row must carry the function pointer that fits its scope: bib for BibLibrary, submission
    // for AllTexDocuments, and tex for every other scope.
    const bool has_function = row.scope == RuleScope::BibLibrary        ? row.bib != nullptr
                              : row.scope == RuleScope::AllTexDocuments ? row.submission != nullptr
                                                                        : row.tex != nullptr;
    EXPECT_TRUE(has_function) << row.rule_id;
  }
  std::set<std::string> not_built(rules_not_built_yet().begin(), rules_not_built_yet().end());
  std::set<std::string> project(project_rule_ids().begin(), project_rule_ids().end());
  for (const RuleMeta& rule : catalogue()) {
    const std::string id(rule.id);
    // The sum must be exactly 1, so an id that is both registered and listed as not built, or that
    // appears nowhere, fails.
    const int places = registered[id] + static_cast<int>(not_built.count(id)) +
                       static_cast<int>(project.count(id));
    EXPECT_EQ(places, 1) << id
                         << " must be registered once, listed as not built, or a project rule";
  }
}

}  // namespace
}  // namespace kvt
