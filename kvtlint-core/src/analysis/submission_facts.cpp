/*
 * Builds one DocumentFacts per TeX file and per R Markdown fragment when constructed, and pairs
 * each with its parsed document. TeX files are added first, so tex_files() and rmd_fragments()
 * split documents_ at the TeX file count. Cited keys and class facts are built on first request
 * under std::call_once, so concurrent first callers build them only once.
 */
#include "analysis/submission_facts.hpp"

#include "analysis/citations.hpp"

namespace kvt {

SubmissionFacts::SubmissionFacts(const ParsedDocument& document) : document_(document) {
  const auto add = [&](const ParsedTexFileDoc& doc, bool from_rmd) {
    owned_facts_.push_back(std::make_unique<DocumentFacts>(doc.tex));
    // The pointer stays valid as owned_facts_ grows, because moving a unique_ptr never moves the
    // DocumentFacts it owns.
    documents_.push_back(TexDocument{&doc, owned_facts_.back().get(), from_rmd});
  };
  for (const ParsedTexFileDoc& doc : document.tex_files)
    add(doc, false);
  for (const ParsedRmdFileDoc& rmd : document.rmd_files) {
    for (const ParsedTexFileDoc& fragment : rmd.fragments)
      add(fragment, true);
  }
}

const CitedKeys& SubmissionFacts::cited_keys() const {
  std::call_once(cited_once_, [this] {
    for (const TexDocument& document : documents_)
      add_cited_keys(cited_, *document.facts);
    // An R Markdown paper's front matter cites what its `nocite` entry lists.
    for (const ParsedRmdFileDoc& rmd : document_.rmd_files) {
      cited_.keys.insert(rmd.nocite.keys.begin(), rmd.nocite.keys.end());
      // Once any front matter sets cite_all, it stays true.
      cited_.cite_all = cited_.cite_all || rmd.nocite.cite_all;
    }
  });
  return cited_;
}

const ClassFacts& SubmissionFacts::class_facts() const {
  std::call_once(class_once_, [this] {
    class_facts_ = build_class_facts(tex_files(), rmd_fragments(), document_.rmd_files);
  });
  return class_facts_;
}

}  // namespace kvt
