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

}  // namespace kvt::testing
