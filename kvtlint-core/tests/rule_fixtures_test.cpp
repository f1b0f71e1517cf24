// Fixture manuscripts with inline expectations. Every manuscript file under
// tests/fixtures/rules/ (.tex, .ltx, .Rnw, .Rmd, .bib) is a submission of its
// own, and every folder there is one submission of all the files in it. Each
// is linted through the engine, so suppression comments, format selection and
// fixes moved back into .Rnw/.Rmd files are part of what is tested; the
// findings in each file must be exactly the ones its comments announce:
//
//   We fit the model in R.
//   % expect: KVT-MARKUP-001 @-1:21
//
// An expectation is a rule id and a line:column, where the line is absolute
// (`12:9`) or relative to the comment's own line (`@-1:21`, `@0:5`); several
// may share one comment, separated by commas. A finding without a column
// (one about a BibTeX entry) is written with `-` as its column (`@1:-`). A line starting with
// `% rules:` and a list of id prefixes (`% rules: KVT-MARKUP KVT-XREF-002`)
// limits the submission to the rules whose ids start with one of them (every
// other rule is ignored), so one family's fixture is not disturbed by another
// family's findings. The comments are written with `%` in every kind of file.
//
// Every fixture must also converge under its fixes: applying all of them
// (non-overlapping, from the end, file by file) and linting again leaves
// exactly the findings that had no fix. What a fix writes is stated by a
// `% fixed:` line: the nearest line above it that is not a `%` comment must
// read, once the fixes are applied, as the rest of the comment says (an
// unchanged line shows that no fix was offered):
//
//   see equation (\ref{eq:a}).
//   % expect: KVT-XREF-002 @-1:15
//   % fixed: see Equation~\ref{eq:a}.
//
// And the fixtures keep each rule's fix declaration (`Fixes::Yes`/`Fixes::No`
// in its row) honest: no finding carries a fix its rule does not declare, and
// every rule that declares fixes has a finding with a fix somewhere in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "base/text.hpp"
#include "catalogue/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtureDir = fs::path(KVT_SOURCE_DIR) / "tests" / "fixtures" / "rules";

struct Fixture {
  std::string name;  // the file's name, which is also its path in the submission
  std::string text;
  std::vector<std::string> rule_prefixes;  // empty: every rule
  std::multiset<std::string> expected;     // "RULE-ID line:column"
  std::vector<std::string> errors;         // malformed expectation comments
};

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

Fixture load_fixture(const fs::path& path) {
  Fixture fixture;
  fixture.name = path.filename().string();
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  fixture.text = contents.str();

  std::istringstream lines(fixture.text);
  long line_no = 0;
  for (std::string line; std::getline(lines, line);) {
    ++line_no;
    if (line.starts_with("% rules:")) {
      for (const std::string& prefix : words(std::string_view(line).substr(8)))
        fixture.rule_prefixes.push_back(prefix);
    }
    const auto at = line.find("% expect:");
    if (at == std::string::npos) continue;
    std::string items = line.substr(at + 9);
    std::replace(items.begin(), items.end(), ',', ' ');
    const std::vector<std::string> tokens = words(items);
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
      if (i + 1 >= tokens.size()) {
        fixture.errors.push_back("line " + std::to_string(line_no) + ": no position after " +
                                 tokens[i]);
        break;
      }
      const std::string& where = tokens[i + 1];
      const auto colon = where.find(':');
      if (colon == std::string::npos) {
        fixture.errors.push_back("line " + std::to_string(line_no) + ": bad position " + where);
        continue;
      }
      long target = 0;
      try {
        target = where[0] == '@' ? line_no + std::stol(where.substr(1, colon - 1))
                                 : std::stol(where.substr(0, colon));
        // A finding without a column (BibTeX entries) is written `line:-`.
        if (where.substr(colon + 1) != "-") (void)std::stol(where.substr(colon + 1));
      } catch (const std::exception&) {
        fixture.errors.push_back("line " + std::to_string(line_no) + ": bad position " + where);
        continue;
      }
      fixture.expected.insert(tokens[i] + " " + std::to_string(target) + ":" +
                              where.substr(colon + 1));
    }
  }
  return fixture;
}

// One submission: a fixture file alone, or every manuscript file of a folder.
struct Submission {
  std::string name;
  std::vector<Fixture> files;
  std::vector<std::string> rule_prefixes;  // from every file's `% rules:` lines
};

