// Times every registered TeX rule on two large manuscripts: one of ordinary
// paragraphs, sections, tables and code, and one written as a single line of
// the same prose (machine-generated sources look like that), where any work
// per finding that grows with the line shows at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <map>
#include <variant>
#include <vector>

#include "analysis/submission_facts.hpp"
#include "engine/registry.hpp"
#include "intake/document.hpp"

// Runs one row as the engine would, on every document its scope takes (also
// used by hostile_bench.cpp).
std::size_t run_rule_row(const kvt::RuleRow& row, const kvt::SubmissionFacts& facts) {
  std::size_t found = 0;
  switch (row.scope) {
    case kvt::RuleScope::BibLibrary: {
      static const kvt::DoiLookup kNoLookup;
      for (const kvt::ParsedBibFileDoc& bib : facts.libraries())
        found += row.bib({bib.path, bib.chars, bib.library, facts, kNoLookup}).size();
      break;
    }
    case kvt::RuleScope::AllTexDocuments:
      found += row.submission({facts, 80}).size();
      break;
    default:
      for (const kvt::TexDocument& doc : facts.documents())
        found += row.tex({doc.path(), doc.tex(), *doc.facts, facts, 80}).size();
      break;
  }
  return found;
}

namespace {

std::string ordinary_manuscript(std::size_t paragraphs) {
  std::string text = "\\documentclass[article]{kvt}\n\\begin{document}\n";
  for (std::size_t i = 0; i < paragraphs; ++i) {
    if (i % 20 == 0) text += "\\section{Models with \\pkg{zoo} in \\proglang{R}}\n";
    text +=
        "We fit the model in R and compare it with Python, calling summary() and\n"
        "checking that the result is not NULL; see panel C and groups A, B and C, the\n"
        "sandwich estimator of \\citet[p.~3]{Zeileis2004} and \\texttt{lm} in Caf\\'e.\n";
    if (i % 25 == 0)
      text += "\\begin{tabular}{ll}\n  A & R \\\\\n  Stata & C \\\\\n\\end{tabular}\n";
    if (i % 30 == 0) text += "\\begin{Sinput}\nR> fit <- lm(y ~ x, data = d)\n\\end{Sinput}\n";
    text += "\n";
  }
  return text + "\\end{document}\n";
}

std::string one_line_manuscript(std::size_t sentences) {
  std::string text;
  for (std::size_t i = 0; i < sentences; ++i)
    text +=
        "We fit the model in R and C with summary() and NULL, panel C and groups A, B "
        "and C. ";
  return text;
}

void time_rules(const char* label, const std::string& source, const std::string& bib = "") {
  std::vector<kvt::SourceFile> files{{"bench.tex", source}};
  if (!bib.empty()) files.push_back({"bench.bib", bib});
  const auto parsed = kvt::ParsedDocument::from_sources(files);
  const kvt::ParsedDocument& document = std::get<kvt::ParsedDocument>(parsed);
  const kvt::SubmissionFacts facts(document);
  std::printf("%s: %zu characters\n", label, document.tex_files[0].tex.chars.size());
  const auto facts_start = std::chrono::steady_clock::now();
  for (const kvt::TexDocument& doc : facts.documents())
    (void)doc.facts->sites();
  const std::chrono::duration<double> facts_spent = std::chrono::steady_clock::now() - facts_start;
  std::printf("  %-16s %8.3f s\n", "document facts", facts_spent.count());
  std::map<std::string, double> by_family;
  for (const kvt::RuleRow& row : kvt::registered_rules()) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t found = run_rule_row(row, facts);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("  %-16s %8.3f s  %8zu findings\n", std::string(row.rule_id).c_str(), spent.count(),
                found);
    const std::string_view id = row.rule_id;
    by_family[std::string(id.substr(0, id.rfind('-')))] += spent.count();
  }
  for (const auto& [family, spent] : by_family)
    std::printf("  family %-9s %8.3f s\n", family.c_str(), spent);
}

}  // namespace

void run_rules_bench() {
  time_rules("rules, ordinary manuscript", ordinary_manuscript(5000));
  time_rules("rules, one long line", one_line_manuscript(20000));
  // Real manuscripts trigger rules the synthetic ones never do: KVT_BENCH_TEX
  // names a LaTeX file to time every rule on as well.
  if (const char* path = std::getenv("KVT_BENCH_TEX")) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::printf("rules: cannot read KVT_BENCH_TEX=%s\n", path);
      return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    time_rules((std::string("rules, ") + path).c_str(), text);
  }
}
