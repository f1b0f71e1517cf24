// Which macros a submission can use: those of the journal's class when it is
// written for that class, natbib's when it loads natbib (the class does too),
// and those it defines itself. A fix that inserts a macro the submission does
// not have would stop it from compiling, so fixes ask here first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/document_facts.hpp"
#include "catalogue/terms.hpp"
#include "intake/document.hpp"

namespace kvt {

// The first \documentclass of a document: the text of its last brace group
// (the class; absent without one) and of its last bracketed group split at
// ',' (the options, trimmed, empty ones dropped).
struct ClassRecord {
  std::optional<std::string> class_name;
  std::vector<std::string> options;
  const Node* macro = nullptr;
};
std::optional<ClassRecord> class_and_options(const DocumentFacts& facts);

// The macros the journal's class provides that fixes insert (\proglang, \pkg,
// \code, \And, \Plaintitle, \Keywords, \Prob, ...).
bool is_journal_class_macro(std::string_view name);
// The citation macros of natbib (\citep, \citet, ...).
bool is_natbib_macro(std::string_view name);

struct ClassFacts {
  // The TeX files are written for the journal's class: one of them names it
  // in \documentclass, or none names any class (a chapter linted alone is
  // taken to belong to a submission to the journal).
  bool tex_journal_class = true;
  // Every R Markdown file names the journal's class or output format in its
  // front matter; a paper rendered otherwise (to HTML, or with another class)
  // has none of its macros.
  bool rmd_journal_class = true;
  // Some TeX file loads natbib (or biblatex with its natbib option).
  bool natbib = false;
  // Macros some document of the submission defines itself.
  StringSet defined;

  // A fix may insert \`name` into a document of the submission (an R Markdown
  // fragment when `in_rmd`).
  bool provides(std::string_view name, bool in_rmd) const;
};

// One macro definition of a document: the control word it defines (empty
// when it cannot be read) and its characters, from the defining macro to the
// end of its body.
struct MacroDefinition {
  std::string_view name;
  std::size_t start = 0;
  std::size_t end = 0;
};
// Every definition (\newcommand, \def, \DeclareRobustCommand, ...) of the
// document, ordered by start.
std::vector<MacroDefinition> macro_definitions(const DocumentFacts& facts);

// The document's own macros whose arguments are no prose: those defined as a
// sectioning command (\let\mysection=\subsubsection, or a definition whose
// body calls one), whose arguments are titles, and those defined around code
// (\newcommand{\class}[1]{`\code{#1}'}), whose arguments are code.
StringSet title_and_code_macros(const DocumentFacts& facts);

struct TexDocument;
ClassFacts build_class_facts(std::span<const TexDocument> tex_files,
                             std::span<const TexDocument> rmd_fragments,
                             std::span<const ParsedRmdFileDoc> rmd_files);

}  // namespace kvt
