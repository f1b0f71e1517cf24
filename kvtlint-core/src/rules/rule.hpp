// What a rule is: a pure function from one kind of input to findings, declared
// once by a row that gives its id, its scope, its function and whether it can
// fix. Each family's header exports only its table of rows; the engine selects
// and runs rows by scope (engine/registry.cpp lists the families in registry
// order).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/document_facts.hpp"
#include "analysis/submission_facts.hpp"
#include "intake/bib/model.hpp"
#include "intake/tex/node.hpp"
#include "report/report.hpp"

namespace kvt {

// Where a rule runs, which decides the documents it is handed and when it is
// skipped for a format mismatch (see engine/engine.cpp).
enum class RuleScope : std::uint8_t {
  TexFile,          // each .tex/.ltx/.Rnw document
  TexFileRequired,  // each .tex/.ltx/.Rnw document; skipped when the run has none
  TexFragment,      // each TeX-like document, R Markdown fragments included
  RawSource,        // each .tex/.ltx/.Rnw document, read as lines of source text
  BibLibrary,       // each .bib file
  AllTexDocuments,  // once, over every TeX-like document of the run
};

// One TeX-like document as a rule sees it.
struct TexInput {
  const std::string& path;
  const ParsedTex& tex;
  const DocumentFacts& facts;
  const SubmissionFacts& submission;
  std::uint32_t code_width;  // column limit for code listings (configuration)

  const LineIndex& line_index() const { return tex.line_index(); }
};

// One .bib file as a rule sees it, with the submission's TeX documents.
struct BibInput {
  const std::string& path;
  CharView chars;  // the file's characters, byte-order mark removed
  const Library& library;
  const SubmissionFacts& submission;
  const DoiLookup& doi_lookup;  // empty: no lookup
};

// Every TeX-like document of the run at once.
struct SubmissionInput {
  const SubmissionFacts& submission;
  std::uint32_t code_width;
};

// Whether a rule attaches a machine-applicable fix to (some of) its findings.
// The row is the one place this is said: `kvt-lint rules ID` reads it through
// rule_declares_fix(), and the fixture harness fails when a finding carries a
// fix its row does not declare, or when a row declares fixes and no fixture
// finding of the rule carries one.
enum class Fixes : std::uint8_t { No, Yes };

using TexRuleFn = std::vector<Violation> (*)(const TexInput&);
using BibRuleFn = std::vector<Violation> (*)(const BibInput&);
using SubmissionRuleFn = std::vector<Violation> (*)(const SubmissionInput&);

struct RuleRow {
  constexpr RuleRow(std::string_view id, RuleScope s, TexRuleFn fn, Fixes f)
      : rule_id(id), scope(s), fixes(f), tex(fn) {}
  constexpr RuleRow(std::string_view id, BibRuleFn fn, Fixes f)
      : rule_id(id), scope(RuleScope::BibLibrary), fixes(f), bib(fn) {}
  constexpr RuleRow(std::string_view id, SubmissionRuleFn fn, Fixes f)
      : rule_id(id), scope(RuleScope::AllTexDocuments), fixes(f), submission(fn) {}

  std::string_view rule_id;
  RuleScope scope;
  Fixes fixes;
  TexRuleFn tex = nullptr;
  BibRuleFn bib = nullptr;
  SubmissionRuleFn submission = nullptr;
};

using RuleTable = std::span<const RuleRow>;

}  // namespace kvt
