#include "engine/engine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/errors.hpp"
#include "base/parallel.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/coverage.hpp"
#include "engine/suppress.hpp"
#include "rules/support/fix_safety.hpp"

namespace kvt {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Drops a finding that repeats an earlier one of the same rule at the same
// place with the same message and suggestion: the reader would see one fault
// twice. `findings` are one rule's, sorted, so repeats are neighbours within a
// run of findings at one place.
void drop_repeated_findings(std::vector<Violation>& findings) {
  const auto identity = [](const Violation& v) {
    return v.rule_id + '\0' + v.message + '\0' + (v.suggestion ? "+" + *v.suggestion : "-");
  };
  std::size_t out = 0;
  std::size_t place = 0;                 // the first finding kept at the current place
  std::unordered_set<std::string> seen;  // what was said there, once a second finding comes
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Violation& v = findings[i];
    const Violation& first = findings[place];
    if (out == 0 || first.file != v.file || first.line != v.line || first.column != v.column) {
      place = out;
      seen.clear();
    } else {
      if (seen.empty()) seen.insert(identity(first));
      if (!seen.insert(identity(v)).second) continue;
    }
    if (out != i) findings[out] = std::move(v);
    ++out;
  }
  findings.resize(out);
}

// Per-category bookkeeping of one run.
struct CategoryTally {
  std::uint32_t applied = 0;
  std::uint32_t passed = 0;
  std::vector<Violation> violations;
};

class Run {
 public:
  Run(const ToolConfig& config, const ParsedDocument& document,
      const engine::ViolationFilter* filter)
      : config_(config), document_(document), filter_(filter), facts_(document) {}

  // Rules are pure functions of the immutable facts, so their rows run on
  // several threads; everything that depends on order (skips, tallies,
  // suppression) then happens on this thread in the rules' own order, so the
  // report is the same whatever the threads did.
  void run_rules(std::span<const engine::OrderedRule> rules) {
    std::vector<Job> jobs;
    walk_rules(rules, /*emit=*/false, [&](Work work, const RuleRow& row) {
      jobs.push_back({work, &row, {}, nullptr});
      return std::vector<Violation>{};
    });
    // Every rule reads the documents' facts: built side by side first, rather
    // than by whichever rule comes first while the others wait for it, and
    // beside them the suppression comments every finding is checked against.
    const std::span<const TexDocument> documents = facts_.documents();
    parallel_for(documents.size() + 1, [&](std::size_t k) {
      if (k == documents.size()) {
        suppression_ = build_suppression_index(document_);
      } else if (!jobs.empty()) {
        documents[k].facts->build();
      }
    });
    run_jobs(jobs);
    std::size_t next = 0;
    walk_rules(rules, /*emit=*/true, [&](Work, const RuleRow&) {
      Job& job = jobs[next++];
      if (job.error) std::rethrow_exception(job.error);
      return std::move(job.findings);
    });
  }

 private:
  // What a rule row is run on.
  enum class Work { TexFiles, Documents, Submission, Bib };
  struct Job {
    Work work;
    const RuleRow* row;
    std::vector<Violation> findings;
    std::exception_ptr error;
  };

  // The TeX documents a job's rule reads one by one; empty for the other work.
  std::span<const TexDocument> documents_of(Work work) const {
    switch (work) {
      case Work::TexFiles:
        return facts_.tex_files();
      case Work::Documents:
        return facts_.documents();
      case Work::Submission:
      case Work::Bib:
        break;
    }
    return {};
  }

  std::vector<Violation> evaluate(Work work, const RuleRow& row) const {
    switch (work) {
      case Work::TexFiles:
      case Work::Documents:
        return run_tex_rule(row, documents_of(work));
      case Work::Submission:
        return run_submission_rule(row);
      case Work::Bib:
        return run_bib_rule(row);
    }
    return {};
  }

  // One rule row on one document, or a whole job (`document` is kWholeJob).
  static constexpr std::size_t kWholeJob = static_cast<std::size_t>(-1);
  struct Task {
    std::size_t job;
    std::size_t document;
    std::vector<Violation> findings;
    std::exception_ptr error;
  };

