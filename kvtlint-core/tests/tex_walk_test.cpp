/*
 * Tests the depth-first walk over parsed TeX nodes and the context predicates and text extractors
 * built on it. walk calls a visitor with each node and the stack of enclosing nodes, outermost
 * first. A macro's argument slots are visited before its following siblings. A group that directly
 * follows a macro in the same slot list puts that macro on the ancestor stack of the group's
 * contents, though not of the group itself. The prose, math and verbatim predicates read only that
 * stack. Name classes are stored on each Macro and Environment at parse time.
 */
#include "intake/tex/walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/tex/extract.hpp"
#include "intake/tex/parser.hpp"
#include "intake/tex/prose.hpp"

namespace kvt {
namespace {

// Renders a node as its kind name, adding the name for macros and environments or the quoted text
// for Chars, so traces compare as plain strings; a \emph macro reads "Macro emph".
std::string describe(const Node& node) {
  std::string out(node_kind_name(node.kind));
  if (node.is_macro() || node.is_environment()) out.append(" ").append(node.name());
  if (node.is_chars()) out.append(" \"").append(node.text()).append("\"");
  return out;
}

// Joins the described ancestors in stack order, outermost first, e.g. "[Macro emph, Group]"; an
// empty stack gives "[]".
std::string describe(const Ancestors& ancestors) {
  std::string out = "[";
  for (std::size_t i = 0; i < ancestors.size(); ++i)
    out += (i ? ", " : "") + describe(*ancestors[i]);
  return out + "]";
}

// Every visited node as "node <- [ancestors]", in walk order.
std::vector<std::string> trace(const ParsedTex& parsed) {
  std::vector<std::string> out;
  // out is captured by reference, so lines are appended in the exact order walk reaches nodes.
  walk(parsed.nodes, [&](const Node& node, const Ancestors& ancestors) {
    out.push_back(describe(node) + " <- " + describe(ancestors));
  });
  return out;
}

// Ancestors of the first Chars node with the given text.
struct Found {
  bool found = false;
  bool prose = false;
  bool math = false;
  bool verbatim = false;
  std::string ancestors;
};

Found find_chars(const ParsedTex& parsed, const std::string& text) {
  Found result;
  walk(parsed.nodes, [&](const Node& node, const Ancestors& ancestors) {
    // Once a match is recorded, later visits return at once, so only the first Chars node whose
    // whole text equals the argument is described; a node that merely contains it does not match,
    // and with no match every field keeps its default.
    if (result.found || !node.is_chars() || node.text() != text) return;
    result.found = true;
    result.prose = is_in_prose_context(ancestors);
    result.math = is_inside_math(ancestors);
    result.verbatim = is_inside_verbatim(ancestors);
    result.ancestors = describe(ancestors);
  });
  return result;
}

TEST(Walk, EmphArgument) {
  const ParsedTex parsed = parse_tex_source("\\emph{a}");
  EXPECT_EQ(trace(parsed), (std::vector<std::string>{
                               "Macro emph <- []",
                               "Group <- [Macro emph]",
                               "Chars \"a\" <- [Macro emph, Group]",
                           }));
}

TEST(Walk, GroupAfterUnknownMacroIsItsArgument) {
  // \foo takes no arguments, so {a} is a sibling at the top level and the group itself shows an
  // empty stack, but the macro before it is still pushed for the group's contents.
  const ParsedTex parsed = parse_tex_source("\\foo{a}");
  EXPECT_EQ(trace(parsed), (std::vector<std::string>{
                               "Macro foo <- []",
                               "Group <- []",
                               "Chars \"a\" <- [Macro foo, Group]",
                           }));
}

TEST(Walk, GroupAtSlotZeroHasOnlyItself) {
  const ParsedTex parsed = parse_tex_source("\\emph{{b}}");
  // Inside \emph's argument the inner group sits at slot 0, so nothing before it can be a macro
  // and only the group itself is added.
  EXPECT_EQ(find_chars(parsed, "b").ancestors, "[Macro emph, Group, Group]");
  // Inside a macro argument list, slot 0 has no macro before it.
  const ParsedTex top = parse_tex_source("{b}");
  EXPECT_EQ(find_chars(top, "b").ancestors, "[Group]");
  // The rule looks only at the directly preceding slot.
  const ParsedTex spaced = parse_tex_source("\\foo {b}");
  EXPECT_EQ(find_chars(spaced, "b").ancestors, "[Macro foo, Group]");  // space skipped after name
  const ParsedTex separated = parse_tex_source("\\foo\\\\{b}");
  EXPECT_EQ(find_chars(separated, "b").ancestors, "[Macro \\, Group]");
  const ParsedTex text_between = parse_tex_source("\\foo x{b}");
  // The text x sits between \foo and the group, so the slot before the group is not a macro and
  // nothing is pushed.
  EXPECT_EQ(find_chars(text_between, "b").ancestors, "[Group]");
}

TEST(Walk, ArgumentsBeforeFollowingSiblings) {
  const ParsedTex parsed = parse_tex_source("\\section[S]{L} x $m$");
  // The optional [S] and the mandatory {L} are both argument groups of \section, so both are
  // walked before the text and the math that follow; the math's content has Math as its only
  // ancestor.
  EXPECT_EQ(trace(parsed), (std::vector<std::string>{
                               "Macro section <- []",
                               "Group <- [Macro section]",
                               "Chars \"S\" <- [Macro section, Group]",
                               "Group <- [Macro section]",
                               "Chars \"L\" <- [Macro section, Group]",
                               "Chars \" x \" <- []",
                               "Math <- []",
                               "Chars \"m\" <- [Math]",
                           }));
}

TEST(Walk, VerbatimBodyIsNeverVisited) {
  const ParsedTex parsed = parse_tex_source("\\begin{verbatim}secret\\end{verbatim}");
  // Only the environment node is handed to the visitor; no Chars node is visited for the body.
  EXPECT_EQ(trace(parsed), (std::vector<std::string>{"Environment verbatim <- []"}));
}

TEST(Walk, EnvironmentArgumentsAreNotVisited) {
  const ParsedTex parsed = parse_tex_source("\\begin{tabular}{ll}x\\end{tabular}");
  // The {ll} column spec is an environment argument and is not visited; only the body text is,
  // with the environment as its sole ancestor.
  EXPECT_EQ(trace(parsed), (std::vector<std::string>{
                               "Environment tabular <- []",
                               "Chars \"x\" <- [Environment tabular]",
                           }));
}

TEST(Walk, SinputBodyIsVisitedAndInsideVerbatim) {
  const ParsedTex parsed = parse_tex_source("\\begin{Sinput}\nx <- 1\n\\end{Sinput}");
  // Unlike verbatim, the Sinput body is parsed into a visited Chars node that keeps the line feeds
  // around it. is_inside_verbatim reports it and is_in_prose_context rejects it.
  const Found found = find_chars(parsed, "\nx <- 1\n");
  ASSERT_TRUE(found.found);
  EXPECT_TRUE(found.verbatim);
  EXPECT_FALSE(found.prose);
}

TEST(Walk, VisitSeqHasNoMacroBeforeGroupRule) {
  const ParsedTex parsed = parse_tex_source("\\foo{a}\\emph{b}");
  std::vector<std::string> seen;
  // iter_with_parent_visit threads the state argument through every call and passes the slot list
  // holding the node along with the node's index in it. It applies no group-after-macro rule, so
  // {a} is simply the second top-level slot.
  iter_with_parent_visit(
      parsed.nodes, seen,
      [](std::vector<std::string>& out, SlotView slots, std::size_t index, const Node& node) {
        out.push_back(describe(node) + "@" + std::to_string(index) + "/" +
                      std::to_string(slots.size()));
      });
  // The top level holds three slots (\foo, {a}, \emph). The group's contents and \emph's single
  // argument form one-slot lists, so their indices restart at 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"Macro foo@0/3", "Group@1/3", "Chars \"a\"@0/1",
                                            "Macro emph@2/3", "Group@0/1", "Chars \"b\"@0/1"}));
}

