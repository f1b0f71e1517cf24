/*
 * Checks the seven cross-reference rules and the label helpers they share. Most tests lint a short
 * text through the harness and compare either the finding positions, written as line:column by
 * where, or the suggestion and fix texts. Columns count characters, so a two-byte letter takes one
 * column. One test walks every environment of parsed texts and requires the position-based body
 * queries to agree with a walk of the environment's children. The last test feeds very large texts
 * that the rules only have to finish.
 */
#include "rules/cross_references/checks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rule_harness.hpp"
#include "rules/cross_references/labels.hpp"

namespace kvt {
namespace {

// Renders findings as 'line:column' strings, so each case lists where its findings are expected.
const auto& where = testing::line_columns;
using testing::repeat;

// Forwards to the harness; the template accepts any rule function type.
template <typename Rule>
std::vector<Violation> lint(Rule rule, std::string_view text) {
  return testing::lint_text(rule, text);
}

// A hand-written number after a float noun is reported at the noun; 'Fig.' in 'Tables 3a and Fig.
// 4' starts at column 15. It passes when 'in' or 'of the cited' ties it to a citation. It also
// passes inside an author-year parenthesis, in a footnote with a citation, in citation options,
// and in math, \code and section titles. 'and \citet', or a comma after the authors' names, breaks
// the tie. In 'Zürich, Figure 2' the noun is at column 9, where counting bytes would give 10.
TEST(Xref001, ManualNumbersAndTheirExceptions) {
  struct Case {
    const char* tex;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"as shown in Figure 2", {"1:13"}},
      {"Tables 3a and Fig. 4", {"1:1", "1:15"}},
      {"see Figure 2 in \\citet{x}", {}},
      {"see Figure 2 in (\\citet{x})", {}},
      {"see Figure 2 and \\citet{x}", {"1:5"}},
      {"see Table 14.1 in \\cite{x}", {}},
      {"see Table 14.1 and \\cite{x}", {"1:5"}},
      {"(Smith 2010, Figure 3)", {}},
      {"(Smith and Jones 2010, Figure 3)", {}},
      {"(Smith and Jones, 2010, Figure 3)", {"1:25"}},
      {"Figure 1 of the cited paper", {}},
      {"Figure 1 of the paper", {"1:1"}},
      {"x\\footnote{Table 4 of \\citet{y}.}", {}},
      {"x\\footnote{Table 4 of Smith.}", {"1:12"}},
      {"\\citep[Figure 5]{x}", {}},
      {"$Figure 2$ and \\code{Figure 2} and \\section{Figure 2}", {}},
      {"Zürich, Figure 2", {"1:9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(where(lint(check_xref_001, c.tex)), c.expected) << c.tex;
}

// The suggestion keeps the noun as written, abbreviation and period included, and no fix is
// offered.
TEST(Xref001, SuggestionNamesTheNounAsWritten) {
  const auto found = lint(check_xref_001, "In Tab. 3 and Figure 2:");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].suggestion, "Replace 'Tab. 3' with 'Tab.~\\ref{<label>}'.");
  EXPECT_EQ(found[1].suggestion, "Replace 'Figure 2' with 'Figure~\\ref{<label>}'.");
  EXPECT_FALSE(found[0].fix);
}

// Eq., Eqs. and Eqn. before an equation reference each get the spelled-out noun and a fix. The fix
// spans from the noun through the closing brace: 'Eq.~\ref{eq:a}' starts after 'By ' at 3 and is
// 14 characters long, so it ends at 17.
TEST(Xref002, AbbreviatedNounsGetTheirNounAndAFix) {
  const auto found = lint(check_xref_002, "By Eq.~\\ref{eq:a}, Eqs.\\ref{eq:b}, Eqn. \\ref{eq:c}.");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].suggestion,
            "Replace 'Eq.' before \\ref{eq:a} with 'Equation~' (capitalised, non-breaking "
            "space).");
  ASSERT_TRUE(found[0].fix);
  EXPECT_EQ(found[0].fix->replacement, "Equation~\\ref{eq:a}");
  EXPECT_EQ(found[0].fix->description, "replace 'Eq.' with 'Equation~'");
  EXPECT_EQ(found[0].fix->start, 3u);
  EXPECT_EQ(found[0].fix->end, 17u);
  EXPECT_EQ(found[1].fix->replacement, "Equations~\\ref{eq:b}");
  EXPECT_EQ(found[1].fix->description, "replace 'Eqs.' with 'Equations~'");
  EXPECT_EQ(found[2].fix->replacement, "Equation~\\ref{eq:c}");
  EXPECT_EQ(found[2].fix->description, "replace 'Eqn.' with 'Equation~'");
  // References whose key has another prefix, such as sec:, pass even with blanks around the key.
  EXPECT_EQ(where(lint(check_xref_002, "Eq.~\\ref{sec:a} and Eq.~\\ref{ Fig : b}")),
            std::vector<std::string>{});
  // Without a period, 'Eqns' is still reported. The position is that of \ref, not of the noun:
  // after 'Eqns \ref{eq:a} and ', the second \ref starts at column 26.
  EXPECT_EQ(where(lint(check_xref_002, "Eqns \\ref{eq:a} and Eqs.~\\ref{eq:b}")),
            (std::vector<std::string>{"1:6", "1:26"}));
}

