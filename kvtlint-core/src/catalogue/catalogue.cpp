// The compiled-in rule catalogue. The records mirror the journal's rule tables exactly;
// titles are the messages of every finding, so they are byte-exact.
#include "catalogue/catalogue.hpp"

#include <limits>

#include <mutex>
#include <string>
#include <unordered_map>

#include "base/errors.hpp"

namespace kvt {

namespace {

// Each record's link starts with this prefix. Adjacent string literals join at compile time, so
// KVT_SUBMISSIONS_URL "#preamble" is one constant literal that a constexpr record can hold. This
// macro and KVT_FILL_IN are both undefined right after kRules, so neither can be used by any code
// below the table.
#define KVT_SUBMISSIONS_URL "https://www.ordinal-kinetics.org/about/submissions"
// A field of a new record still to be written (scripts/new_rule.py puts one in
// each field it cannot know): the build stops here with `what`, which names the
// record and the field, until the placeholder is replaced by the text.
#define KVT_FILL_IN(what)       \
  ([]() -> std::string_view {   \
    static_assert(false, what); \
    return {};                  \
  }())

// One record per rule. The first field is the rule's link, or std::nullopt; only the two
// KVT-PROJECT records have none. The second field is the id that lookup keys on. The third is a
// category key, and every key used here has an entry in kCategories. In the two-slot formats
// field, an empty second slot marks a rule tied to one input kind, and format_list drops that
// slot. The records are sorted by id, and catalogue() hands them out in this order.
// Confidence::Low appears in no record.
constexpr RuleMeta kRules[] = {
    {KVT_SUBMISSIONS_URL "#abbreviations",
     "KVT-ABBR-001",
     "abbreviations",
     "Abbreviations are in uppercase without periods or additional formatting",
     "style_guide",
     "#how-should-abbrevations-be-formatted",
     "Abbreviations are in uppercase without periods or additional formatting.",
     {"tex_files", ""},
     Confidence::High,
     "§6.3 Abbreviations",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#bibliography",
     "KVT-BIBTEX-001",
     "bibtex",
     "Every BibTeX entry has a non-empty citation key",
     "style_guide",
     "#how-to-cite-r-packages",
     "Every BibTeX entry has a non-empty citation key.",
     {"bib_files", ""},
     Confidence::High,
     "§5.1 Bibliography",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#bibliography",
     "KVT-BIBTEX-002",
     "bibtex",
     "BibTeX citation keys are unique within the database",
     "style_guide",
     "#how-to-cite-r-packages",
     "BibTeX citation keys are unique within the database.",
     {"bib_files", ""},
     Confidence::High,
     "§5.1 Bibliography",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#bibliography",
     "KVT-BIBTEX-003",
     "bibtex",
     "BibTeX entries carry the fields required for their entry type (article, book, inproceedings, "
     "…)",
     "style_guide",
     "#how-to-cite-r-packages",
     "BibTeX entries carry the fields required for their entry type (article, book, inproceedings, "
     "…).",
     {"bib_files", ""},
     Confidence::High,
     "§5.1 Bibliography",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#bibliography",
     "KVT-BIBTEX-004",
     "bibtex",
     "Entries with 6+ authors use \\shortcites{} or the shortnames class option is enabled",
     "kvt_cls",
     "kvt.cls:45",
     "Entries with 6+ authors use \\shortcites{} or the shortnames class option is enabled.",
     {"bib_files", ""},
     Confidence::High,
     "§5.1 Bibliography",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#bibliography",
     "KVT-BIBTEX-005",
     "bibtex",
     "No BibTeX field key is repeated within a single entry",
     "style_guide",
     "#how-to-cite-r-packages",
     "No BibTeX field key is repeated within a single entry.",
     {"bib_files", ""},
     Confidence::High,
     "§5.1 Bibliography",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#capitalisation",
     "KVT-CAP-001",
     "capitalization",
     "\\title{} is in title style (principal words capitalised)",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "\\title{} is in title style (principal words capitalised; first word after a colon "
     "capitalised).",
     {"tex_files", ""},
     Confidence::High,
     "§6.2 Capitalisation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#capitalisation",
     "KVT-CAP-002",
     "capitalization",
     "Section titles are in sentence style (first word capitalised; others lowercase except proper "
     "names)",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "Section titles are in sentence style (first word capitalised; first word after a colon "
     "capitalised; others lowercase except proper names).",
     {"tex_files", ""},
     Confidence::Medium,
     "§6.2 Capitalisation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#capitalisation",
     "KVT-CAP-004",
     "capitalization",
     "\\Keywords{} is comma-separated and in sentence case",
     "article_tex",
     "article.tex:48",
     "\\Keywords{} is comma-separated and in sentence case.",
     {"tex_files", ""},
     Confidence::High,
     "§6.2 Capitalisation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#citations",
     "KVT-CITE-002",
     "citations",
     "First occurrence of a software package has a citation within the same paragraph",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "First occurrence of a software package has a citation within the same paragraph. See §3.2 "
     "Citations.",
     {"tex_files", ""},
     Confidence::Medium,
     "§3.2 Citations",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#citations",
     "KVT-CITE-003",
     "citations",
     "Avoid bracket-in-bracket citation forms like (\\cite{...}); use \\citep{...} instead",
     "style_guide",
     "#what-are-the-different-cite-citet-citep-commands-about",
     "Avoid bracket-in-bracket citation forms like (\\cite{...}); use \\citep{...} instead.",
     {"tex_files", ""},
     Confidence::High,
     "§3.2 Citations",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#citations",
     "KVT-CITE-004",
     "citations",
     "Citations use natbib commands (\\cite, \\citet, \\citep, \\citealp) rather than hardcoded "
     "author-year text",
     "kvt_cls",
     "kvt.cls:62",
     "Citations use natbib commands (\\cite, \\citet, \\citep, \\citealp) rather than hardcoded "
     "author-year text.",
     {"tex_files", ""},
     Confidence::High,
     "§3.2 Citations",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#code-style",
     "KVT-CODE-001",
     "code_style",
     "Verbatim / CodeInput blocks do not contain comments; comments belong in the surrounding "
     "LaTeX text",
     "style_guide",
     "#how-should-code-be-formatted-in-the-manuscript",
     "Verbatim / CodeInput blocks do not contain comments; comments belong in the surrounding "
     "LaTeX text.",
     {"tex_files", ""},
     Confidence::High,
     "§4.2 Code style",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#code-style",
     "KVT-CODE-002",
     "code_style",
     "R library() and data() calls quote their first argument",
     "style_guide",
     "#miscellaneous",
     "R library() and data() calls quote their first argument.",
     {"tex_files", ""},
     Confidence::High,
     "§4.2 Code style",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#code-style",
     "KVT-CODE-003",
     "code_style",
     "Code samples use spaces around operators and after commas",
     "style_guide",
     "#how-should-code-be-formatted-in-the-manuscript",
     "Code samples use spaces around operators and after commas.",
     {"tex_files", ""},
     Confidence::High,
     "§4.2 Code style",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#house-style",
     "KVT-HOUSE-001",
     "house_style",
     "\"e.g.\" and \"i.e.\" are followed by a comma so LaTeX does not treat the period as a "
     "sentence end",
     "style_guide",
     "#miscellaneous",
     "\"e.g.\" and \"i.e.\" are followed by a comma so LaTeX does not treat the period as a "
     "sentence end.",
     {"tex_files", ""},
     Confidence::High,
     "§8.1 House style",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#house-style",
     "KVT-HOUSE-002",
     "house_style",
     "Book editions are indicated as 2nd, 3rd, etc., not as \"second\" or \"2e\"",
     "style_guide",
     "#miscellaneous",
     "Book editions are indicated as 2nd, 3rd, etc., not as \"second\" or \"2e\".",
     {"bib_files", ""},
     Confidence::High,
     "§8.1 House style",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#house-style",
     "KVT-HOUSE-003",
     "house_style",
     "Preamble avoids loading LaTeX packages that kvt.cls already provides (graphicx, xcolor, ae, "
     "fancyvrb, hyperref)",
     "kvt_cls",
     "kvt.cls:54",
     "Preamble avoids loading LaTeX packages that kvt.cls already provides (graphicx, xcolor, ae, "
     "fancyvrb, hyperref).",
     {"tex_files", ""},
     Confidence::High,
     "§8.1 House style",
     Severity::Info},
    {KVT_SUBMISSIONS_URL "#markup",
     "KVT-MARKUP-001",
     "markup",
     "Programming-language names in prose are wrapped in \\proglang{}",
     "kvt_cls",
     "kvt.cls:\\proglang",
     "Programming-language names in prose are wrapped in \\proglang{}.",
     {"tex_files", ""},
     Confidence::Medium,
     "§4.1 Markup",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#markup",
     "KVT-MARKUP-002",
     "markup",
     "Software-package names in prose are wrapped in \\pkg{}",
     "kvt_cls",
     "kvt.cls:\\pkg",
     "Software-package names in prose are wrapped in \\pkg{}.",
     {"tex_files", ""},
     Confidence::High,
     "§4.1 Markup",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#markup",
     "KVT-MARKUP-003",
     "markup",
     "Inline function, argument, command names, and R sentinel values are wrapped in \\code{}",
     "kvt_cls",
     "kvt.cls:\\code",
     "Inline function, argument, and command names — and bare R sentinel values such as NULL, NA, "
     "TRUE, FALSE — are wrapped in \\code{}.",
     {"tex_files", ""},
     Confidence::High,
     "§4.1 Markup",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#markup",
     "KVT-MARKUP-004",
     "markup",
     "Section titles containing markup supply a plain-text shim via \\section[plain]{markup}",
     "style_guide",
     "#my-latex-paper-does-not-compile-when-there-is-kvt-markup-in-section-titles-what-should-i-do",
     "Section titles containing markup supply a plain-text shim via \\section[plain]{markup}.",
     {"tex_files", ""},
     Confidence::High,
     "§4.1 Markup",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#naming",
     "KVT-NAME-001",
     "naming",
     "Programming-language names use their canonical capitalisation",
     "style_guide",
     "#which-naming-conventions-are-used-for-software-journal-and-publisher-names-in-kvt",
     "Programming-language names use their canonical capitalisation.",
     {"tex_files", ""},
     Confidence::High,
     "§6.1 Naming",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#naming",
     "KVT-NAME-002",
     "naming",
     "Publisher and journal names follow KVT conventions (e.g., \"Springer-Verlag\", \"The Annals "
     "of Statistics\")",
     "style_guide",
     "#which-naming-conventions-are-used-for-software-journal-and-publisher-names-in-kvt",
     "Publisher and journal names follow KVT conventions (e.g., \"Springer-Verlag\", \"The Annals "
     "of Statistics\").",
     {"bib_files", ""},
     Confidence::High,
     "§6.1 Naming",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#mathematical-notation",
     "KVT-OPER-001",
     "operators",
     "Symbol-plus-noun constructs like p-value and t-statistic are typeset as $p$~value and "
     "$t$~statistic (tie, no hyphen)",
     "style_guide",
     "#miscellaneous",
     "Symbol-plus-noun constructs like p-value and t-statistic are typeset as $p$~value and "
     "$t$~statistic (tie, no hyphen).",
     {"tex_files", ""},
     Confidence::High,
     "§4.4 Mathematical notation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#mathematical-notation",
     "KVT-OPER-002",
     "operators",
     "Transpose is typeset with \\top rather than a superscript prime or literal T",
     "style_guide",
     "#miscellaneous",
     "Transpose is typeset with \\top rather than a superscript prime or literal T.",
     {"tex_files", ""},
     Confidence::High,
     "§4.4 Mathematical notation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#mathematical-notation",
     "KVT-OPER-003",
     "operators",
     "Display equations have no blank lines immediately before or after (use % to suppress "
     "paragraph breaks)",
     "article_tex",
     "article.tex:154",
     "Display equations have no blank lines immediately before or after (use % to suppress "
     "paragraph breaks).",
     {"tex_files", ""},
     Confidence::High,
     "§4.4 Mathematical notation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#mathematical-notation",
     "KVT-OPER-004",
     "operators",
     "Expectation / variance / covariance / probability use kvt.cls shortcuts \\E, \\VAR, \\COV, "
     "\\Prob",
     "kvt_cls",
     "kvt.cls:484",
     "Expectation / variance / covariance / probability use kvt.cls shortcuts \\E, \\VAR, \\COV, "
     "\\Prob.",
     {"tex_files", ""},
     Confidence::High,
     "§4.4 Mathematical notation",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-001",
     "preamble",
     "Document class must be kvt with a valid class option (article, codesnippet, bookreview, "
     "softwarereview)",
     "kvt_cls",
     "kvt.cls:37",
     "Document class must be kvt with a valid class option (article, codesnippet, bookreview, "
     "softwarereview).",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-002",
     "preamble",
     "Preamble defines \\Address{} with author affiliation and contact",
     "kvt_cls",
     "kvt.cls:\\Address",
     "Preamble defines \\Address{} with author affiliation and contact.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-003",
     "preamble",
     "When \\title{} contains LaTeX markup, preamble also defines \\Plaintitle{} with the "
     "markup-free form",
     "kvt_cls",
     "kvt.cls:\\Plaintitle",
     "When \\title{} contains LaTeX markup, preamble also defines \\Plaintitle{} with the "
     "markup-free form.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-004",
     "preamble",
     "\\Abstract{} is present and overrides the sentinel placeholder from kvt.cls",
     "kvt_cls",
     "kvt.cls:120",
     "\\Abstract{} is present and overrides the sentinel placeholder from kvt.cls.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-005",
     "preamble",
     "\\Keywords{} is present and overrides the sentinel placeholder from kvt.cls",
     "kvt_cls",
     "kvt.cls:197",
     "\\Keywords{} is present and overrides the sentinel placeholder from kvt.cls.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-006",
     "preamble",
     "\\Plaintitle, \\Plainauthor, \\Plainkeywords contain no LaTeX markup (PDF metadata must be "
     "plain text)",
     "kvt_cls",
     "kvt.cls:\\Plaintitle",
     "\\Plaintitle, \\Plainauthor, \\Plainkeywords contain no LaTeX markup (PDF metadata must be "
     "plain text).",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-007",
     "preamble",
     "When \\author{} contains LaTeX markup, preamble also defines \\Plainauthor{} with the "
     "markup-free form",
     "kvt_cls",
     "kvt.cls:\\Plainauthor",
     "When \\author{} contains LaTeX markup, preamble also defines \\Plainauthor{} with the "
     "markup-free form.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#preamble",
     "KVT-PRE-008",
     "preamble",
     "When \\Keywords{} contains LaTeX markup, preamble also defines \\Plainkeywords{} with the "
     "markup-free form",
     "kvt_cls",
     "kvt.cls:\\Plainkeywords",
     "When \\Keywords{} contains LaTeX markup, preamble also defines \\Plainkeywords{} with the "
     "markup-free form.",
     {"tex_files", ""},
     Confidence::High,
     "§2.1 Preamble",
     Severity::Error},
    {std::nullopt,
     "KVT-PROJECT-001",
     "project",
     "A cycle exists in the \\input/\\include/\\subfile/\\bibliography reference graph",
     "author_instructions",
     "multi-file-projects",
     "The resolver found a cycle while following \\input/\\include/\\subfile/\\bibliography "
     "references from the root file. The file that closes the cycle is reported once and is not "
     "processed a second time.",
     {"tex_files", ""},
     Confidence::High,
     "internal",
     Severity::Error},
    {std::nullopt,
     "KVT-PROJECT-002",
     "project",
     "A \\input/\\include/\\subfile/\\bibliography target could not be found",
     "author_instructions",
     "multi-file-projects",
     "The resolver followed a \\input/\\include/\\subfile/\\bibliography reference to a name that "
     "does not exist under the referencing file's directory, TEXINPUTS, or BIBINPUTS search path.",
     {"tex_files", "bib_files"},
     Confidence::High,
     "internal",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-001",
     "references",
     "BibTeX entries carry a year field so natbib author-year citations render correctly",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "BibTeX entries carry a year field so natbib author-year citations render correctly.",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-003",
     "references",
     "BibTeX entries include a doi field where one is available (advisory)",
     "article_tex",
     "article.tex:421",
     "BibTeX entries include a doi field where one is available (advisory).",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Info},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-004",
     "references",
     "BibTeX titles use KVT markup (\\proglang, \\pkg, \\code) for language and package names",
     "style_guide",
     "#how-to-cite-r-packages",
     "BibTeX titles use KVT markup (\\proglang, \\pkg, \\code) for language and package names.",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-005",
     "references",
     "Journal titles in BibTeX entries are not abbreviated",
     "article_tex",
     "article.tex:473",
     "Journal titles in BibTeX entries are not abbreviated.",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-006",
     "references",
     "BibTeX titles are in title style — loose heuristic (flags lowercase first word or unusual "
     "mixed case)",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "BibTeX titles are in title style — loose heuristic (flags lowercase first word or unusual "
     "mixed case).",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#references",
     "KVT-REFS-007",
     "references",
     "Journal titles in BibTeX entries are in title case",
     "article_tex",
     "article.tex:473",
     "Journal titles in BibTeX entries are in title case.",
     {"bib_files", ""},
     Confidence::High,
     "§3.3 References",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-001",
     "structure",
     "Document ends with a summary / discussion section before the bibliography",
     "article_tex",
     "article.tex:378",
     "Document ends with a summary / discussion section before the bibliography.",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-002",
     "structure",
     "Acknowledgments section uses American spelling (not \"Acknowledgements\")",
     "article_tex",
     "article.tex:407",
     "Acknowledgments section uses American spelling (not \"Acknowledgements\").",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-003",
     "structure",
     "Appendix sections have proper titles instead of a bare \"Appendix\"",
     "article_tex",
     "article.tex:438",
     "Appendix sections have proper titles instead of a bare \"Appendix\".",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-004",
     "structure",
     "References are declared via \\bibliography{} rather than a hand-written thebibliography "
     "environment",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "References are declared via \\bibliography{} rather than a hand-written thebibliography "
     "environment.",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Error},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-005",
     "structure",
     "\\author{} separates authors with \\And or \\AND (not lowercase \\and)",
     "article_tex",
     "article.tex:22",
     "\\author{} separates authors with \\And or \\AND (not lowercase \\and).",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#structure",
     "KVT-STRUCT-006",
     "structure",
     "Appendix follows the bibliography with a \\newpage (or \\clearpage) separator",
     "article_tex",
     "article.tex:430",
     "Appendix follows the bibliography with a \\newpage (or \\clearpage) separator.",
     {"tex_files", ""},
     Confidence::High,
     "§2.2 Structure",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#typography",
     "KVT-TYPO-001",
     "typography",
     "Figure and table captions end with a period",
     "style_guide",
     "#how-to-format-figuretable-captions",
     "Figure and table captions end with a period.",
     {"tex_files", ""},
     Confidence::High,
     "§4.3 Typography",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#typography",
     "KVT-TYPO-002",
     "typography",
     "Figure / table captions avoid emphasis macros wrapping the whole caption (\\emph, \\textbf, "
     "\\textit on full caption)",
     "style_guide",
     "#how-to-format-figuretable-captions",
     "Figure / table captions avoid emphasis macros wrapping the whole caption (\\emph, \\textbf, "
     "\\textit on full caption).",
     {"tex_files", ""},
     Confidence::High,
     "§4.3 Typography",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#typography",
     "KVT-TYPO-003",
     "typography",
     "Tables do not use footnote-style annotations; annotations go in the caption",
     "style_guide",
     "#how-to-format-figuretable-captions",
     "Tables do not use footnote-style annotations; annotations go in the caption.",
     {"tex_files", ""},
     Confidence::High,
     "§4.3 Typography",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#typography",
     "KVT-TYPO-004",
     "typography",
     "\\caption{} appears after the figure / table content, not before",
     "style_guide",
     "#how-to-format-figuretable-captions",
     "\\caption{} appears after the figure / table content, not before.",
     {"tex_files", ""},
     Confidence::High,
     "§4.3 Typography",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#line-width",
     "KVT-WIDTH-001",
     "code_width",
     "Code input / output inside Sinput / CodeInput / CodeOutput environments fits within the "
     "configured column limit",
     "style_guide",
     "#how-should-code-be-formatted-in-the-manuscript",
     "Code input / output inside Sinput / CodeInput / CodeOutput environments fits within the "
     "configured column limit.",
     {"raw_source", ""},
     Confidence::High,
     "§7.1 Line width",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-001",
     "crossrefs",
     "Figures and tables are referenced via \\ref{} rather than by manual numbering",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "Figures and tables are referenced via \\ref{} rather than by manual numbering (e.g. \"Figure "
     "2\").",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-002",
     "crossrefs",
     "Equation references prefer Equation~\\ref{...} (capitalised) over bare (\\ref{...}) or "
     "\\eqref{...}",
     "style_guide",
     "#miscellaneous",
     "Equation references prefer Equation~\\ref{...} (capitalised) over bare (\\ref{...}) or "
     "\\eqref{...}; both \\eqref and (\\ref) render as the parenthesised form reviewers "
     "discourage.",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Info},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-003",
     "crossrefs",
     "Cross-references to subsections use \"Section x.y\" rather than \"Subsection x.y\"",
     "style_guide",
     "#miscellaneous",
     "Cross-references to subsections use \"Section x.y\" rather than \"Subsection x.y\".",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-004",
     "crossrefs",
     "Numbered equations carry \\label{} and are referenced from the text",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "Numbered equations carry \\label{} and are referenced from the text.",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Info},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-005",
     "crossrefs",
     "Figures and tables carry \\label{} and are referenced from the text",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "Figures and tables carry \\label{} and are referenced from the text.",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-006",
     "crossrefs",
     "Figure and table floats carry a \\caption{}",
     "style_guide",
     "#what-are-the-most-important-style-guidelines-in-kvt",
     "Figure and table floats carry a \\caption{} so they are numbered and can be referenced from "
     "the text.",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Warning},
    {KVT_SUBMISSIONS_URL "#cross-references",
     "KVT-XREF-007",
     "crossrefs",
     "Cross-reference nouns are spelled out (Figure/Section/Table), not abbreviated "
     "(Fig./Sec./Tab.)",
     "style_guide",
     "#miscellaneous",
     "Cross-reference nouns are spelled out (Figure/Section/Table), not abbreviated "
     "(Fig./Sec./Tab.); the figure/section/table analogue of KVT-XREF-002's Eq. -> Equation rule.",
     {"tex_files", ""},
     Confidence::High,
     "§4.5 Cross-references",
     Severity::Info},
};