TEST(Walk, EmptySlotsAreSkippedButKeepIndices) {
  const ParsedTex parsed = parse_tex_source("\\section{T}");
  std::vector<std::size_t> indices;
  Ancestors ancestors;
  // \section's argument list has three slots, and the first two are null because the source gives
  // only the braced title. walk_with_context skips the null slots yet reports the group's real
  // index of 2.
  walk_with_context(SlotView(parsed.nodes), ancestors,
                    [&](const Node& node, const Ancestors&, SlotView slots, std::size_t index) {
                      if (node.is_group()) {
                        indices.push_back(index);
                        EXPECT_EQ(slots.size(), 3u);
                        EXPECT_EQ(slots[0], nullptr);
                        EXPECT_EQ(slots[1], nullptr);
                      }
                    });
  EXPECT_EQ(indices, std::vector<std::size_t>({2}));
  // The stack passed in is empty again after the walk, so every push was matched by a pop for this
  // input.
  EXPECT_TRUE(ancestors.empty());
}

TEST(ChildrenSlots, ByKind) {
  const ParsedTex parsed = parse_tex_source("\\emph{a}{b}$c$\\begin{x}d\\end{x}%e\n~f");
  const auto& n = parsed.nodes;
  // \emph takes one argument, so {b} stays a separate group; the comment (with its line feed), the
  // ~ special and f make up the rest of the seven nodes.
  ASSERT_EQ(n.size(), 7u);
  // Each size counts slots: \emph's one argument, the b in {b}, the c in $c$ and the d in the
  // body. The environment name x is not a slot.
  EXPECT_EQ(children_slots(n[0]).size(), 1u);  // macro args
  EXPECT_EQ(children_slots(n[1]).size(), 1u);  // group children
  EXPECT_EQ(children_slots(n[2]).size(), 1u);  // math children
  EXPECT_EQ(children_slots(n[3]).size(), 1u);  // environment body
  EXPECT_TRUE(children_slots(n[4]).empty());   // comment
  EXPECT_TRUE(children_slots(n[5]).empty());   // specials
  EXPECT_TRUE(children_slots(n[6]).empty());   // chars
}