bool selected(const Submission& submission, std::string_view rule_id) {
  if (submission.rule_prefixes.empty()) return true;
  return std::any_of(submission.rule_prefixes.begin(), submission.rule_prefixes.end(),
                     [&](const std::string& prefix) { return rule_id.starts_with(prefix); });
}

// Lints the submission through the engine with `texts` in place of the files'
// contents; every rule outside the selection is ignored.
std::vector<Violation> lint_submission(const Submission& submission,
                                       const std::vector<std::string>& texts) {
  std::vector<SourceFile> files;
  for (std::size_t i = 0; i < submission.files.size(); ++i)
    files.push_back({submission.files[i].name, texts[i]});
  auto parsed = ParsedDocument::from_sources(files);
  if (!std::holds_alternative<ParsedDocument>(parsed)) {
    ADD_FAILURE() << submission.name << ": " << std::get<EngineError>(parsed).message;
    return {};
  }
  ToolConfig config;
  for (const RuleMeta& rule : catalogue())
    if (!selected(submission, rule.id)) config.ignore_rules.insert(std::string(rule.id));
  ComplianceReport report = engine::run(config, std::get<ParsedDocument>(parsed));
  std::vector<Violation> out;
  for (Violation& v : report.violations)
    if (selected(submission, v.rule_id)) out.push_back(std::move(v));
  return out;
}

std::vector<std::string> original_texts(const Submission& submission) {
  std::vector<std::string> texts;
  for (const Fixture& file : submission.files)
    texts.push_back(file.text);
  return texts;
}

std::string describe(const Violation& v) {
  return v.rule_id + " " + std::to_string(v.line) + ":" +
         (v.column ? std::to_string(*v.column) : std::string("-"));
}

// Expectations of one file are "RULE-ID line:column"; findings are keyed by file too.
std::string describe_in(const Violation& v) {
  return v.file + ": " + describe(v);
}

// Applies every fix that does not overlap an earlier one (by start), from the
// end of the text backwards. Returns the new text and the findings whose fix
// was left out.
std::pair<std::string, std::vector<const Violation*>> apply_fixes(
    std::u32string chars, const std::vector<Violation>& findings) {
  std::vector<const Violation*> fixable;
  for (const Violation& v : findings)
    if (v.fix) fixable.push_back(&v);
  std::stable_sort(fixable.begin(), fixable.end(), [](const Violation* a, const Violation* b) {
    return a->fix->start < b->fix->start;
  });
  std::vector<const Violation*> applied;
  std::vector<const Violation*> left_out;
  std::uint64_t last_end = 0;
  for (const Violation* v : fixable) {
    // Two edits at one point would be ambiguous; keep the first.
    const bool overlaps = !applied.empty() &&
                          (v->fix->start < last_end || v->fix->start == applied.back()->fix->start);
    if (overlaps) {
      left_out.push_back(v);
      continue;
    }
    applied.push_back(v);
    last_end = v->fix->end;
  }
  for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
    const Fix& fix = *(*it)->fix;
    chars.replace(fix.start, fix.end - fix.start, decode_utf8(fix.replacement));
  }
  return {encode_utf8(chars), left_out};
}

// The line a finding without an applied fix has once the applied fixes before
// it have added or removed line ends.
std::int64_t line_after_fixes(std::u32string_view chars, const std::vector<Violation>& findings,
                              const std::vector<const Violation*>& left_out, const Violation& v) {
  std::size_t pos = 0;
  for (std::uint32_t line = 1; line < v.line && pos < chars.size(); ++pos)
    if (chars[pos] == U'\n') ++line;
  pos += v.column.value_or(1) - 1;
  std::int64_t line = v.line;
  for (const Violation& other : findings) {
    if (!other.fix || other.fix->end > pos) continue;
    if (std::find(left_out.begin(), left_out.end(), &other) != left_out.end()) continue;
    const std::u32string_view replaced =
        chars.substr(other.fix->start, other.fix->end - other.fix->start);
    line += std::count(other.fix->replacement.begin(), other.fix->replacement.end(), '\n');
    line -= std::count(replaced.begin(), replaced.end(), U'\n');
  }
  return line;
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Checks the `% fixed:` lines of one file against its text after the fixes.
void check_fixed_lines(const std::string& name, const std::string& fixed_text) {
  std::vector<std::string_view> lines;
  std::string_view rest = fixed_text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    lines.push_back(without_cr(rest.substr(0, lf)));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  constexpr std::string_view kMarker = "% fixed:";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(kMarker)) continue;
    std::string_view expected = lines[i].substr(kMarker.size());
    if (expected.starts_with(' ')) expected.remove_prefix(1);
    std::size_t j = i;
    while (j > 0 && lines[j - 1].starts_with('%'))
      --j;
    if (j == 0) {
      ADD_FAILURE() << name << ": no text line above `% fixed:` line " << i + 1;
      continue;
    }
    EXPECT_EQ(lines[j - 1], expected) << name << ": the line above `% fixed:` line " << i + 1;
  }
}