// A parenthesised equation reference is reported with the blanks inside its parentheses, so the
// fix covers '( \ref{eq:a} )' from 4 to 18. An empty \ref{} gets only the generic suggestion, and
// \eqref gets the same rewrite with its own note.
TEST(Xref002, ParenthesisedReferencesAndEqref) {
  const auto found = lint(check_xref_002, "See ( \\ref{eq:a} ) and (\\ref{}) and \\eqref{eq:b}.");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].suggestion,
            "Replace '(\\ref{eq:a})' with 'Equation~\\ref{eq:a}' (capitalised, non-breaking "
            "space).");
  EXPECT_EQ(found[0].fix->replacement, "Equation~\\ref{eq:a}");
  EXPECT_EQ(found[0].fix->description, "replace (\\ref{}) with Equation~\\ref{}");
  EXPECT_EQ(found[0].fix->start, 4u);
  EXPECT_EQ(found[0].fix->end, 18u);
  EXPECT_EQ(found[1].suggestion,
            "Replace '(\\ref{...})' or '\\eqref{...}' with 'Equation~\\ref{...}' (capitalised, "
            "non-breaking space).");
  EXPECT_EQ(found[2].suggestion,
            "Replace '\\eqref{eq:b}' with 'Equation~\\ref{eq:b}' (capitalised, non-breaking "
            "space; \\eqref renders as parenthesised which reviewers discourage).");
  EXPECT_EQ(found[2].fix->replacement, "Equation~\\ref{eq:b}");
  EXPECT_EQ(found[2].fix->description, "replace \\eqref{} with Equation~\\ref{}");
  EXPECT_EQ(found[2].fix->start, 36u);
  EXPECT_EQ(found[2].fix->end, 48u);
  // An empty \eqref key and non-equation prefixes give nothing.
  EXPECT_TRUE(lint(check_xref_002, "\\eqref{} (\\ref{fig:a}) \\eqref{tab:x}").empty());
}

// A number after 'Subsection' or 'Subsections', with a blank or a tie, is reported. A non-number,
// lower case, or \code text is not. The é before the noun counts as one column, which puts the
// finding at 3, and a blank before the tie does not hide it.
TEST(Xref003, SubsectionAcrossTheTie) {
  EXPECT_EQ(where(lint(check_xref_003,
                       "Subsection 3.2, Subsections~4, Subsection~x, subsection 3.2, "
                       "\\code{Subsection 1}")),
            (std::vector<std::string>{"1:1", "1:17"}));
  const auto found = lint(check_xref_003, "é Subsections ~4");
  ASSERT_EQ(where(found), std::vector<std::string>{"1:3"});
  EXPECT_EQ(found[0].suggestion,
            "Use 'Section N.N' (or 'Section~\\ref{<label>}'), not 'Subsection N.N'.");
}

