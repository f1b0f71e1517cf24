// The multi-file project resolver: from the root files of a run, follows
// \input, \include, \subfile, \bibliography and \addbibresource the way TeX
// and BibTeX look names up, and returns every file reached together with the
// findings of KVT-PROJECT-001 (a cycle) and KVT-PROJECT-002 (a target that
// cannot be used). The caller owns the file system: every question about a
// path and every read goes through `ProjectFiles`, so the resolver itself
// touches no disk and can be exercised with an in-memory tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/project_references.hpp"
#include "engine/engine.hpp"
#include "intake/document.hpp"

namespace kvt::project {

enum class PathKind {
  Missing,
  File,       // a regular file (after following symbolic links)
  Directory,  // a folder
  Unusable,   // exists but cannot be used: a symbolic-link loop, no permission, ...
};

struct PathProbe {
  PathKind kind = PathKind::Missing;
  std::string identity;  // File, Directory: the canonical absolute path
  std::string problem;   // Unusable: what is wrong, e.g. "too many levels of symbolic links"
};

struct ProjectFiles {
  std::function<PathProbe(const std::string& path)> probe;
  // The file's contents as UTF-8, or nullopt with `error` saying what went wrong.
  std::function<std::optional<std::string>(const std::string& path, std::string& error)> read;
};

// The folders of TEXINPUTS and BIBINPUTS, as set; "" stands for the default
// (the root file's folder). Empty lists when the variables are unset.
struct SearchPath {
  std::vector<std::string> tex;
  std::vector<std::string> bib;
};

// A colon-separated search path into its entries, empty entries kept as "".
std::vector<std::string> split_search_path(std::string_view value);

// The folders searched, in order, for a reference made in a project whose root
// file lies in `root_folder` ("" for the current folder): the root folder
// first, then each entry (trailing slashes dropped, "" as the root folder),
// every folder once.
std::vector<std::string> search_folders(std::string_view root_folder,
                                        const std::vector<std::string>& entries);

// The file names tried for a target: `target` + ".tex" (".bib" for a database)
// and then `target` itself, or only `target` when it already ends so.
std::vector<std::string> candidate_names(std::string_view target, ReferenceKind kind);

// `folder` / `name`, lexically normalised, with forward slashes; `name` alone
// when it is absolute or `folder` is "".
std::string join_path(std::string_view folder, std::string_view name);

struct Resolution {
  std::vector<SourceFile> files;     // the given files, then every file reached, each once
  engine::ProjectFindings findings;  // (KVT-PROJECT-001, KVT-PROJECT-002)
  std::optional<std::string> error;  // a reached file that could not be read; nothing else is valid
  // The trees read while following references, by index into `files`, for
  // the first lint of exactly these files.
  Preparsed preparsed;
};

// Roots are the given .tex/.ltx/.Rnw files that declare \documentclass, or
// every given TeX file when none does. Only files of a kind the linter reads
// (.tex, .ltx, .Rnw, .bib) join the run; other targets are checked for
// existence only. A target whose file lies outside the submission folder (the
// folder holding every given file) is reported and not read, unless it was
// found in a TEXINPUTS or BIBINPUTS folder, which the person running the
// command chose.
Resolution resolve_project(std::vector<SourceFile> given, const SearchPath& search,
                           const ProjectFiles& files);

}  // namespace kvt::project