TEST(Prose, Citations) {
  const ParsedTex parsed = parse_tex_source("\\citep[see][p. 3]{key}");
  // \citep's two bracket groups are notes and read as prose, while its brace group holds the key
  // and does not.
  EXPECT_TRUE(find_chars(parsed, "see").prose);
  EXPECT_TRUE(find_chars(parsed, "p. 3").prose);
  EXPECT_FALSE(find_chars(parsed, "key").prose);
  // An unknown citation macro with its key group after it.
  const ParsedTex nocite = parse_tex_source("\\nocite{k}");
  EXPECT_FALSE(find_chars(nocite, "k").prose);
  // Text directly in a cite macro's star slot has no group: prose by this predicate.
  const ParsedTex star = parse_tex_source("\\citet*{k}");
  // Even with the star, the key k sits in the brace group, so it is rejected like any other cite
  // key.
  EXPECT_FALSE(find_chars(star, "k").prose);
}

TEST(Prose, ExcludedContexts) {
  // Arguments of sectioning, title and code-markup macros are all rejected as prose, as are inline
  // and display math.
  EXPECT_FALSE(find_chars(parse_tex_source("\\section{Intro}"), "Intro").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\section*{Intro}"), "Intro").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\title{T}"), "T").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\Plaintitle{T}"), "T").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\pkg{stats}"), "stats").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\code{x}"), "x").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("$x$"), "x").prose);
  EXPECT_FALSE(find_chars(parse_tex_source("\\[x\\]"), "x").prose);
  // equation is a math environment, so its body is math and not prose; alignat is absent from the
  // math names, so its body counts as prose.
  const Found equation = find_chars(parse_tex_source("\\begin{equation}x\\end{equation}"), "x");
  EXPECT_TRUE(equation.math);
  EXPECT_FALSE(equation.prose);
  const Found alignat = find_chars(parse_tex_source("\\begin{alignat}{2}x\\end{alignat}"), "x");
  EXPECT_FALSE(alignat.math);
  EXPECT_TRUE(alignat.prose);
  EXPECT_TRUE(find_chars(parse_tex_source("\\emph{word}"), "word").prose);
  EXPECT_TRUE(find_chars(parse_tex_source("plain"), "plain").prose);
  // Lists, emphasis and footnotes do not block prose, so item text and footnote text count as
  // prose.
  EXPECT_TRUE(find_chars(parse_tex_source("\\begin{itemize}\\item t\\end{itemize}"), "t").prose);
  EXPECT_TRUE(find_chars(parse_tex_source("\\footnote{see}"), "see").prose);
  // Nested: code markup anywhere up the stack wins.
  EXPECT_FALSE(find_chars(parse_tex_source("\\emph{\\pkg{x}}"), "x").prose);
  // \verb|x| yields a Chars node x whose ancestors mark it as verbatim.
  const Found verb = find_chars(parse_tex_source("\\verb|x|"), "x");
  EXPECT_TRUE(verb.verbatim);
}