// For single-row environments, all unreferenced labels are joined into one finding. An unlabelled
// equation is quoted in the suggestion, and an empty one is named without a quote.
TEST(Xref004, SuggestionsOfSingleAndMultiRowEnvironments) {
  const auto single = lint(check_xref_004,
                           "\\begin{equation}x = 1 \\label{eq:a}\\label{eq:b}\\end{equation}\n"
                           "\\begin{equation}y = 2\\end{equation}\n"
                           "\\begin{multline}\\end{multline}\n");
  ASSERT_EQ(where(single), (std::vector<std::string>{"1:1", "2:1", "3:1"}));
  EXPECT_EQ(single[0].suggestion,
            "Equation label(s) 'eq:a, eq:b' are never referenced from the text. Either cite the "
            "equation via \\ref{} / \\eqref{} or suppress the number with \\nonumber.");
  EXPECT_EQ(single[1].suggestion,
            "Add \\label{eq:<name>} inside the equation 'y = 2' so it can be referenced from the "
            "text.");
  EXPECT_EQ(single[2].suggestion,
            "Add \\label{eq:<name>} inside the equation so it can be referenced from the text.");

  const auto rows = lint(check_xref_004,
                         "\\begin{align}\n"
                         "a &= b \\label{eq:r} \\\\\n"
                         "c &= d \\\\\n"
                         "e &= f \\label{eq:u}\n"
                         "\\end{align}\n"
                         "\\begin{align}\n"
                         "a &= b \\nonumber \\label{eq:late} \\\\ c &= d\n"
                         "\\end{align}\n"
                         "\\ref{eq:r}");
  ASSERT_EQ(where(rows), (std::vector<std::string>{"1:1", "4:8", "6:1"}));
  EXPECT_EQ(rows[0].suggestion,
            "A numbered equation row of 'eq:r' carries no \\label{} and can never be "
            "referenced. Add \\label{eq:<name>} to the row or suppress its number with "
            "\\nonumber.");
  EXPECT_EQ(rows[1].suggestion,
            "Equation label 'eq:u' is never referenced from the text. Either cite the equation "
            "via \\ref{} / \\eqref{} or suppress the number with \\nonumber.");
  // The label of the unnumbered row belongs to the numbered row after it.
  EXPECT_EQ(rows[2].suggestion,
            "Equation label(s) 'eq:late' are never referenced from the text. Either cite the "
            "equation via \\ref{} / \\eqref{} or suppress the number with \\nonumber.");
}

TEST(Xref004, OneFindingPerLineAndSkippedEnvironments) {
  // Two unreferenced labels on one line: one finding.
  EXPECT_EQ(where(lint(check_xref_004,
                       "\\begin{gather} a \\label{eq:r} \\\\ b \\label{eq:u1} \\\\ c "
                       "\\label{eq:u2} \\end{gather} \\ref{eq:r}")),
            (std::vector<std::string>{"1:36"}));
  // Rows numbered by \tag or \tag*, starred environments, rows carrying \nonumber or \notag, and
  // equations inside subequations give no finding.
  EXPECT_TRUE(lint(check_xref_004,
                   "\\begin{equation} x \\tag{1} \\end{equation}"
                   "\\begin{align} a \\tag*{2} \\\\ b \\end{align}"
                   "\\begin{equation*} x \\end{equation*}"
                   "\\begin{align} a \\nonumber \\\\ b \\notag \\end{align}"
                   "\\begin{subequations}\\begin{equation} y \\end{equation}\\end{subequations}")
                  .empty());
  // A \ref with several keys and blanks inside the key.
  EXPECT_TRUE(lint(check_xref_004,
                   "\\begin{equation} x \\label{eq: main  one} \\end{equation}"
                   "\\begin{equation} y \\label{eq:b} \\end{equation}"
                   "\\cref{eq:b , eq:  main one}")
                  .empty());
}

// The captioned figure without a label is asked for one, but the empty figure at the end is not.
// Unreferenced labels are joined per float, and a listing's label comes from label= in its options
// even when a braced comma sits in the caption. The lst: key with blanks matches the \ref after
// normalising. Options written after a blank, with a ']' inside braces, still parse and lack a
// label, so that listing is reported at 6:1. The uncaptioned lst:z listing and the never-closed
// caption give nothing.
TEST(Xref005, FloatsAndListingOptions) {
  const auto found =
      lint(check_xref_005,
           "\\begin{figure}\\caption{A.}\\end{figure}\n"
           "\\begin{table}\\caption{B.}\\label{tab:b}\\label{tab:c}\\end{table}\n"
           "\\begin{lstlisting}[label=lst:x,caption={A, B}]\nx\n\\end{lstlisting}\n"
           "\\begin{lstlisting} [caption={a]b}]\nx\n\\end{lstlisting}\n"
           "\\begin{lstlisting}[caption={A}, label={lst:  y}]\nx\n\\end{lstlisting}\n"
           "\\begin{lstlisting}[label=lst:z]\nx\n\\end{lstlisting}\n"
           "\\begin{lstlisting}[caption={never closed\nx\n\\end{lstlisting}\n"
           "\\begin{figure}\\end{figure}\n"
           "\\ref{lst: y}");
  ASSERT_EQ(where(found), (std::vector<std::string>{"1:1", "2:1", "3:1", "6:1"}));
  EXPECT_EQ(found[0].suggestion,
            "Add \\label{fig:<name>} / \\label{tab:<name>} to the float so it can be referenced "
            "from the text.");
  EXPECT_EQ(found[1].suggestion,
            "Float label(s) 'tab:b, tab:c' are never referenced from the text. Add a "
            "Figure~\\ref{} / Table~\\ref{} callout in the prose.");
  EXPECT_EQ(found[2].suggestion,
            "Float label(s) 'lst:x' are never referenced from the text. Add a Listing~\\ref{} "
            "callout in the prose.");
  EXPECT_EQ(found[3].suggestion,
            "Add label=lst:<name> to the lstlisting options so it can be referenced from the "
            "text.");
}

