/*
 * Holds the name lists that sort macros and environments into classes, with simple membership
 * tests over them. classify_name turns a node's kind and name into a bitmask of those classes,
 * from two tables built on its first call. The ancestor tests read these bitmasks through the
 * nodes' name_classes, either directly or by folding them into an AncestorSummary.
 */
#include "intake/tex/prose.hpp"

#include <array>

#include "base/name_table.hpp"
#include "intake/tex/neutralize.hpp"

namespace kvt {

namespace {

// A linear scan; the lists hold at most a few dozen entries.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
  for (std::string_view entry : list) {
    if (entry == name) return true;
  }
  return false;
}

// Only the numbered display forms. math_environment_names returns just these ten, while
// is_math_environment_name and classify_name also count the kernel forms below.
constexpr std::array<std::string_view, 10> kMathEnvironments = {
    "align",     "align*",   "gather",    "gather*",  "equation",
    "equation*", "eqnarray", "eqnarray*", "multline", "multline*"};

// The kernel's own environment forms of \(...\) and \[...\]: math like them,
// though not in the list of numbered display environments above.
constexpr std::array<std::string_view, 2> kKernelMathEnvironments = {"math", "displaymath"};

// Any macro named here gets kCodeMarkupMacro, and in_prose_context treats every node under it as
// not prose.
constexpr std::array<std::string_view, 29> kCodeMarkupMacros = {
    "pkg",      "proglang", "code",  "verb",      "url",       "email",   "fct",     "Rcmd",
    "Rpackage", "Rclass",   "Rfun",  "Rfunction", "Rargument", "Rstring", "Robject", "script",
    "Com",      "Comt",     "hlstd", "hlkwa",     "hlopt",     "hlkwd",   "hlstr",   "hlcom",
    "hlnum",    "hlsng",    "hlslc", "hlppc",     "hlpps"};

// Starred forms are entries of their own, so a lookup matches only the exact name as given, star
// included.
constexpr std::array<std::string_view, 10> kSectioningMacros = {
    "chapter",     "chapter*",      "section",        "section*",  "subsection",
    "subsection*", "subsubsection", "subsubsection*", "paragraph", "subparagraph"};

// Arguments of these macros are never prose: their class is part of kNeverProse in
// AncestorSummary.
constexpr std::array<std::string_view, 37> kMetadataMacros = {"title",
                                                              "Plaintitle",
                                                              "Shorttitle",
                                                              "author",
                                                              "Plainauthor",
                                                              "Keywords",
                                                              "Plainkeywords",
                                                              "Address",
                                                              "documentclass",
                                                              "usepackage",
                                                              "include",
                                                              "input",
                                                              "label",
                                                              "ref",
                                                              "pageref",
                                                              "bibliographystyle",
                                                              "bibliography",
                                                              "SweaveOpts",
                                                              "SweaveInput",
                                                              "SweaveSyntax",
                                                              "VignetteIndexEntry",
                                                              "VignettePackage",
                                                              "VignetteDepends",
                                                              "VignetteEngine",
                                                              "VignetteKeywords",
                                                              "VignetteEncoding",
                                                              "newcommand",
                                                              "renewcommand",
                                                              "providecommand",
                                                              "def",
                                                              "lstinputlisting",
                                                              "lstset",
                                                              "inputminted",
                                                              "VerbatimInput",
                                                              "includegraphics",
                                                              "includepdf",
                                                              "graphicspath"};

// Reached only through classify_name as kIndexMacro; there is no is_* test for it here.
constexpr std::array<std::string_view, 4> kIndexMacros = {"index", "glsadd", "glossary",
                                                          "nomenclature"};

// Like the index list, these only set a class bit (kAlgorithmEnvironment) in classify_name.
constexpr std::array<std::string_view, 7> kAlgorithmEnvironments = {
    "ALC@g",       "algorithm",    "pseudocode",  "algorithmic",
    "algorithm2e", "algorithmicx", "algorithmial"};

// Capitalized and lowercase forms are separate entries because the comparison is exact.
constexpr std::array<std::string_view, 15> kCiteMacros = {
    "cite",       "Cite",       "citet",    "Citet",       "citep",
    "Citep",      "citealp",    "Citealp",  "citealt",     "Citealt",
    "citeauthor", "Citeauthor", "citeyear", "citeyearpar", "nocite"};

}  // namespace