bool is_manuscript(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tex" || ext == ".ltx" || ext == ".rnw" || ext == ".rmd" || ext == ".bib";
}

std::vector<fs::path> fixture_paths() {
  std::vector<fs::path> out;
  if (!fs::is_directory(kFixtureDir)) return out;
  for (const auto& entry : fs::directory_iterator(kFixtureDir)) {
    if ((entry.is_regular_file() && is_manuscript(entry.path())) || entry.is_directory())
      out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Submission load_submission(const fs::path& path) {
  Submission submission;
  submission.name = path.filename().string();
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.is_regular_file() && is_manuscript(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const fs::path& file : files) {
    submission.files.push_back(load_fixture(file));
    const auto& prefixes = submission.files.back().rule_prefixes;
    submission.rule_prefixes.insert(submission.rule_prefixes.end(), prefixes.begin(),
                                    prefixes.end());
  }
  return submission;
}

class RuleFixture : public testing::TestWithParam<fs::path> {};

TEST_P(RuleFixture, FindingsMatchExpectations) {
  const Submission submission = load_submission(GetParam());
  std::multiset<std::string> missing;
  for (const Fixture& file : submission.files) {
    for (const std::string& error : file.errors)
      ADD_FAILURE() << file.name << ": " << error;
    for (const std::string& expected : file.expected)
      missing.insert(file.name + ": " + expected);
  }
  std::multiset<std::string> unexpected;
  for (const Violation& v : lint_submission(submission, original_texts(submission))) {
    const auto it = missing.find(describe_in(v));
    if (it != missing.end()) {
      missing.erase(it);
    } else {
      unexpected.insert(describe_in(v) + "  (" + v.suggestion.value_or("") + ")");
    }
  }
  for (const std::string& m : missing)
    ADD_FAILURE() << submission.name << ": missing " << m;
  for (const std::string& u : unexpected)
    ADD_FAILURE() << submission.name << ": unexpected " << u;
}

TEST_P(RuleFixture, FixesConverge) {
  const Submission submission = load_submission(GetParam());
  const std::vector<std::string> texts = original_texts(submission);
  const std::vector<Violation> before = lint_submission(submission, texts);

  // What may remain: findings without a fix and fixes that could not be applied,
  // identified by (file, rule, line, suggestion). A fix may add or remove whole
  // lines (an inserted \newpage line), which moves every finding after it.
  const auto key = [](const Violation& v, std::int64_t line) {
    return v.file + ": " + v.rule_id + " line " + std::to_string(line) + ": " +
           v.suggestion.value_or("");
  };
  std::multiset<std::string> allowed;
  std::vector<std::string> fixed_texts;
  for (std::size_t i = 0; i < submission.files.size(); ++i) {
    std::vector<Violation> in_file;
    for (const Violation& v : before)
      if (v.file == submission.files[i].name) in_file.push_back(v);
    std::vector<const Violation*> remaining;
    for (const Violation& v : in_file) {
      if (!v.fix) {
        remaining.push_back(&v);
      } else {
        EXPECT_LE(v.fix->start, v.fix->end) << describe_in(v);
      }
    }
    const std::u32string chars = decode_utf8(texts[i]);
    auto [fixed_text, left_out] = apply_fixes(chars, in_file);
    remaining.insert(remaining.end(), left_out.begin(), left_out.end());
    for (const Violation* v : remaining)
      allowed.insert(key(*v, line_after_fixes(chars, in_file, left_out, *v)));
    fixed_texts.push_back(std::move(fixed_text));
  }
  for (std::size_t i = 0; i < submission.files.size(); ++i)
    check_fixed_lines(submission.files[i].name, fixed_texts[i]);
  std::multiset<std::string> after;
  for (const Violation& v : lint_submission(submission, fixed_texts))
    after.insert(key(v, v.line));
  std::string shown;
  for (const std::string& text : fixed_texts)
    shown += text + "\n----\n";
  EXPECT_EQ(after, allowed) << submission.name << " after fixes:\n" << shown;
}

// Where the findings of the fixtures and the fix declarations of `rows`
// disagree, one line per rule: a rule whose findings carry fixes it does not
// declare (its first such finding named), and a rule that declares fixes
// without any finding carrying one. Empty when they agree.
std::vector<std::string> fix_declaration_problems(RuleTable rows,
                                                  const std::vector<Violation>& findings) {
  std::map<std::string_view, Fixes> declared;
  for (const RuleRow& row : rows)
    declared.emplace(row.rule_id, row.fixes);
  std::map<std::string, const Violation*> first_fixed;  // by rule id
  for (const Violation& v : findings)
    if (v.fix) first_fixed.emplace(v.rule_id, &v);
  std::vector<std::string> problems;
  for (const auto& [rule_id, v] : first_fixed) {
    const auto it = declared.find(rule_id);
    if (it != declared.end() && it->second == Fixes::Yes) continue;
    problems.push_back(rule_id + ": " + describe_in(*v) +
                       " carries a fix, but the rule's row does not declare fixes: "
                       "write Fixes::Yes in its row, or build the finding without a fix");
  }
  for (const auto& [rule_id, fixes] : declared) {
    if (fixes == Fixes::Yes && !first_fixed.count(std::string(rule_id)))
      problems.push_back(std::string(rule_id) +
                         ": its row declares Fixes::Yes, but no fixture finding of it carries a "
                         "fix: add a fixture line whose finding is fixed, or declare Fixes::No");
  }
  return problems;
}

TEST(RuleFixtures, FixesAreTheOnesTheRulesDeclare) {
  std::vector<Violation> findings;
  for (const fs::path& path : fixture_paths()) {
    const Submission submission = load_submission(path);
    std::vector<Violation> found = lint_submission(submission, original_texts(submission));
    std::move(found.begin(), found.end(), std::back_inserter(findings));
  }
  for (const std::string& problem : fix_declaration_problems(registered_rules(), findings))
    ADD_FAILURE() << problem;
}

// Stand-ins under a real catalogue id: one rule that fixes every finding and
// one that never fixes, each declared either way.
std::vector<Violation> stand_in_fixing(const TexInput& input) {
  return {tex_violation_with_fix(input.path, input.line_index(), 0, "KVT-TYPO-001", "stand-in",
                                 Fix{"X", "stand-in fix", 0, 1})};
}
std::vector<Violation> stand_in_reporting(const TexInput& input) {
  return {tex_violation(input.path, input.line_index(), 0, "KVT-TYPO-001", "stand-in")};
}

TEST(RuleFixtures, FixDeclarationsAreChecked) {
  struct Case {
    TexRuleFn rule;
    Fixes declared;
    std::string problem;  // what the check says, in part; empty: nothing
  };
  const Case cases[] = {
      {stand_in_fixing, Fixes::No,
       "KVT-TYPO-001: paper.tex: KVT-TYPO-001 1:1 carries a fix, but the rule's row does not "
       "declare fixes"},
      {stand_in_reporting, Fixes::Yes,
       "KVT-TYPO-001: its row declares Fixes::Yes, but no fixture finding of it carries a fix"},
      {stand_in_fixing, Fixes::Yes, ""},
      {stand_in_reporting, Fixes::No, ""},
  };
  for (const Case& c : cases) {
    const RuleRow rows[] = {{"KVT-TYPO-001", RuleScope::TexFragment, c.rule, c.declared}};
    const engine::OrderedRule ordered[] = {{rows[0].rule_id, &rows[0]}};
    auto parsed = ParsedDocument::from_sources({{"paper.tex", "Some text.\n"}});
    const ComplianceReport report = engine::run_with_rules(
        ToolConfig{}, std::get<ParsedDocument>(parsed), ordered, nullptr, nullptr);
    ASSERT_EQ(report.violations.size(), 1u);
    const std::vector<std::string> problems = fix_declaration_problems(rows, report.violations);
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_TRUE(problems[0].starts_with(c.problem)) << problems[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RuleFixture, testing::ValuesIn(fixture_paths()),
                         [](const testing::TestParamInfo<fs::path>& param) {
                           std::string name = param.param.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(RuleFixtures, FolderHoldsFixtures) {
  EXPECT_FALSE(fixture_paths().empty()) << kFixtureDir;
}

}  // namespace
}  // namespace kvt