  void run_jobs(std::vector<Job>& jobs) const {
    // A rule over several documents runs as one task per document, so that a
    // slow rule on a long submission is shared out instead of holding one
    // thread while the others wait.
    std::vector<Task> tasks;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const std::size_t documents = documents_of(jobs[k].work).size();
      if (documents < 2) {
        tasks.push_back({k, kWholeJob, {}, nullptr});
        continue;
      }
      for (std::size_t d = 0; d < documents; ++d)
        tasks.push_back({k, d, {}, nullptr});
    }
    parallel_for(tasks.size(), [&](std::size_t t) {
      Task& task = tasks[t];
      const Job& job = jobs[task.job];
      try {
        task.findings =
            task.document == kWholeJob
                ? evaluate(job.work, *job.row)
                : run_tex_rule(*job.row, documents_of(job.work).subspan(task.document, 1));
      } catch (...) {
        task.error = std::current_exception();
      }
    });
    // Put back together in document order. Each job keeps its own error, raised
    // in rule order afterwards; like a rule run over the documents in turn, it
    // is the error of the first document that failed.
    for (Task& task : tasks) {
      Job& job = jobs[task.job];
      if (job.error) continue;
      if (task.error) {
        job.error = task.error;
        continue;
      }
      if (job.findings.empty()) {
        job.findings = std::move(task.findings);
      } else {
        job.findings.insert(job.findings.end(), std::make_move_iterator(task.findings.begin()),
                            std::make_move_iterator(task.findings.end()));
      }
    }
  }

  // Decides, in execution order, what each rule does. `compute` is called for
  // each rule that runs and returns its findings. When `emit` is false only
  // `compute` is called (to collect the work); when true the skips and
  // results are recorded.
  template <typename Compute>
  void walk_rules(std::span<const engine::OrderedRule> rules, bool emit, Compute&& compute) {
    const bool has_tex = !document_.tex_files.empty();
    const bool has_rmd = !document_.rmd_files.empty();
    const bool tex_or_bib = has_tex || !document_.bib_files.empty();
    const auto result = [&](std::string_view rule_id, Work work, const RuleRow& row) {
      std::vector<Violation> findings = compute(work, row);
      if (emit) finish(rule_id, std::move(findings));
    };
    for (const auto& [rule_id, row] : rules) {
      if (config_.ignore_rules.count(std::string(rule_id))) continue;
      const RuleMeta* meta = lookup(rule_id);
      const Confidence confidence = meta != nullptr ? meta->confidence : Confidence::High;
      if (confidence < config_.min_confidence) {
        if (emit) {
          skipped_.push_back(
              {std::string(rule_id), "confidence " + std::string(confidence_text(confidence)) +
                                         " below min_confidence=" +
                                         std::string(confidence_text(config_.min_confidence))});
        }
        continue;
      }
      switch (row->scope) {
        case RuleScope::TexFileRequired:
          if (!has_tex) {
            if (emit) format_mismatch(rule_id);
          } else {
            result(rule_id, Work::TexFiles, *row);
          }
          break;
        case RuleScope::TexFile:
        case RuleScope::RawSource:
          // Runs on TeX files only; with only R Markdown inputs it counts as
          // applied and passed.
          if (tex_or_bib || has_rmd) {
            result(rule_id, Work::TexFiles, *row);
          } else if (emit) {
            format_mismatch(rule_id);
          }
          break;
        case RuleScope::TexFragment:
          if (tex_or_bib || has_rmd) {
            result(rule_id, Work::Documents, *row);
          } else if (emit) {
            format_mismatch(rule_id);
          }
          break;
        case RuleScope::AllTexDocuments:
          if (tex_or_bib || has_rmd) result(rule_id, Work::Submission, *row);
          break;
        case RuleScope::BibLibrary:
          if (tex_or_bib) {
            result(rule_id, Work::Bib, *row);
          } else if (has_rmd && emit) {
            finish(rule_id, {});
          }
          break;
      }
    }
  }

 public:
  // After run_rules, which builds the suppression index.
  void run_project_rules(const engine::ProjectFindings* project_findings) {
    if (document_.tex_files.empty() && document_.bib_files.empty() && document_.rmd_files.empty()) {
      return;
    }
    const std::span<const std::string_view> project_ids = project_rule_ids();
    for (std::size_t i = 0; i < project_ids.size(); ++i) {
      const std::string_view rule_id = project_ids[i];
      if (config_.ignore_rules.count(std::string(rule_id))) continue;
      std::vector<Violation> findings;
      if (project_findings != nullptr) {
        findings = i == 0 ? project_findings->first : project_findings->second;
      }
      finish(rule_id, std::move(findings));
    }
  }

  ComplianceReport build_report() {
    ComplianceReport report;
    for (const CategoryInfo& category : categories()) {
      CategorySummary summary;
      summary.category_id = std::string(category.key);
      summary.title = std::string(category.title);
      const auto it = tallies_.find(category.key);
      if (it != tallies_.end()) {
        summary.rules_applied = it->second.applied;
        summary.rules_passed = it->second.passed;
        summary.violations = std::move(it->second.violations);
      }
      RecallStat recall_sum;
      for (const RuleMeta& rule : catalogue()) {
        if (rule.category != category.key) continue;
        const RecallStat r = recall(rule.id);
        recall_sum.tp += r.tp;
        recall_sum.fn += r.fn;
      }
      summary.recall = recall_sum;
      summary.status = summary.rules_applied == 0   ? CategoryStatus::Skipped
                       : summary.violations.empty() ? CategoryStatus::Pass
                                                    : CategoryStatus::Fail;
      report.categories.push_back(std::move(summary));
    }

    std::vector<Violation> parse_problems;
    for (const auto& doc : document_.tex_files)
      append(parse_problems, doc.violations);
    for (const auto& doc : document_.bib_files)
      append(parse_problems, doc.violations);
    for (const auto& doc : document_.rmd_files)
      append(parse_problems, doc.violations);
    if (!parse_problems.empty()) {
      CategorySummary parse;
      parse.category_id = "parse";
      parse.title = "Parse errors";
      parse.violations = std::move(parse_problems);
      parse.recall = RecallStat{};
      parse.status = CategoryStatus::Fail;
      report.categories.push_back(std::move(parse));
    }

    std::size_t qualifying = 0;
    std::size_t passing = 0;
    for (const CategorySummary& summary : report.categories) {
      if (summary.status == CategoryStatus::Skipped || summary.category_id == "parse") continue;
      ++qualifying;
      if (summary.status == CategoryStatus::Pass) ++passing;
    }
    if (qualifying > 0) {
      report.compliance_percentage = engine::round_to_one_decimal(
          100.0 * static_cast<double>(passing) / static_cast<double>(qualifying));
    }

    for (const CategorySummary& summary : report.categories) {
      append(report.violations, summary.violations);
    }
    sort_violations(report.violations);

    report.tool_version = std::string(kToolVersion);
    report.journal_id = config_.journal;
    report.skipped_rules = std::move(skipped_);
    report.rule_set = rule_set();
    report.coverage = coverage::table();
    return report;
  }

 private:
  static void append(std::vector<Violation>& target, const std::vector<Violation>& source) {
    target.insert(target.end(), source.begin(), source.end());
  }

  std::vector<Violation> run_tex_rule(const RuleRow& rule,
                                      std::span<const TexDocument> documents) const {
    std::vector<Violation> findings;
    for (const TexDocument& document : documents) {
      const TexInput input{document.path(), document.tex(), *document.facts, facts_,
                           config_.code_width};
      std::vector<Violation> found = rule.tex(input);
      drop_unfit_fixes(found, document, facts_);
      if (document.doc->source_map) relocate_fixes(found, *document.doc->source_map);
      findings.insert(findings.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    }
    return findings;
  }

  std::vector<Violation> run_submission_rule(const RuleRow& rule) const {
    std::vector<Violation> findings = rule.submission(SubmissionInput{facts_, config_.code_width});
    engine::relocate_fixes_by_file(findings, facts_.documents());
    return findings;
  }

  std::vector<Violation> run_bib_rule(const RuleRow& rule) const {
    std::vector<Violation> findings;
    for (const ParsedBibFileDoc& bib : document_.bib_files) {
      std::vector<Violation> found =
          rule.bib(BibInput{bib.path, bib.chars, bib.library, facts_, config_.doi_lookup});
      findings.insert(findings.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    }
    return findings;
  }

  void format_mismatch(std::string_view rule_id) {
    bool has_tex = false;
    bool has_rnw = false;
    for (const ParsedTexFileDoc& doc : document_.tex_files) {
      (ends_with(ascii_lower(doc.path), ".rnw") ? has_rnw : has_tex) = true;
    }
    std::vector<std::string> inputs;
    if (has_tex) inputs.emplace_back("tex");
    if (has_rnw) inputs.emplace_back("rnw");
    if (!document_.bib_files.empty()) inputs.emplace_back("bib");
    if (!document_.rmd_files.empty()) inputs.emplace_back("rmd");
    std::sort(inputs.begin(), inputs.end());
    skipped_.push_back(
        {std::string(rule_id),
         "format mismatch (rule formats=" + engine::python_list_repr({"rnw", "tex"}) +
             "; inputs=" + engine::python_list_repr(inputs) + ")"});
  }

  void finish(std::string_view rule_id, std::vector<Violation> findings) {
    const RuleMeta* meta = lookup(rule_id);
    if (meta == nullptr) return;
    sort_violations(findings);
    drop_repeated_findings(findings);
    if (!suppression_.empty()) {
      std::erase_if(findings, [&](const Violation& v) { return is_suppressed(suppression_, v); });
    }
    if (filter_ != nullptr && *filter_) std::erase_if(findings, *filter_);
    if (!config_.severity_overrides.empty()) {
      const auto it = config_.severity_overrides.find(std::string(rule_id));
      if (it != config_.severity_overrides.end()) {
        for (Violation& v : findings)
          v.severity = it->second;
      }
    }
    CategoryTally& tally = tallies_[meta->category];
    ++tally.applied;
    if (findings.empty()) ++tally.passed;
    tally.violations.insert(tally.violations.end(), std::make_move_iterator(findings.begin()),
                            std::make_move_iterator(findings.end()));
  }

  const ToolConfig& config_;
  const ParsedDocument& document_;
  const engine::ViolationFilter* filter_;
  SubmissionFacts facts_;
  SuppressionIndex suppression_;
  std::vector<SkippedRule> skipped_;
  std::map<std::string_view, CategoryTally> tallies_;
};

}  // namespace