TEST(Prose, PredicatesOnHandMadeStacks) {
  // Hand-built stacks show that the predicates look only at the nodes on the stack, never at
  // parsed source; children and positions are left empty.
  const Node math = Node::make_math({}, 0, 2, false);
  const Node eq = Node::make_environment("equation*", {}, {}, 0, 1);
  const Node code = Node::make_macro("code", {}, 0, 1);
  const Node lst = Node::make_environment("lstlisting", {}, {}, 0, 1);
  const Node cite = Node::make_macro("citep", {}, 0, 1);
  const Node brace = Node::make_group({}, 0, 1, false);
  const Node bracket = Node::make_group({}, 0, 1, true);
  // An empty stack is top-level text, which counts as prose.
  EXPECT_TRUE(is_in_prose_context({}));
  EXPECT_TRUE(is_inside_math({&math}));
  EXPECT_TRUE(is_inside_math({&eq}));
  EXPECT_TRUE(is_inside_verbatim({&code}));
  EXPECT_TRUE(is_inside_verbatim({&lst}));
  // Under a cite macro, a brace group (the key) is not prose while a bracket group (a note) is; a
  // cite macro with no group on the stack counts as prose.
  EXPECT_FALSE(is_in_prose_context({&cite, &brace}));
  EXPECT_TRUE(is_in_prose_context({&cite, &bracket}));
  EXPECT_TRUE(is_in_prose_context({&cite}));
  // The innermost group decides: a brace group inside a bracketed note.
  EXPECT_FALSE(is_in_prose_context({&cite, &bracket, &brace}));
  // Here the bracket group is innermost, so the text reads as a note and is prose despite the
  // brace group outside it.
  EXPECT_TRUE(is_in_prose_context({&cite, &brace, &bracket}));
}

TEST(Prose, NameLists) {
  EXPECT_TRUE(is_verbatim_environment_name("Sinput"));
  EXPECT_TRUE(is_math_environment_name("multline*"));
  // Starred and related forms count only where the lists name them: multline* is math, while
  // alignat and split are not.
  EXPECT_FALSE(is_math_environment_name("alignat"));
  EXPECT_FALSE(is_math_environment_name("split"));
  // The kernel's environment forms of \(...\) and \[...\] are math too.
  EXPECT_TRUE(is_math_environment_name("math"));
  EXPECT_TRUE(is_math_environment_name("displaymath"));
  const ParsedTex kernel =
      parse_tex_source("\\begin{math}a\\end{math} \\begin{displaymath}b\\end{displaymath}");
  EXPECT_TRUE(find_chars(kernel, "a").math);
  // b inside displaymath is math, so it is not prose either.
  EXPECT_FALSE(find_chars(kernel, "b").prose);
  EXPECT_TRUE(is_code_markup_macro("hlpps"));
  EXPECT_TRUE(is_code_markup_macro("Rfunction"));
  EXPECT_TRUE(is_sectioning_macro("subsubsection*"));
  EXPECT_FALSE(is_sectioning_macro("subparagraph*"));
  EXPECT_TRUE(is_metadata_macro("graphicspath"));
  EXPECT_TRUE(is_metadata_macro("VignetteEncoding"));
  EXPECT_TRUE(is_cite_macro("nocite"));
  EXPECT_FALSE(is_cite_macro("citefullauthor"));
}