// Defers to the verbatim list kept beside the neutralizer, so both parts of the front-end agree on
// it.
bool is_verbatim_environment_name(std::string_view name) {
  return is_verbatim_like_environment(name);
}
// Unlike math_environment_names, this also accepts math and displaymath.
bool is_math_environment_name(std::string_view name) {
  return contains(kMathEnvironments, name) || contains(kKernelMathEnvironments, name);
}
bool is_code_markup_macro(std::string_view name) {
  return contains(kCodeMarkupMacros, name);
}
bool is_sectioning_macro(std::string_view name) {
  return contains(kSectioningMacros, name);
}
bool is_metadata_macro(std::string_view name) {
  return contains(kMetadataMacros, name);
}
bool is_cite_macro(std::string_view name) {
  return contains(kCiteMacros, name);
}
// Each span views a namespace-scope constexpr array, so it stays valid for the whole run.
std::span<const std::string_view> cite_macro_names() {
  return kCiteMacros;
}
std::span<const std::string_view> sectioning_macro_names() {
  return kSectioningMacros;
}
std::span<const std::string_view> math_environment_names() {
  return kMathEnvironments;
}

// Any shared bit counts; classes 0 always gives false, as does an empty ancestor list.
bool any_ancestor_in(const Ancestors& ancestors, std::uint16_t classes) {
  for (const Node* node : ancestors) {
    if (node->name_classes & classes) return true;
  }
  return false;
}

namespace {

// Folds the ancestors outermost first through with(), giving the same summary a walk keeps up to
// date as it descends, at a cost linear in depth per call.
AncestorSummary summarize(const Ancestors& ancestors) {
  AncestorSummary summary;
  for (const Node* node : ancestors)
    summary = summary.with(*node);
  return summary;
}

}  // namespace

bool is_inside_math(const Ancestors& ancestors) {
  return summarize(ancestors).inside_math();
}

// Reads the class bits directly; the result matches AncestorSummary::inside_verbatim over the same
// ancestors.
bool is_inside_verbatim(const Ancestors& ancestors) {
  return any_ancestor_in(ancestors, kVerbatimEnvironment | kVerbOrCodeMacro);
}

// A node with no ancestors is prose; see in_prose_context for the rest.
bool is_in_prose_context(const Ancestors& ancestors) {
  return summarize(ancestors).in_prose_context();
}

// Returns the union of every class whose list holds the name: "verb" and "code" get both
// kCodeMarkupMacro and kVerbOrCodeMacro. An unknown name, or any kind other than Macro or
// Environment, gives 0.
std::uint16_t classify_name(NodeKind kind, std::string_view name) {
  struct Tables {
    NameTable<std::uint16_t> macros;
    NameTable<std::uint16_t> environments;
  };
  // The language runs this initializer once, even with concurrent first calls; the tables are
  // allocated here and kept for the rest of the program.
  static const Tables* const kTables = [] {
    auto* t = new Tables();
    // Every insertion ORs its bit in, so a name in several lists gathers all their bits whatever
    // the order of these loops.
    for (std::string_view n : kCodeMarkupMacros)
      t->macros[n] |= kCodeMarkupMacro;
    for (std::string_view n : kSectioningMacros)
      t->macros[n] |= kSectioningMacro;
    for (std::string_view n : kMetadataMacros)
      t->macros[n] |= kMetadataMacro;
    for (std::string_view n : kCiteMacros)
      t->macros[n] |= kCiteMacro;
    for (std::string_view n : {"verb", "code"})
      t->macros[n] |= kVerbOrCodeMacro;
    for (std::string_view n : kIndexMacros)
      t->macros[n] |= kIndexMacro;
    for (std::string_view n : verbatim_like_environments()) {
      t->environments[n] |= kVerbatimEnvironment;
    }
    for (std::string_view n : kMathEnvironments)
      t->environments[n] |= kMathEnvironment;
    // Flags the kernel forms as math environments too, so inside_math and in_prose_context treat
    // them as math.
    for (std::string_view n : kKernelMathEnvironments)
      t->environments[n] |= kMathEnvironment;
    for (std::string_view n : kAlgorithmEnvironments) {
      t->environments[n] |= kAlgorithmEnvironment;
    }
    // The bibliography class has this single member.
    t->environments["thebibliography"] |= kBibliographyEnvironment;
    return t;
  }();
  // A name absent from the table maps to no classes.
  const auto lookup = [name](const NameTable<std::uint16_t>& table) {
    const std::uint16_t* classes = table.find(name);
    return classes == nullptr ? std::uint16_t{0} : *classes;
  };
  // Macros and environments have separate tables, so the same name can carry different classes as
  // a macro and as an environment.
  if (kind == NodeKind::Macro) return lookup(kTables->macros);
  if (kind == NodeKind::Environment) return lookup(kTables->environments);
  return 0;
}

}  // namespace kvt
