// Facts about the whole submission of one run: its TeX-like documents (each
// with its DocumentFacts), its BibTeX libraries, and what is gathered across
// documents: cited keys and the top-level node lists in document order. Built
// by the engine before any rule runs; the gathered parts are built on first
// use, once, and never change afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/class_facts.hpp"
#include "analysis/document_facts.hpp"
#include "intake/bib/model.hpp"
#include "intake/document.hpp"

namespace kvt {

struct CitedKeys {
  std::unordered_set<std::string> keys;  // as written
  bool cite_all = false;                 // some citation lists the key '*'
};

// One TeX-like document of the run: a .tex/.ltx/.Rnw file or one R Markdown paragraph.
struct TexDocument {
  const ParsedTexFileDoc* doc = nullptr;
  const DocumentFacts* facts = nullptr;
  bool from_rmd = false;  // an R Markdown fragment

  const std::string& path() const { return doc->path; }
  const ParsedTex& tex() const { return doc->tex; }
};

class SubmissionFacts {
 public:
  explicit SubmissionFacts(const ParsedDocument& document);
  SubmissionFacts(const SubmissionFacts&) = delete;
  SubmissionFacts& operator=(const SubmissionFacts&) = delete;

  const ParsedDocument& parsed() const { return document_; }
  // Every TeX-like document: the TeX files in input order, then each R Markdown
  // document's fragments.
  std::span<const TexDocument> documents() const { return documents_; }
  // The .tex/.ltx/.Rnw documents alone (the first entries of documents()).
  std::span<const TexDocument> tex_files() const {
    return std::span<const TexDocument>(documents_).first(document_.tex_files.size());
  }
  // The R Markdown fragments alone (the remaining entries of documents()).
  std::span<const TexDocument> rmd_fragments() const {
    return std::span<const TexDocument>(documents_).subspan(document_.tex_files.size());
  }
  std::span<const ParsedBibFileDoc> libraries() const { return document_.bib_files; }

  // The keys cited anywhere in the TeX-like documents (from each citation's
  // mandatory argument; an R Markdown citation reads as one), and those an R
  // Markdown front matter's `nocite` lists.
  const CitedKeys& cited_keys() const;

  // The class the submission is written for and the macros it defines: what
  // a fix may insert.
  const ClassFacts& class_facts() const;

 private:
  const ParsedDocument& document_;
  std::vector<std::unique_ptr<DocumentFacts>> owned_facts_;
  std::vector<TexDocument> documents_;
  mutable std::once_flag cited_once_;
  mutable CitedKeys cited_;
  mutable std::once_flag class_once_;
  mutable ClassFacts class_facts_;
};

}  // namespace kvt
