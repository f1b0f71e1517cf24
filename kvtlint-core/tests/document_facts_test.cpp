/*
 * Checks that DocumentFacts, built from one parsed TeX source, answers exactly as
 * walk_with_context and the context predicates do over the same nodes. The shared helper walks the
 * tree and compares each visited node with the site at the same position: its node, sibling slot,
 * ancestor stack, math, verbatim and prose flags, prose-run entry and macro index. It then checks
 * the totals against the parser's walk_size counts. The tests feed it inline strings, the fixture
 * manuscripts and a long document, and compare builds made with KVT_THREADS set to 2 and then to
 * 1.
 */
#include "analysis/document_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "intake/tex/parser.hpp"
#include "intake/tex/prose.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {
namespace {

// The facts must answer exactly as the walk and the context predicates do:
// the same nodes in the same order, the same ancestors, the same context.
void expect_facts_match_walk(const std::string& text) {
  const ParsedTex tex = parse_tex_source(text);
  const DocumentFacts facts(tex);
  std::size_t index = 0;
  std::size_t prose = 0;
  std::size_t frames = 0;
  Ancestors stack;
  walk_with_context(
      SlotView(tex.nodes), stack,
      [&](const Node& node, const Ancestors& ancestors, SlotView slots, std::size_t i) {
        // This tally mirrors walk_size.frames: a node with children counts one frame, or two when
        // macro_owning_group finds an owning group for its slot.
        if (!children_slots(node).empty())
          frames += macro_owning_group(slots, i) != nullptr ? 2 : 1;
        // An ASSERT inside the lambda returns only from the lambda, so the walk goes on, but the
        // site vector is never indexed out of range.
        ASSERT_LT(index, facts.sites().size());
        const Site& site = facts.sites()[index];
        EXPECT_EQ(site.node(), &node);
        EXPECT_EQ(site.siblings[i], &node);
        EXPECT_EQ(site.index, i);
        // Sites are numbered in walk order, so the running index is also the SiteId of the current
        // node.
        EXPECT_EQ(facts.ancestors(static_cast<SiteId>(index)), ancestors);
        EXPECT_EQ(site.in_math, is_inside_math(ancestors)) << node.pos;
        EXPECT_EQ(site.in_verbatim, is_inside_verbatim(ancestors)) << node.pos;
        // Only Chars nodes can be prose; any other node must report in_prose as false whatever its
        // ancestors.
        const bool in_prose = node.is_chars() && is_in_prose_context(ancestors);
        EXPECT_EQ(site.in_prose, in_prose) << node.pos;
        if (in_prose) {
          ASSERT_LT(prose, facts.prose_runs().size());
          // prose_runs holds site ids in walk order, so the nth prose node met must be its nth
          // entry.
          EXPECT_EQ(facts.prose_runs()[prose++], index);
        }
        if (node.is_macro()) {
          const auto ids = facts.macros(node.name());
          // Only membership is checked: the list for a name holds every site with that macro name,
          // not just this one.
          EXPECT_NE(std::find(ids.begin(), ids.end(), index), ids.end());
        }
        ++index;
      });
  // Equal totals after the walk show that the facts hold no extra sites or prose runs beyond those
  // the walk visits.
  EXPECT_EQ(index, facts.sites().size());
  EXPECT_EQ(prose, facts.prose_runs().size());
  // The parser's count, which sizes the facts, is what the walk meets.
  EXPECT_EQ(tex.walk_size.nodes, index);
  EXPECT_EQ(tex.walk_size.frames, frames);
}

TEST(DocumentFacts, AgreeWithTheWalkOnEveryContext) {
  const char* cases[] = {
      "Plain text with $x^2$ and \\[ y \\] and \\emph{words}.",
      "\\citep[see][p. 2]{key} and \\cite{a,b} then {\\bf group}",
      "\\section{Title with \\pkg{zoo}}\\label{s}\\begin{equation}a\\label{e}\\end{equation}",
      "\\begin{Sinput}\nR> x\n\\end{Sinput}\\verb|x| \\code{y} \\texttt{z}",
      "\\begin{figure}\\caption{A \\emph{b}}\\end{figure}\\foo{after}{two}",
      "{{{{deep {text} $in {math}$}}}}",
      // Environment options are never walked, nor a verbatim body.
      "\\begin{figure}[h {x} \\y]body\\end{figure}\\begin{tabular}{l{c}}a&b\\end{tabular}"
      "\\begin{verbatim}\\x{y}\\end{verbatim}\\verb|z| \\a\\b{c}",
      "",
  };
  for (const char* text : cases)
    expect_facts_match_walk(text);
}

TEST(DocumentFacts, AgreeWithTheWalkOnTheFixtureManuscripts) {
  namespace fs = std::filesystem;
  for (const char* name : {"paper_basic.tex", "paper_code.tex"}) {
    std::ifstream file(fs::path(KVT_SOURCE_DIR) / "tests" / "fixtures" / name, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    expect_facts_match_walk(contents.str());
  }
}

TEST(DocumentFacts, TwoWalksOfALongDocumentMakeTheFactsOfOne) {
  // A long document has its sites and its lists made by two walks side by
  // side; they must agree with each other and with a single walk.
  namespace fs = std::filesystem;
  std::ifstream file(fs::path(KVT_SOURCE_DIR) / "tests" / "fixtures" / "paper_code.tex",
                     std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  std::string text;
  // Whole copies of the fixture are appended until the parser counts at least 40000 nodes.
  while (parse_tex_source(text).walk_size.nodes < 40000)
    text += contents.str();
  ::setenv("KVT_THREADS", "2", 1);
  expect_facts_match_walk(text);
  const ParsedTex tex = parse_tex_source(text);
  const DocumentFacts two(tex);
  two.build();
  ::setenv("KVT_THREADS", "1", 1);
  const DocumentFacts one(tex);
  one.build();
  ::unsetenv("KVT_THREADS");
  for (const char* name : {"code", "section", "cite", "label", "emph"})
    EXPECT_TRUE(std::ranges::equal(two.macros(name), one.macros(name))) << name;
  for (const char* name : {"Sinput", "figure", "equation"})
    EXPECT_TRUE(std::ranges::equal(two.environments(name), one.environments(name))) << name;
  EXPECT_TRUE(std::ranges::equal(two.prose_runs(), one.prose_runs()));
}

// Absent names give empty lists rather than failing; a name that is present, cite here, gives one
// id per use.
TEST(DocumentFacts, LookupsOfAbsentNamesAreEmpty) {
  const ParsedTex tex = parse_tex_source("\\cite{a} text");
  const DocumentFacts facts(tex);
  EXPECT_TRUE(facts.macros("ref").empty());
  EXPECT_TRUE(facts.environments("figure").empty());
  EXPECT_EQ(facts.macros("cite").size(), 1u);
}

}  // namespace
}  // namespace kvt