#undef KVT_FILL_IN
#undef KVT_SUBMISSIONS_URL

// Two counts per rule id, which recall() copies into RecallStat in the order they appear in the
// row. The table is sorted by id but does not cover every rule: KVT-BIBTEX-001 and KVT-PRE-001,
// for example, have no row. A row is matched to a kRules record only by its id text, so renaming a
// rule there needs the same change here.
constexpr RecallEntry kRecallById[] = {
    {"KVT-ABBR-001", 4, 0},    {"KVT-BIBTEX-002", 2, 0},     {"KVT-BIBTEX-003", 5, 0},
    {"KVT-BIBTEX-004", 13, 3}, {"KVT-BIBTEX-005", 2, 0},     {"KVT-CAP-001", 6, 0},
    {"KVT-CAP-002", 70, 20},   {"KVT-CAP-004", 2, 0},        {"KVT-CITE-002", 8, 4},
    {"KVT-CITE-003", 44, 0},   {"KVT-CITE-004", 1, 0},       {"KVT-CODE-001", 56, 1},
    {"KVT-CODE-002", 70, 2},   {"KVT-CODE-003", 203, 25},    {"KVT-HOUSE-001", 32, 28},
    {"KVT-HOUSE-002", 5, 0},   {"KVT-HOUSE-003", 10, 0},     {"KVT-MARKUP-001", 38, 6},
    {"KVT-MARKUP-002", 3, 4},  {"KVT-MARKUP-003", 168, 114}, {"KVT-MARKUP-004", 1, 0},
    {"KVT-NAME-001", 1, 0},    {"KVT-NAME-002", 21, 2},      {"KVT-OPER-001", 5, 4},
    {"KVT-OPER-002", 14, 5},   {"KVT-OPER-003", 55, 16},     {"KVT-OPER-004", 47, 31},
    {"KVT-PRE-003", 1, 0},     {"KVT-PRE-004", 1, 0},        {"KVT-PRE-005", 1, 0},
    {"KVT-PRE-006", 4, 0},     {"KVT-PRE-007", 1, 0},        {"KVT-REFS-003", 189, 90},
    {"KVT-REFS-004", 66, 8},   {"KVT-REFS-005", 2, 1},       {"KVT-REFS-006", 105, 3},
    {"KVT-REFS-007", 26, 0},   {"KVT-STRUCT-001", 4, 0},     {"KVT-STRUCT-002", 4, 0},
    {"KVT-STRUCT-003", 1, 0},  {"KVT-STRUCT-004", 1, 0},     {"KVT-STRUCT-005", 1, 1},
    {"KVT-STRUCT-006", 1, 1},  {"KVT-TYPO-001", 32, 5},      {"KVT-TYPO-003", 1, 0},
    {"KVT-TYPO-004", 20, 0},   {"KVT-WIDTH-001", 13, 6},     {"KVT-XREF-001", 1, 0},
    {"KVT-XREF-002", 42, 0},   {"KVT-XREF-004", 139, 0},     {"KVT-XREF-005", 19, 0},
    {"KVT-XREF-006", 1, 0},    {"KVT-XREF-007", 25, 0},
};

}  // namespace
// Maps each enumerator to its lowercase name, which is exactly the spelling parse_confidence
// accepts. The two functions therefore round-trip for all three levels.
std::string_view confidence_text(Confidence confidence) {
  switch (confidence) {
    case Confidence::Low:
      return "low";
    case Confidence::Medium:
      return "medium";
    case Confidence::High:
      return "high";
  }
  // Reached only by a value outside the three enumerators, such as one produced by a cast. Such a
  // value gets the highest level's name rather than an empty string.
  return "high";
}