// Starred and plain floats without a caption are reported with their kind named. A \captionof
// inside a nested environment counts as a caption, and a float holding a minipage is not reported.
TEST(Xref006, UncaptionedFloats) {
  const auto found = lint(check_xref_006,
                          "\\begin{table*}x\\end{table*}\n\\begin{figure}x\\end{figure}\n"
                          "\\begin{figure}\\begin{center}\\captionof{figure}{A.}\\end{center}"
                          "\\end{figure}\n"
                          "\\begin{figure}\\begin{minipage}{1cm}x\\end{minipage}\\end{figure}\n");
  ASSERT_EQ(where(found), (std::vector<std::string>{"1:1", "2:1"}));
  EXPECT_EQ(found[0].suggestion,
            "Add a \\caption{...} to the table so it is numbered and can be referenced from the "
            "text.");
  EXPECT_EQ(found[1].suggestion,
            "Add a \\caption{...} to the figure so it is numbered and can be referenced from the "
            "text.");
}

// Abbreviations match in any ASCII case, with or without a blank before \ref. The fix runs from
// the noun through the closing brace, 0 to 17 for 'FIGS.~\ref{fig:a}'.
TEST(Xref007, AbbreviatedNounsAreSpelledOut) {
  const auto found = lint(check_xref_007, "FIGS.~\\ref{fig:a}, sec. \\ref{sec:b}, Tab.\\ref{t}");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].suggestion,
            "Spell out the cross-reference noun: 'Figures~\\ref{...}', not 'FIGS.~\\ref{...}'.");
  EXPECT_EQ(found[0].fix->replacement, "Figures~\\ref{fig:a}");
  EXPECT_EQ(found[0].fix->description, "replace 'FIGS.' with 'Figures~'");
  EXPECT_EQ(found[0].fix->start, 0u);
  EXPECT_EQ(found[0].fix->end, 17u);
  EXPECT_EQ(found[1].fix->replacement, "Section~\\ref{sec:b}");
  EXPECT_EQ(found[2].fix->replacement, "Table~\\ref{t}");
  // Without the period, or with a case variant outside ASCII, there is nothing to spell out.
  EXPECT_TRUE(lint(check_xref_007, "Fig \\ref{a} and Fig\xC5\xBF.~\\ref{b}").empty());
}

// norm_label_key trims the key, collapses each run of blanks, tabs and newlines to one space, and
// treats a no-break space as blank. label_arg_text returns the raw argument. The non-equation
// prefix test ignores blanks around the colon and fails on an empty key. referenced_labels
// collects the normalised keys and drops the empty one.
TEST(Labels, SharedFunctions) {
  EXPECT_EQ(norm_label_key("  eq:\t a \n b "), "eq: a b");
  EXPECT_EQ(norm_label_key(" \xC2\xA0 "), "");
  const auto parsed =
      testing::Submission(std::vector<SourceFile>{{"a.tex", "\\ref{ Sec : x}\\ref{eq:y}\\ref{}"}});
  const auto& nodes = parsed.facts().documents()[0].tex().nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(label_arg_text(nodes[0]), " Sec : x");
  EXPECT_TRUE(label_has_non_equation_prefix(nodes[0]));
  EXPECT_FALSE(label_has_non_equation_prefix(nodes[1]));
  EXPECT_FALSE(label_has_non_equation_prefix(nodes[2]));
  const auto keys = referenced_labels(parsed.facts());
  EXPECT_EQ(keys, (std::unordered_set<std::string>{"Sec : x", "eq:y"}));
}