namespace engine {

const std::vector<OrderedRule>& ordered_rules() {
  static const auto* const kOrdered = [] {
    auto* rules = new std::vector<OrderedRule>();
    for (const RuleRow& row : registered_rules())
      rules->push_back({row.rule_id, &row});
    const auto index_of = [](std::string_view rule_id) {
      const RuleMeta* meta = lookup(rule_id);
      return meta == nullptr ? std::numeric_limits<std::size_t>::max()
                             : category_index(meta->category);
    };
    std::stable_sort(rules->begin(), rules->end(), [&](const auto& a, const auto& b) {
      const std::size_t ia = index_of(a.first);
      const std::size_t ib = index_of(b.first);
      if (ia != ib) return ia < ib;
      return a.first < b.first;
    });
    return rules;
  }();
  return *kOrdered;
}

ComplianceReport run(const ToolConfig& config, const ParsedDocument& document) {
  return run_impl(config, document, nullptr, nullptr);
}

ComplianceReport run_impl(const ToolConfig& config, const ParsedDocument& document,
                          const ProjectFindings* project_findings, const ViolationFilter* filter) {
  return run_with_rules(config, document, ordered_rules(), project_findings, filter);
}

ComplianceReport run_with_rules(const ToolConfig& config, const ParsedDocument& document,
                                std::span<const OrderedRule> rules,
                                const ProjectFindings* project_findings,
                                const ViolationFilter* filter) {
  Run run(config, document, filter);
  run.run_rules(rules);
  run.run_project_rules(project_findings);
  return run.build_report();
}

void relocate_fixes_by_file(std::vector<Violation>& findings,
                            std::span<const TexDocument> documents) {
  // The documents of each file by their first line, so each finding finds its
  // document by a binary search however many fragments a file has.
  struct Home {
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t max_last;  // largest `last` of this and every earlier home
    const ParsedTexFileDoc* doc;
  };
  struct File {
    bool mapped = false;
    std::vector<Home> homes;
  };
  std::unordered_map<std::string_view, File> files;
  for (const TexDocument& document : documents) {
    const ParsedTexFileDoc& doc = *document.doc;
    File& file = files[doc.path];
    file.mapped = file.mapped || doc.source_map != nullptr;
    const std::uint64_t first = std::uint64_t{doc.tex.line_offset()} + 1;
    file.homes.push_back({first, first + doc.tex.line_index().newlines.size(), 0, &doc});
  }
  for (auto& [path, file] : files) {
    std::stable_sort(file.homes.begin(), file.homes.end(),
                     [](const Home& a, const Home& b) { return a.first < b.first; });
    std::uint64_t max_last = 0;
    for (Home& home : file.homes)
      home.max_last = max_last = std::max(max_last, home.last);
  }
  for (Violation& violation : findings) {
    if (!violation.fix) continue;
    const auto it = files.find(violation.file);
    if (it == files.end() || !it->second.mapped) continue;
    const std::vector<Home>& homes = it->second.homes;
    const std::uint64_t line = violation.line;
    auto candidate = std::upper_bound(homes.begin(), homes.end(), line,
                                      [](std::uint64_t l, const Home& h) { return l < h.first; });
    const ParsedTexFileDoc* home = nullptr;
    std::size_t count = 0;
    while (candidate != homes.begin()) {
      --candidate;
      if (candidate->max_last < line) break;
      if (candidate->last >= line) {
        home = candidate->doc;
        ++count;
      }
    }
    if (count != 1) {
      violation.fix.reset();  // no document, or several, could have produced it
    } else if (home->source_map) {
      relocate_fix(violation, *home->source_map);
    }
  }
}

std::string python_list_repr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'';
    out += items[i];
    out += '\'';
  }
  out += ']';
  return out;
}

double round_to_one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return std::strtod(buffer, nullptr);
}

}  // namespace engine
}  // namespace kvt