// Exact, case-sensitive comparison against the three names. "High", " high" and "" all yield
// std::nullopt, so the caller must decide what a bad value means.
std::optional<Confidence> parse_confidence(std::string_view text) {
  if (text == "low") return Confidence::Low;
  if (text == "medium") return Confidence::Medium;
  if (text == "high") return Confidence::High;
  return std::nullopt;
}

// Returns the non-empty format slots in slot order. {"tex_files", ""} gives one element, and
// KVT-PROJECT-002's {"tex_files", "bib_files"} gives two. The returned views point at text the
// record holds or refers to, so they stay good at least as long as the record, which for kRules
// records is the whole run.
std::vector<std::string_view> RuleMeta::format_list() const {
  std::vector<std::string_view> out;
  for (std::string_view f : formats) {
    // An empty slot is only filler for a rule that reads one input kind. Skipping it keeps "" out
    // of the list that callers iterate.
    if (!f.empty()) out.push_back(f);
  }
  return out;
}

// A view over the static table in declaration order, which is id order. It neither allocates nor
// copies, and the span stays valid for the life of the program.
std::span<const RuleMeta> catalogue() {
  return kRules;
}

// Finds the record whose id equals `id` exactly, or returns nullptr. The index is built on the
// first call only. C++ runs a function-local static's initializer once, even when several threads
// make that first call together.
const RuleMeta* lookup(std::string_view id) {
  // The map is allocated with new and never deleted, so it is never destroyed. Because of that,
  // lookup still works from code that runs during static destruction. Its keys and values point
  // into kRules, which lives as long as the program.
  static const auto* const kRulesById = [] {
    auto* map = new std::unordered_map<std::string_view, const RuleMeta*>();
    // emplace leaves an existing key untouched, so if two records shared an id, the earlier one in
    // kRules would be the one found. Every id in the table is distinct.
    for (const RuleMeta& rule : kRules)
      map->emplace(rule.id, &rule);
    return map;
  }();
  // A hash lookup on the exact text, so an id in other letter case, such as "kvt-pre-001", is not
  // found.
  const auto it = kRulesById->find(id);
  // nullptr is the only signal for an unknown id. A non-null result points into kRules; callers
  // must never free it.
  return it == kRulesById->end() ? nullptr : it->second;
}

