// The parsed inputs of one run, by kind. Built by intake (document.cpp,
// `ParsedDocument::from_sources`) and read by the engine and the suppression index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "intake/bib/model.hpp"
#include "intake/source_map.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/position.hpp"
#include "report/report.hpp"

namespace kvt {

// One parsed TeX-like file, or one TeX-like fragment of an R Markdown document.
struct ParsedTexFileDoc {
  std::string path;
  ParsedTex tex;
  std::vector<Violation> violations;
  // For text rewritten before parsing (an .Rnw file, an R Markdown paragraph):
  // carries positions in `tex` back into the submitted file. Null otherwise.
  std::shared_ptr<const SourceMap> source_map;
};

struct ParsedBibFileDoc {
  std::string path;
  DecodedChars decoded;  // contents after byte-order-mark removal
  CharView chars;        // `decoded`, read by character position
  Library library;
  std::vector<Violation> violations;
};

// A line of R Markdown prose (outside front matter and code blocks) that holds
// an HTML comment opening, kept for the suppression comments written there.
struct RmdCommentLine {
  std::uint32_t line = 0;  // 1-based, in the numbering of the file's findings
  std::string text;
};

// What the front matter's `nocite` entry cites without a citation in the text.
struct RmdNocite {
  std::vector<std::string> keys;
  bool cite_all = false;  // `@*`: every entry of the bibliography
};

struct ParsedRmdFileDoc {
  std::string path;
  RmdNocite nocite;
  std::vector<ParsedTexFileDoc> fragments;
  std::vector<Violation> violations;  // KVT-PARSE-000 findings
  std::vector<RmdCommentLine> comment_lines;
  // The front matter renders the paper with the journal's class: it says
  // `documentclass: kvt`, or names an output format holding `kvt`.
  bool journal_class = false;
};

struct EngineError {
  std::string message;
};

struct SourceFile {
  std::string path;
  std::string contents;  // UTF-8
};

// A .tex/.ltx file (`rnw` false) or an .Rnw file, parsed; `contents` without
// its byte-order mark.
ParsedTexFileDoc parse_tex_file(std::string path, std::string_view contents, bool rnw);

// Parses made before intake, by index into the run's files: the project
// resolver reads the trees of root files before they are linted. Intake takes
// (moves out) each one present instead of parsing that file again, so a
// parse is only good for the one pass over the very files it was made from.
using Preparsed = std::vector<std::optional<ParsedTexFileDoc>>;

struct ParsedDocument {
  std::vector<ParsedTexFileDoc> tex_files;
  std::vector<ParsedBibFileDoc> bib_files;
  std::vector<ParsedRmdFileDoc> rmd_files;

  // Parses every file by its extension, in order; fails on the first unsupported extension.
  static std::variant<ParsedDocument, EngineError> from_sources(
      const std::vector<SourceFile>& files, Preparsed* preparsed = nullptr);

  // tex_files in order, then every R Markdown fragment, document by document.
  std::vector<const ParsedTexFileDoc*> all_tex_like_docs() const;
};

}  // namespace kvt