// The float rules answer from the facts' lists by position what a walk of
// the environment's body would: the same for every environment, nested,
// unclosed, with labels and captions in arguments and verbatim.
TEST(Labels, BodyQuestionsAgreeWithTheWalk) {
  const std::string_view texts[] = {
      "\\begin{figure}\\caption{A}\\label{fig:a}\\label{ x  y }\\end{figure}",
      "\\begin{figure}[\\label{opt}]\\begin{minipage}{\\label{arg}}\\caption{m}"
      "\\label{in}\\end{minipage}\\label{out}\\end{figure}\\label{after}",
      // Unclosed floats swallow the rest, nested in one another.
      "\\begin{figure}\\label{a}\\begin{table}\\begin{figure*}\\captionof{x}{y}"
      "\\label{b}\\begin{subfigure}\\label{c}",
      "\\begin{table}\\begin{verbatim}\\caption{v}\\label{v}\\end{verbatim}\\end{table}"
      "\\begin{table}{\\label{g}}\\end{table}\\begin{table}\\end{table}",
  };
  // Each environment site is checked. The texts put labels in options, in arguments, in nested and
  // verbatim environments and after the float, so each body query must draw the same boundary as
  // the walk.
  for (const std::string_view text : texts) {
    const testing::Submission parsed(std::vector<SourceFile>{{"a.tex", std::string(text)}});
    const DocumentFacts& facts = *parsed.facts().documents()[0].facts;
    std::size_t environments = 0;
    for (const Site& site : facts.sites()) {
      if (!site.node()->is_environment()) continue;
      ++environments;
      const Node& env = *site.node();
      EXPECT_EQ(body_label_keys(facts, env), label_keys(env.children)) << text;
      EXPECT_EQ(body_has_caption(facts, env), has_caption(env.children)) << text;
      EXPECT_EQ(body_has_sub_float(facts, env), contains_sub_float(env.children)) << text;
    }
    // Requires that environments were found, otherwise the loop would check nothing.
    EXPECT_GT(environments, 0u) << text;
  }
}

// Many labels, captions and references, and one very long line: every rule
// runs through them to the end. The hostile benchmark times the same texts.
TEST(CrossReferences, HostileInputs) {
  // A hundred thousand floats, a hundred thousand equations and fifty thousand reference lines.
  // The results are not checked; every rule only has to finish.
  const std::string labels =
      repeat("\\begin{figure}\\caption{A}\\label{fig:a}\\end{figure}\n", 100000) +
      repeat("\\begin{equation}x\\label{eq:x}\\end{equation}\n", 100000) +
      repeat("Eq.~\\ref{eq:x} (\\ref{eq:x}) Fig.~\\ref{fig:a} \\eqref{eq:y}\n", 50000);
  const testing::Submission many(std::vector<SourceFile>{{"paper.tex", labels}});
  for (const TexRuleFn rule :
       {check_xref_001, check_xref_002, check_xref_003, check_xref_006, check_xref_007})
    (void)many.run(rule);
  (void)many.run(check_xref_004);
  (void)many.run(check_xref_005);

  // One line of about eleven million characters of nouns and numbers, then a million blanks
  // between an equation reference and a parenthesised one.
  const std::string line = repeat("Figure 1 in Subsection 2 of Eq. Subsections ", 250000) +
                           "Eq.~\\ref{eq:a}" + repeat(" ", 1000000) + "(\\ref{eq:b})";
  const testing::Submission long_line(std::vector<SourceFile>{{"paper.tex", line}});
  for (const TexRuleFn rule : {check_xref_001, check_xref_002, check_xref_003, check_xref_007})
    (void)long_line.run(rule);
  // A hundred thousand rows, each of which pushes its label to the row after it.
  const std::string rows =
      "\\begin{align}" + repeat("a \\nonumber \\label{eq:p} \\\\ ", 100000) + "\\end{align}";
  (void)testing::lint_text(check_xref_004, rows);
  // A listing caption with two million commas inside its braces.
  const std::string listing =
      "\\begin{lstlisting}[caption={" + repeat("a,", 2000000) + "}]\n\\end{lstlisting}";
  (void)testing::lint_text(check_xref_005, listing);
  // Unclosed floats inside one another: each one's body runs to the end.
  const std::string unclosed = repeat("\\begin{figure}\\label{f}\\caption{c}x ", 20000);
  const testing::Submission nested(std::vector<SourceFile>{{"paper.tex", unclosed}});
  (void)nested.run(check_xref_005);
  (void)nested.run(check_xref_006);
}

}  // namespace
}  // namespace kvt