// The raw rows in id order, for callers that list every measured rule. A rule without a row is
// simply absent here, not listed with zeros.
std::span<const RecallEntry> recall_by_id() {
  return kRecallById;
}

// Counts for one rule id. recall("KVT-CAP-002") gives RecallStat{70, 20}. An id with no row, such
// as "KVT-BIBTEX-001", and a string that names no rule both give a value-initialised RecallStat{},
// so the two cases cannot be told apart from the result.
RecallStat recall(std::string_view id) {
  // Built on the first call and never freed, in the same way as lookup's index. The keys view the
  // ids stored in kRecallById, which is static.
  static const auto* const kRecallMap = [] {
    auto* map = new std::unordered_map<std::string_view, RecallStat>();
    // emplace keeps the first row for an id, and every id in kRecallById appears once.
    for (const RecallEntry& e : kRecallById)
      map->emplace(e.rule_id, RecallStat{e.tp, e.fn});
    return map;
  }();
  const auto it = kRecallMap->find(id);
  // The stat is returned by value, so callers get their own copy and never hold a reference into
  // the map.
  return it == kRecallMap->end() ? RecallStat{} : it->second;
}

// A fixed record compiled in next to kRecallById. None of its numbers is computed from that table
// at run time, so they only stay consistent when both are edited together.
RecallRun recall_run() {
  return RecallRun{"2026-09-09T19:13:46Z", "70951d5371df0734", 10, 17, 1587, 380};
}

