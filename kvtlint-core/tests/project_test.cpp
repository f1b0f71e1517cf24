// The project resolver: which references a document makes, where their names
// are looked up, and what following them from a root file yields, over an
// in-memory file tree.
#include "engine/project.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "analysis/project_references.hpp"
#include "base/limits.hpp"
#include "intake/tex/parser.hpp"

namespace kvt {
namespace {

// Renders each reference that read_project finds as "<bib|tex> <macro> '<target>' line:column" and
// joins them with " | ", so a whole case compares as one string. For example, "\input{a}" gives
// "tex input 'a' 1:1", and a source with no reference gives the empty string.
std::string dump_references(std::string_view source) {
  const ParsedTex tex = parse_tex_source(source);
  std::string out;
  for (const ProjectReference& r : read_project(tex).references) {
    // The separator goes only between entries, so a single reference prints with no " | " at all.
    if (!out.empty()) out += " | ";
    out += (r.kind == ReferenceKind::Bib ? "bib " : "tex ") + r.macro + " '" + r.target + "' " +
           std::to_string(r.line) + ":" + std::to_string(r.column);
  }
  return out;
}

TEST(ProjectReferences, ReadsEachMacroFromTheTree) {
  struct Case {
    std::string_view source;
    std::string_view expected;
  };
  const Case cases[] = {
      {"\\input{a}\n\\include{sec/b}\n  \\subfile{c.tex}",
       "tex input 'a' 1:1 | tex include 'sec/b' 2:1 | tex subfile 'c.tex' 3:3"},
      {"x \\bibliography{refs, more ,}",
       "bib bibliography 'refs' 1:3 | bib bibliography 'more' 1:3"},
      {"\\addbibresource[label=x]{refs.bib}", "bib addbibresource 'refs.bib' 1:1"},
      {"\\addbibresource {refs.bib}", "bib addbibresource 'refs.bib' 1:1"},
      {"\\input{ \"my file\" }", "tex input 'my file' 1:1"},
      // Not references: in a comment, in verbatim, names TeX would expand, no name.
      {"% \\input{hidden}\n\\begin{verbatim}\n\\input{shown}\n\\end{verbatim}\n", ""},
      {"\\input{\\dir/a} \\include{#1} \\input{} \\subfile", ""},
      {"\\verb|\\input{x}| \\input{y}", "tex input 'y' 1:18"},
  };
  // Each failure carries its source, so the failing row can be told apart from the others.
  for (const Case& c : cases)
    EXPECT_EQ(dump_references(c.source), c.expected) << c.source;
}

TEST(ProjectReferences, FoundInTheTextAndLookedUpInTheTree) {
  // Each backslash that may start a reference is looked up in the tree: only
  // a macro the walk meets, outside verbatim, counts; columns are characters.
  EXPECT_EQ(dump_references("\\code{\\input{a}} \\inputenc{b} \u00e9\u00e9 {{[\\input{c}]}}"),
            "tex input 'c' 1:37");
  // The \input inside figure's optional argument is skipped. Counting gives \begin{figure} 1-14,
  // the bracketed part 15-25, \end{figure} 26-37 and \foo 38-41, so \include starts at column 42.
  EXPECT_EQ(dump_references("\\begin{figure}[\\input{a}]\\end{figure}\\foo\\include{b}"),
            "tex include 'b' 1:42");
  // A long list is searched by halves.
  std::string long_list;
  // Two hundred \x macros surround each reference, so the lookup must pass over many candidates
  // that are not references. The list is pure ASCII, so a reference placed right after it sits at
  // column long_list.size() + 1.
  for (int k = 0; k < 200; ++k)
    long_list += "\\x{" + std::to_string(k) + "} ";
  EXPECT_EQ(dump_references(long_list + "\\input{z}\n" + long_list + "\\include{y}"),
            "tex input 'z' 1:" + std::to_string(long_list.size() + 1) +
                " | tex include 'y' 2:" + std::to_string(long_list.size() + 1));
  // Past a thousand candidates the tree is walked instead, to the same result.
  std::string many;
  for (int k = 0; k < 1100; ++k)
    many += k % 2 == 0 ? "\\input{a}\n" : "\\verb|\\input{v}| \\inputx\n";
  const std::vector<ProjectReference> found = read_project(parse_tex_source(many)).references;
  // ASSERT stops the test here, so front() and back() are never called on an empty vector.
  ASSERT_EQ(found.size(), 550u);
  EXPECT_EQ(found.front().line, 1u);
  EXPECT_EQ(found.back().line, 1099u);
}

TEST(ProjectReferences, DocumentClassOutsideCommentsOnly) {
  // Reports only whether read_project saw a \documentclass; the two false cases hide it in a
  // comment and in verbatim.
  const auto declares = [](std::string_view source) {
    const ParsedTex tex = parse_tex_source(source);
    return read_project(tex).declares_class;
  };
  EXPECT_TRUE(declares("\\documentclass[article]{kvt}\n"));
  EXPECT_FALSE(declares("% \\documentclass{kvt}\n\\section{A}"));
  EXPECT_FALSE(declares("\\begin{verbatim}\\documentclass{kvt}\\end{verbatim}"));
}

TEST(ProjectPaths, SearchPathEntriesAndFolders) {
  // The split is on ':' and keeps empty entries, so ":a::" gives four entries and "" gives one
  // empty entry.
  EXPECT_EQ(project::split_search_path("a:b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(project::split_search_path(":a::"), (std::vector<std::string>{"", "a", "", ""}));
  EXPECT_EQ(project::split_search_path(""), (std::vector<std::string>{""}));
  // The root folder first; an empty entry is the default (the root folder), once.
  EXPECT_EQ(project::search_folders("paper", {"styles//", "", "/opt/tex/", "styles"}),
            (std::vector<std::string>{"paper", "styles", "/opt/tex"}));
  EXPECT_EQ(project::search_folders("", {}), (std::vector<std::string>{""}));
  // A lone "/" is kept as "/" rather than trimmed to an empty name.
  EXPECT_EQ(project::search_folders("p", {"/"}), (std::vector<std::string>{"p", "/"}));
}

TEST(ProjectPaths, CandidateNamesAndJoins) {
  using V = std::vector<std::string>;
  // The default extension comes first and the bare name second. It is skipped only when the name
  // already ends in it, so "chap.1" still gets ".tex".
  EXPECT_EQ(project::candidate_names("sec/a", ReferenceKind::Tex), (V{"sec/a.tex", "sec/a"}));
  EXPECT_EQ(project::candidate_names("a.tex", ReferenceKind::Tex), (V{"a.tex"}));
  EXPECT_EQ(project::candidate_names("chap.1", ReferenceKind::Tex), (V{"chap.1.tex", "chap.1"}));
  EXPECT_EQ(project::candidate_names("refs", ReferenceKind::Bib), (V{"refs.bib", "refs"}));
  EXPECT_EQ(project::candidate_names("refs.bib", ReferenceKind::Bib), (V{"refs.bib"}));
  // "." and ".." parts are resolved, an absolute second part replaces the folder, and an empty
  // folder leaves the name as it is.
  EXPECT_EQ(project::join_path("paper", "./sec/../a.tex"), "paper/a.tex");
  EXPECT_EQ(project::join_path("", "a.tex"), "a.tex");
  EXPECT_EQ(project::join_path("paper", "/abs/a.tex"), "/abs/a.tex");
  EXPECT_EQ(project::join_path("paper", "../a.tex"), "a.tex");
}

// An in-memory tree under /w (the current folder). A file entry may carry an
// identity other than its path, as a symbolic link does.
struct FakeEntry {
  // File unless a test sets otherwise; Unusable entries are written directly into entries together
  // with a problem text.
  project::PathKind kind = project::PathKind::File;
  std::string contents;
  // Empty means the probe reports the entry's own absolute path as its identity; a non-empty value
  // makes the file look like a link to that path.
  std::string identity;
  // Passed through as the probe's third field. The resolver quotes it, as in "p/loop.tex:
  // symbolic-link loop".
  std::string problem;
};

class FakeTree {
 public:
  // Keyed by absolute path: relative paths are placed under /w by absolute(), while paths such as
  // /etc/x.tex keep their own place.
  std::map<std::string, FakeEntry> entries;
  // Every path handed to the read callback, as the resolver spelled it and in call order. Tests
  // compare it to show that a file was read once, or never read.
  std::vector<std::string> reads;

  // Also registers every enclosing folder down to /w, so probes of those folders report a
  // Directory.
  void file(const std::string& path, std::string contents) {
    entries[absolute(path)] = {project::PathKind::File, std::move(contents), "", ""};
    add_folders(path);
  }
  // Overwrites any existing entry, which is how a test turns p/chap.tex into a folder.
  void folder(const std::string& path) {
    entries[absolute(path)] = {project::PathKind::Directory, "", "", ""};
  }

  // Both callbacks capture this, so the tree must outlive the resolution, and changes made to
  // entries afterwards are seen by later calls.
  project::ProjectFiles files() {
    project::ProjectFiles f;
    f.probe = [this](const std::string& path) {
      const auto it = entries.find(absolute(path));
      // An absent path yields a default PathProbe.
      if (it == entries.end()) return project::PathProbe{};
      const FakeEntry& e = it->second;
      return project::PathProbe{e.kind, e.identity.empty() ? it->first : e.identity, e.problem};
    };
    // Uses at(), so reading a path that was never added throws std::out_of_range instead of
    // returning an empty file. Contents of exactly "\xff" make the read fail with a message and
    // nullopt.
    f.read = [this](const std::string& path, std::string& error) -> std::optional<std::string> {
      reads.push_back(path);
      const FakeEntry& e = entries.at(absolute(path));
      if (e.contents == "\xff") {
        error = path + " is not valid UTF-8";
        return std::nullopt;
      }
      return e.contents;
    };
    return f;
  }

  static std::string absolute(const std::string& path) {
    // "." is /w itself; any other path goes through join_path, so "p/a.tex" becomes "/w/p/a.tex".
    return path == "." ? "/w" : project::join_path("/w", path);
  }

 private:
  // Cuts off the last component again and again: "p/sec/a.tex" adds "p/sec", then "p", then "."
  // for /w. For "/etc/x.tex" the loop adds "/etc" and stops at the slash at index 0.
  void add_folders(std::string path) {
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/')) {
      path.resize(slash);
      folder(path);
    }
    folder(".");
  }
};

std::vector<std::string> paths(const std::vector<SourceFile>& files) {
  std::vector<std::string> out;
  for (const SourceFile& f : files)
    out.push_back(f.path);
  return out;
}

// Each finding becomes "file:line:column suggestion"; a missing column prints 0 and a missing
// suggestion prints nothing.
std::vector<std::string> where(const std::vector<Violation>& findings) {
  std::vector<std::string> out;
  for (const Violation& v : findings)
    out.push_back(v.file + ":" + std::to_string(v.line) + ":" +
                  std::to_string(v.column.value_or(0)) + " " + v.suggestion.value_or(""));
  return out;
}

// The given files' contents come straight from entries, not through the read callback, so reads
// lists only the files the resolver reached and read itself. A given path must already be in the
// tree, or at() throws.
project::Resolution resolve(FakeTree& tree, std::vector<std::string> given,
                            const project::SearchPath& search = {}) {
  std::vector<SourceFile> files;
  for (const std::string& path : given)
    files.push_back({path, tree.entries.at(FakeTree::absolute(path)).contents});
  return project::resolve_project(std::move(files), search, tree.files());
}

TEST(ProjectResolver, FollowsNestedReferencesOnceEach) {
  FakeTree tree;
  tree.file("p/main.tex",
            "\\documentclass{kvt}\n\\input{sec/a}\n\\include{sec/b}\n\\bibliography{refs}\n");
  // "sec/c" is looked up from the root's folder p, not from p/sec, so it names p/sec/c.tex.
  tree.file("p/sec/a.tex", "\\input{sec/c}\n\\input{fig.pgf}\n");
  tree.file("p/sec/b.tex", "\\input{sec/c}\n");  // reached twice, read once
  tree.file("p/sec/c.tex", "Text.\n");
  tree.file("p/fig.pgf", "not linted");
  tree.file("p/refs.bib", "@misc{k, title={T}}\n");
  // p/sec/b.tex is given as well as reached, so it is never read through the callback.
  const project::Resolution r = resolve(tree, {"p/main.tex", "p/sec/b.tex"});
  ASSERT_FALSE(r.error);
  // Given files come first in the order given, then the reached ones in the order they were found.
  // fig.pgf is read but not kept, and p/sec/c.tex appears once although two files name it.
  EXPECT_EQ(paths(r.files), (std::vector<std::string>{"p/main.tex", "p/sec/b.tex", "p/sec/a.tex",
                                                      "p/sec/c.tex", "p/refs.bib"}));
  EXPECT_TRUE(r.findings.first.empty());
  EXPECT_TRUE(r.findings.second.empty());
  // p/sec/c.tex is read once even though two files reach it.
  EXPECT_EQ(tree.reads, (std::vector<std::string>{"p/sec/a.tex", "p/sec/c.tex", "p/refs.bib"}));
}

// Every TeX-like file the resolver reads is parsed once: intake takes the
// resolver's trees (the same trees a fresh parse gives) and parses only the rest.
TEST(ProjectResolver, IntakeTakesTheTreesAlreadyRead) {
  FakeTree tree;
  tree.file("p/main.tex", "\\documentclass{kvt}\n\\input{a}\n\\bibliography{refs}\n");
  tree.file("p/a.tex", "\\section{A} text\n");
  tree.file("p/b.Rnw", "<<x>>=\n1\n@\n\\section{B} text\n");
  tree.file("p/refs.bib", "@misc{k, title={T}}\n");
  project::Resolution r = resolve(tree, {"p/main.tex", "p/b.Rnw"});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(paths(r.files),
            (std::vector<std::string>{"p/main.tex", "p/b.Rnw", "p/a.tex", "p/refs.bib"}));
  // One slot per file, in the same order; only the .bib slot is empty.
  ASSERT_EQ(r.preparsed.size(), r.files.size());
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    const bool tex_like = !r.files[i].path.ends_with(".bib");
    EXPECT_EQ(r.preparsed[i].has_value(), tex_like) << r.files[i].path;
  }
  // A fresh parse from the contents alone, used as the baseline for the trees the resolver handed
  // over.
  const auto fresh = ParsedDocument::from_sources(r.files);
  // Passing the slots lets intake move the trees out instead of parsing those files again.
  auto taken = ParsedDocument::from_sources(r.files, &r.preparsed);
  ASSERT_TRUE(std::holds_alternative<ParsedDocument>(fresh));
  ASSERT_TRUE(std::holds_alternative<ParsedDocument>(taken));
  for (const auto& slot : r.preparsed)
    EXPECT_FALSE(slot.has_value());  // taken, not copied
  const ParsedDocument& a = std::get<ParsedDocument>(fresh);
  const ParsedDocument& b = std::get<ParsedDocument>(taken);
  // The two documents must match file by file: same paths, same node dumps, and a source map in
  // the same places.
  ASSERT_EQ(a.tex_files.size(), b.tex_files.size());
  for (std::size_t i = 0; i < a.tex_files.size(); ++i) {
    EXPECT_EQ(a.tex_files[i].path, b.tex_files[i].path);
    EXPECT_EQ(dump_nodes(a.tex_files[i].tex.nodes), dump_nodes(b.tex_files[i].tex.nodes));
    EXPECT_EQ(a.tex_files[i].source_map != nullptr, b.tex_files[i].source_map != nullptr);
  }
  // tex_files keeps files in order without the .bib, so index 1 is p/b.Rnw.
  EXPECT_EQ(b.tex_files[1].source_map != nullptr, true);  // the .Rnw's map came along
  EXPECT_EQ(b.bib_files.size(), 1u);
}

TEST(ProjectResolver, MissingTargetsNameWhatWasTried) {
  FakeTree tree;
  tree.file("p/main.tex",
            "\\documentclass{kvt}\n  \\input{gone}\n\\bibliography{refs}\n"
            "\\input{chap}\n\\input{loop}\n");
  // A folder where p/chap.tex would be found, so the name resolves to something that is not a
  // file.
  tree.folder("p/chap.tex");
  tree.entries["/w/p/loop.tex"] = {project::PathKind::Unusable, "", "", "symbolic-link loop"};
  // The first list adds "styles" and an empty entry for TeX names; the second, for bibliography
  // names, is empty. That is why the two messages below list "(p, styles)" and "(p)".
  const project::Resolution r = resolve(tree, {"p/main.tex"}, {{"styles", ""}, {}});
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(r.findings.first.empty());
  // All four findings go in the second list, in source order; the first list stays empty because
  // there is no cycle.
  ASSERT_EQ(r.findings.second.size(), 4u);
  EXPECT_EQ(where(r.findings.second)[0],
            "p/main.tex:2:3 \\input{gone}: no file gone.tex or gone in the folders searched "
            "(p, styles). Add the file or correct the name.");
  EXPECT_EQ(where(r.findings.second)[1],
            "p/main.tex:3:1 \\bibliography{refs}: no file refs.bib or refs in the folders "
            "searched (p). Add the file or correct the name.");
  EXPECT_NE(where(r.findings.second)[2].find("p/chap.tex is a directory"), std::string::npos);
  EXPECT_NE(where(r.findings.second)[3].find("p/loop.tex: symbolic-link loop"), std::string::npos);
  EXPECT_EQ(r.findings.second[0].rule_id, "KVT-PROJECT-002");
  EXPECT_EQ(r.findings.second[0].message,
            "A \\input/\\include/\\subfile/\\bibliography target could not be found");
}

TEST(ProjectResolver, CyclesAreReportedOnceWhereTheyClose) {
  FakeTree tree;
  // main.tex names itself, and a.tex and b.tex name each other. Each cycle is reported once, at
  // the reference that closes it, and each file still appears once in files.
  tree.file("main.tex", "\\documentclass{kvt}\n\\input{main}\n\\input{a}\n");
  tree.file("a.tex", "\\input{b}\n");
  tree.file("b.tex", "x \\input{a}\n");
  const project::Resolution r = resolve(tree, {"main.tex"});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(paths(r.files), (std::vector<std::string>{"main.tex", "a.tex", "b.tex"}));
  // The position is that of the closing macro: "x \input{a}" puts it at column 3 of b.tex.
  EXPECT_EQ(where(r.findings.first),
            (std::vector<std::string>{
                "main.tex:2:1 \\input{main}: main.tex is already being read on this inclusion "
                "path (main.tex -> main.tex) and is not read again. Remove the reference that "
                "closes the cycle.",
                "b.tex:1:3 \\input{a}: a.tex is already being read on this inclusion path "
                "(main.tex -> a.tex -> b.tex -> a.tex) and is not read again. Remove the "
                "reference that closes the cycle."}));
  EXPECT_EQ(r.findings.first[0].rule_id, "KVT-PROJECT-001");
}

TEST(ProjectResolver, TargetsOutsideTheSubmissionAreNotRead) {
  FakeTree tree;
  tree.file("p/main.tex",
            "\\documentclass{kvt}\n\\input{../secret}\n\\input{/etc/x}\n"
            "\\input{linked}\n\\input{shared}\n");
  tree.file("secret.tex", "private");
  tree.file("/etc/x.tex", "private");
  tree.file("p/linked.tex", "");
  // The entry sits inside /w/p but reports /w/secret.tex as its identity, so the check applies to
  // where the file really lies.
  tree.entries["/w/p/linked.tex"].identity = "/w/secret.tex";  // a link out of the folder
  tree.file("lib/shared.tex", "Shared.\n");                    // outside too, but on TEXINPUTS
  // lib is on the TeX search list, so lib/shared.tex is read although it lies outside /w/p.
  const project::Resolution r = resolve(tree, {"p/main.tex"}, {{"lib"}, {}});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(paths(r.files), (std::vector<std::string>{"p/main.tex", "lib/shared.tex"}));
  // One finding each for ../secret, /etc/x and linked.
  ASSERT_EQ(r.findings.second.size(), 3u);
  EXPECT_EQ(where(r.findings.second)[0],
            "p/main.tex:2:1 \\input{../secret}: the file found, /w/secret.tex, lies outside the "
            "submission folder /w/p and is not read. Move it into the submission.");
  // Of the outside files, only the one found through the search list is ever read.
  EXPECT_EQ(tree.reads, (std::vector<std::string>{"lib/shared.tex"}));
}

TEST(ProjectResolver, RootsAreTheDocumentsWithAClass) {
  FakeTree tree;
  tree.file("main.tex", "\\documentclass{kvt}\n");
  tree.file("orphan.tex", "\\input{missing}\n");  // given but not reached: not followed
  // main.tex declares a class, so only it is a root. orphan.tex is never followed, and its missing
  // \input draws no finding.
  EXPECT_TRUE(resolve(tree, {"orphan.tex", "main.tex"}).findings.second.empty());
  // Without any \documentclass every TeX file given is a root.
  EXPECT_EQ(resolve(tree, {"orphan.tex"}).findings.second.size(), 1u);
}

TEST(ProjectResolver, InclusionDepthIsBounded) {
  FakeTree tree;
  tree.file("f0.tex", "\\documentclass{kvt}\n\\input{f1}\n");
  // The chain runs five files past the limit. The resolver stops before the end, so the missing
  // final name is never reached and only the depth finding appears.
  for (std::size_t i = 1; i <= kMaxInclusionDepth + 5; ++i)
    tree.file("f" + std::to_string(i) + ".tex", "\\input{f" + std::to_string(i + 1) + "}\n");
  const project::Resolution r = resolve(tree, {"f0.tex"});
  ASSERT_FALSE(r.error);
  // f0 through f(kMaxInclusionDepth - 1) are kept, so the count equals the limit.
  EXPECT_EQ(r.files.size(), kMaxInclusionDepth);
  ASSERT_EQ(r.findings.second.size(), 1u);
  EXPECT_NE(r.findings.second[0].suggestion->find("nested more than"), std::string::npos);
}

TEST(ProjectResolver, AnUnreadableReachedFileStopsTheRun) {
  FakeTree tree;
  tree.file("main.tex", "\\documentclass{kvt}\n\n\\input{latin}\n");
  tree.file("latin.tex", "\xff");
  const project::Resolution r = resolve(tree, {"main.tex"});
  ASSERT_TRUE(r.error);
  // A read failure becomes the run's error and names the macro and the place that reached the
  // file.
  EXPECT_EQ(*r.error,
            "latin.tex is not valid UTF-8 (reached through \\input{latin} in main.tex:3)");
}

// The sections a file names are read and parsed side by side before they are
// followed; the files keep their depth-first order, every tree reaches intake,
// and a section that cannot be read is reported at its own turn.
TEST(ProjectResolver, SectionsAreReadAheadInOrder) {
  FakeTree tree;
  // "./s2" names the same file as "s2", so it is neither read nor listed twice.
  tree.file("main.tex",
            "\\documentclass{kvt}\n\\input{s1}\n\\input{s2}\n\\input{./s2}\n\\input{s3}\n");
  tree.file("s1.tex", "\\input{s4}\n");
  tree.file("s2.tex", "Two.\n");
  tree.file("s3.tex", "Three.\n");
  tree.file("s4.tex", "Four.\n");
  const project::Resolution r = resolve(tree, {"main.tex"});
  ASSERT_FALSE(r.error);
  // Files keep depth-first order: s1's own section s4 comes before main's s2 and s3.
  EXPECT_EQ(paths(r.files),
            (std::vector<std::string>{"main.tex", "s1.tex", "s4.tex", "s2.tex", "s3.tex"}));
  // main's sections s1, s2 and s3 are read together before s1's section s4, so the read order
  // differs from the file order.
  EXPECT_EQ(tree.reads, (std::vector<std::string>{"s1.tex", "s2.tex", "s3.tex", "s4.tex"}));
  ASSERT_EQ(r.preparsed.size(), r.files.size());
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    ASSERT_TRUE(r.preparsed[i].has_value()) << r.files[i].path;
    EXPECT_EQ(r.preparsed[i]->path, r.files[i].path);
    // Each handed-over tree matches a fresh parse of that file's contents.
    EXPECT_EQ(dump_nodes(r.preparsed[i]->tex.nodes),
              dump_nodes(parse_tex_source(r.files[i].contents).nodes));
  }

  // Replaces s2's contents with the failing value and clears reads, so the second run starts fresh
  // on the same tree.
  tree.file("s2.tex", "\xff");
  tree.reads.clear();
  const project::Resolution failed = resolve(tree, {"main.tex"});
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(*failed.error, "s2.tex is not valid UTF-8 (reached through \\input{s2} in main.tex:3)");
  // s1 and its own section were followed before s2's turn came.
  EXPECT_EQ(paths(failed.files), (std::vector<std::string>{"main.tex", "s1.tex", "s4.tex"}));
}

}  // namespace
}  // namespace kvt
