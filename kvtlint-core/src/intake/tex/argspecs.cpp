/*
 * Maps macro and environment names, given without a leading backslash, to argument-specification
 * strings. Each map is built once, on the first call to its accessor, by flattening rows that
 * share one specification. The public lookups return nullopt for names absent from a table. The
 * two `parses_*` predicates match a single name each by exact comparison, and the `specs_detail`
 * counters report the sizes of the built tables.
 */
#include "intake/tex/argspecs.hpp"

#include <initializer_list>
#include <string_view>

#include "base/name_table.hpp"

namespace kvt {

namespace {

using SpecMap = NameTable<std::string_view>;

// One specification shared by several names, so each spec literal is written once per table.
struct SpecRow {
  std::string_view spec;
  std::initializer_list<std::string_view> names;
};

// Rows are visited in order and names within a row in order, so a name listed under two specs
// keeps the earlier one.
SpecMap build(std::initializer_list<SpecRow> rows) {
  SpecMap map;
  for (const SpecRow& row : rows) {
    for (std::string_view name : row.names) {
      if (!map.contains(name)) map[name] = row.spec;  // the first row naming it wins
    }
  }
  return map;
}

// Macro argument specifications: 198 entries.
const SpecMap& macro_specs() {
  // The function-local static is initialised once, on the first call, and then reused. Its views
  // point at string literals, so they stay valid for the whole program. Read "*[{" for `section`
  // as optional star, optional bracket argument, then one mandatory argument.
  static const SpecMap kMap = build({
      {"", {"nopagecolor"}},
      {"[", {"item"}},
      {"*[", {"\\"}},
      {"*{", {"hspace", "vspace"}},
      {"[{",
       {"RequirePackage", "color", "documentclass", "footnote", "hphantom", "includegraphics",
        "pagecolor", "pdfloesung", "pdfsolution", "selectlanguage", "sqrt", "usepackage",
        "vphantom", "xleftarrow", "xrightarrow"}},
      {"{[", {"exercise", "uebung"}},
      {"{{", {"braket", "defcitealias", "frac", "ketbra", "nicefrac", "texorpdfstring"}},
      {"*[{", {"chapter", "paragraph", "section", "subparagraph", "subsection", "subsubsection"}},
      {"*{{", {"DeclareMathOperator"}},
      {"[[{", {"citefullauthor", "citepalias", "citetalias", "citeyear", "citeyearpar"}},
      {"[{{", {"addcounter", "addlength", "colorbox", "setcounter", "setlength", "textcolor"}},
      {"{{{", {"boxframe"}},
      {"*[[{",
       {"Citealp", "Citealt", "Citeauthor", "Citep", "Citet", "cite", "citealp", "citealt",
        "citeauthor", "citep", "citet"}},
      {"[{[{", {"colorlet"}},
      {"[{{{", {"definecolor", "providecolor"}},
      {"*[{{{", {"rowcolors"}},
      {"*{[[{", {"newcommand", "providecommand", "renewcommand"}},
      {"[{[{{", {"fcolorbox"}},
      {"*{[[{{", {"newenvironment", "provideenvironment", "renewenvironment"}},
      {"{",
       {// accents
        "\"", "'", ".", "=", "^", "`", "~", "H", "b", "c", "d", "k", "r", "u", "v",
        // references and citations
        "Cref", "cref", "ref", "eqref", "autoref", "label", "citenum", "citetext",
        // metadata and inclusion
        "author", "title", "date", "keywords", "bibliography", "include", "input", "hypersetup",
        "url",
        // text fonts and boxes
        "emph", "text", "textbf", "textit", "textmd", "textrm", "textsc", "textsf", "textsl",
        "texttt", "textup", "mbox", "ensuremath",
        // math alphabets
        "mathbb", "mathbf", "mathcal", "mathfrak", "mathit", "mathrm", "mathscr", "mathsf",
        "mathtt",
        // math accents
        "acute", "bar", "breve", "check", "ddot", "dot", "grave", "hat", "tilde", "vec", "widehat",
        "wideparen", "widetilde", "not",
        // bra-ket
        "bra", "ket",
        // over- and under-constructions
        "overbrace", "overbracket", "overgroup", "overleftarrow", "overleftharpoon",
        "overleftrightarrow", "overline", "overlinesegment", "overrightarrow", "overrightharpoon",
        "underbrace", "underbracket", "undergroup", "underleftarrow", "underleftrightarrow",
        "underline", "underlinesegment", "underrightarrow",
        // exercise sheets
        "exenumfulllabel", "hint", "hints", "hinweis", "hinweise", "subexercise", "subuebung",
        // exercise-sheet settings
        "UebungAttachedSolutionTitle", "UebungAttachedSolutionTitleFont",
        "UebungAttachedSolutionTitleTop", "UebungDueBy", "UebungDueByLabel", "UebungExTitleFont",
        "UebungHinweisFont", "UebungHinweisLabel", "UebungHinweiseLabel", "UebungLabel",
        "UebungLabelEnum", "UebungLabelEnumSub", "UebungLanguage", "UebungLecture",
        "UebungLecturer", "UebungLoesungFont", "UebungLogoFile", "UebungProf", "UebungSemester",
        "UebungSolEquationLabel", "UebungSolLabel", "UebungStyle", "UebungSubExTitleFont",
        "UebungSubLabel", "UebungTextAttachedSolution", "UebungTipsEquationLabel", "UebungTipsFont",
        "UebungTipsLabel", "UebungTitleCenterVSpacing", "UebungsblattNumber",
        "UebungsblattTitleFont", "UebungsblattTitleSeries", "UebungsblattTitleSolutions",
        "UebungsblattTitleTips"}},
  });
  return kMap;
}

// Environment argument specifications: 42 entries.
const SpecMap& environment_specs() {
  // Same scheme for environments. The "" row lists math and abstract environments, which take no
  // arguments, and the "[" row lists environments taking one optional bracket argument.
  static const SpecMap kMap = build({
      {"",
       {"abstract", "align", "align*", "eqnarray", "eqnarray*", "equation", "equation*", "flalign",
        "flalign*", "gather", "gather*", "multline", "multline*", "split"}},
      {"[", {"conj",        "conjecture", "cor",     "corollary",   "definition", "defn",
             "description", "enumerate",  "figure",  "figure*",     "itemize",    "lem",
             "lemma",       "proof",      "prop",    "proposition", "rem",        "remark",
             "table",       "table*",     "theorem", "thm"}},
      {"{", {"alignat", "alignat*", "tabular"}},
      {"[{", {"array"}},
      {"{{", {"tabular*"}},
      {"{[{", {"tabularx"}},
  });
  return kMap;
}

// A null pointer from find means the name is absent. Otherwise the stored view is copied out, and
// it still refers to a literal, not to the table.
std::optional<std::string_view> lookup(const SpecMap& map, std::string_view name) {
  const std::string_view* spec = map.find(name);
  if (spec == nullptr) return std::nullopt;
  return *spec;
}

}  // namespace

// Example: "frac" yields "{{", "\\" yields "*[", and an unknown name yields nullopt.
std::optional<std::string_view> macro_argspec(std::string_view name) {
  return lookup(macro_specs(), name);
}

std::optional<std::string_view> environment_argspec(std::string_view name) {
  return lookup(environment_specs(), name);
}

// The comparison is exact and case-sensitive, so any other spelling gives false.
bool parses_delimited_argument(std::string_view name) {
  return name == "verb";
}

bool parses_raw_body(std::string_view name) {
  return name == "verbatim";
}

namespace specs_detail {
// Counts distinct names after build's deduplication, so a name repeated across rows is counted
// once.
std::size_t macro_spec_count() {
  return macro_specs().size();
}
std::size_t environment_spec_count() {
  return environment_specs().size();
}
}  // namespace specs_detail

}  // namespace kvt