// Every field is a literal except recall, which comes from recall_run(). This keeps the rule-set
// summary and any direct recall_run() caller reporting the same values. No literal here is derived
// from kRules, so editing the rule table leaves them unchanged until they are edited too.
RuleSetInfo rule_set() {
  RuleSetInfo info;
  info.version = "2026-09-07";
  info.fingerprint = "sha256:e9715b94cfb8d199fcce76c4fb17862a35ebcae4ada77c41cd3db08267aceab5";
  info.guide = "kvt.cls 3.3";
  info.guide_date = "2021-05-23";
  // Set from the same function that recall_run() callers use, so the two can never disagree.
  info.recall = recall_run();
  return info;
}

namespace {

// Category keys paired with display titles. An entry's position is what category_index returns and
// the order categories() lists, so reordering the array changes both. For example, "preamble" is 0
// and "bibtex" is 5. There are sixteen entries, one for each distinct category key used in kRules.
constexpr CategoryInfo kCategories[] = {
    {"preamble", "Preamble"},       {"structure", "Structure"},
    {"markup", "Markup"},           {"citations", "Citations"},
    {"references", "References"},   {"bibtex", "BibTeX"},
    {"naming", "Naming"},           {"capitalization", "Capitalization"},
    {"typography", "Typography"},   {"abbreviations", "Abbreviations"},
    {"code_style", "Code style"},   {"code_width", "Code width"},
    {"operators", "Operators"},     {"crossrefs", "Cross-references"},
    {"house_style", "House style"}, {"project", "Project"},
};

}  // namespace

// Linear scan over the sixteen entries, comparing key text exactly. For example, "references"
// gives 4 and "project" gives 15.
std::size_t category_index(std::string_view key) {
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    if (kCategories[i].key == key) return i;
  }
  // An unknown key gets the largest size_t instead of an error. It therefore sorts after every
  // known category, but it must be checked before being used as an index into categories().
  return std::numeric_limits<std::size_t>::max();
}

// Same order as the array, so element i here is the category for which category_index returns i.
std::span<const CategoryInfo> categories() {
  return kCategories;
}

// Display title for a category key; for example, "code_width" gives "Code width". Unlike
// category_index, an unknown key throws InternalError instead of returning a sentinel. Every
// category key in kRules has an entry, so a key taken from a catalogue record never reaches the
// throw.
std::string_view category_title(std::string_view key) {
  for (const CategoryInfo& category : kCategories) {
    if (category.key == key) return category.title;
  }
  // The message quotes the key as it was given, so an empty key shows up as a pair of quotes with
  // nothing between them.
  throw InternalError("unknown category id \"" + std::string(key) +
                      "\" (not in journals/kvt/__init__.py's _TITLE_MAP)");
}

}  // namespace kvt
