// Runs rule functions the way the engine hands them their inputs: sources are
// parsed by intake and wrapped in the submission's facts. For unit tests of
// single rules; whole runs go through engine::run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/submission_facts.hpp"
#include "intake/document.hpp"
#include "rules/rule.hpp"

namespace kvt::testing {

class Submission {
 public:
  explicit Submission(const std::vector<SourceFile>& files)
      : document_(std::make_unique<ParsedDocument>(
            std::get<ParsedDocument>(ParsedDocument::from_sources(files)))),
        facts_(std::make_unique<SubmissionFacts>(*document_)) {}

  const ParsedDocument& document() const { return *document_; }
  const SubmissionFacts& facts() const { return *facts_; }

  // A TeX rule over every TeX-like document, R Markdown fragments included.
  std::vector<Violation> run(TexRuleFn rule, std::uint32_t code_width = 80) const {
    std::vector<Violation> out;
    for (const TexDocument& doc : facts_->documents()) {
      std::vector<Violation> found =
          rule(TexInput{doc.path(), doc.tex(), *doc.facts, *facts_, code_width});
      out.insert(out.end(), found.begin(), found.end());
    }
    return out;
  }
  // A bibliography rule over every .bib file.
  std::vector<Violation> run(BibRuleFn rule) const {
    static const DoiLookup kNoLookup;
    std::vector<Violation> out;
    for (const ParsedBibFileDoc& bib : document_->bib_files) {
      std::vector<Violation> found =
          rule(BibInput{bib.path, bib.chars, bib.library, *facts_, kNoLookup});
      out.insert(out.end(), found.begin(), found.end());
    }
    return out;
  }
  // A rule over all TeX-like documents at once.
  std::vector<Violation> run(SubmissionRuleFn rule, std::uint32_t code_width = 80) const {
    return rule(SubmissionInput{*facts_, code_width});
  }

 private:
  std::unique_ptr<ParsedDocument> document_;
  std::unique_ptr<SubmissionFacts> facts_;
};

// One TeX text as a lone file of a submission.
template <typename Rule>
std::vector<Violation> lint_text(Rule rule, std::string_view text, std::string path = "paper.tex") {
  return Submission(std::vector<SourceFile>{{std::move(path), std::string(text)}}).run(rule);
}

// `piece` written `times` times, for large and hostile inputs.
inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// "line:column" of each finding, in order (column 0 when there is none).
inline std::vector<std::string> line_columns(const std::vector<Violation>& violations) {
  std::vector<std::string> out;
  for (const Violation& v : violations)
    out.push_back(std::to_string(v.line) + ":" + std::to_string(v.column.value_or(0)));
  return out;
}

// "file line:column" of each finding, in order ("-" for a finding without a column).
inline std::vector<std::string> file_line_columns(const std::vector<Violation>& violations) {
  std::vector<std::string> out;
  for (const Violation& v : violations)
    out.push_back(v.file + " " + std::to_string(v.line) + ":" +
                  (v.column ? std::to_string(*v.column) : "-"));
  return out;
}

}  // namespace kvt::testing