TEST(Extract, GroupText) {
  const ParsedTex parsed = parse_tex_source("{ A \\textbf{B} C }");
  // group_text drops nested macros with their arguments and trims the ends, so { A \textbf{B} C }
  // gives "A  C", keeping both spaces around the removed macro.
  EXPECT_EQ(group_text(parsed.nodes.at(0)), "A  C");
  const ParsedTex mixed = parse_tex_source("{\u00a0a$x$--b %c\n}");
  // Everything but the letters a and b is dropped here: the no-break space, the math, the dashes,
  // and the comment with the space before it.
  EXPECT_EQ(group_text(mixed.nodes.at(0)), "ab");
  EXPECT_EQ(group_text(parse_tex_source("{}").nodes.at(0)), "");
}

TEST(Extract, MacroArgsText) {
  {
    const ParsedTex parsed = parse_tex_source("\\citep[see]{k}");
    // The node is passed together with the slot list it sits in and its index there. With an
    // optional note, the result is the note's text alone.
    EXPECT_EQ(macro_args_text(parsed.nodes.at(0), parsed.nodes, 0), "see");
  }
  {
    const ParsedTex parsed = parse_tex_source("\\citep{ a, b }");
    // Without a note, the brace group's text comes back trimmed at both ends but with its inner
    // spacing kept.
    EXPECT_EQ(macro_args_text(parsed.nodes.at(0), parsed.nodes, 0), "a, b");
  }
  {
    const ParsedTex parsed = parse_tex_source("\\nocite{*}");
    EXPECT_EQ(macro_args_text(parsed.nodes.at(0), parsed.nodes, 0), "*");
  }
  {
    const ParsedTex parsed = parse_tex_source("\\foo x");
    // \foo takes no arguments and the x after it is plain text, so there is no argument text.
    EXPECT_EQ(macro_args_text(parsed.nodes.at(0), parsed.nodes, 0), "");
  }
  {
    // Macro with a slot that is not a group, at the end of the list.
    const ParsedTex parsed = parse_tex_source("\\textbf x");
    // Only group slots give text, so the bare x in \textbf's slot yields an empty result.
    EXPECT_EQ(macro_args_text(parsed.nodes.at(0), parsed.nodes, 0), "");
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// Every way the parser makes a Macro or an Environment records its name classes,
// so the ancestor predicates never have to look names up.
TEST(NameClasses, SetOnEveryParsedMacroAndEnvironment) {
  // One source exercises the parse paths: a cite macro with an optional argument, a code macro
  // followed by text, a macro read as another macro's argument, an unknown macro, and environments
  // with and without arguments.
  const ParsedTex tex = parse_tex_source(
      "\\citep[see]{k} \\pkg x \\textbf\\code{y} \\index{i} \\foo"
      "\\begin{thebibliography}{9}\\end{thebibliography}\\begin{Sinput}a\\end{Sinput}"
      "\\begin{algorithm}b\\end{algorithm}\\begin{align}c\\end{align}");
  std::vector<std::pair<std::string, std::uint16_t>> seen;
  walk(tex.nodes, [&](const Node& node, const Ancestors&) {
    if (node.is_macro() || node.is_environment()) seen.emplace_back(node.name(), node.name_classes);
  });
  // Plain macros such as \textbf and unknown ones such as \foo get 0, while \code, parsed as
  // \textbf's argument, still carries both of its classes.
  const std::vector<std::pair<std::string, std::uint16_t>> expected = {
      {"citep", kCiteMacro},
      {"pkg", kCodeMarkupMacro},
      {"textbf", 0},
      {"code", kCodeMarkupMacro | kVerbOrCodeMacro},  // an argument macro of \textbf
      {"index", kIndexMacro},
      {"foo", 0},
      {"thebibliography", kBibliographyEnvironment},
      {"Sinput", kVerbatimEnvironment},
      {"algorithm", kAlgorithmEnvironment},
      {"align", kMathEnvironment},
  };
  EXPECT_EQ(seen, expected);
  // classify_name keys on the node kind as well as the name, so a macro name asked as an
  // environment, or the reverse, gets no class.
  EXPECT_EQ(classify_name(NodeKind::Environment, "pkg"), 0);
  EXPECT_EQ(classify_name(NodeKind::Macro, "Sinput"), 0);
  EXPECT_EQ(classify_name(NodeKind::Macro, "label"), kMetadataMacro);
  EXPECT_EQ(classify_name(NodeKind::Macro, "section*"), kSectioningMacro);
}

}  // namespace
}  // namespace kvt
