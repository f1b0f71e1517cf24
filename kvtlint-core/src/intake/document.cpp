// Document intake: each submitted file parsed by its extension.
#include "intake/document.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.hpp"
#include "intake/bib/parser.hpp"
#include "intake/rmarkdown.hpp"
#include "intake/sweave.hpp"
#include "intake/tex/parser.hpp"

namespace kvt {

namespace {

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

ParsedTexFileDoc tex_file_doc(std::string path, ParsedTex tex) {
  ParsedTexFileDoc doc;
  doc.path = std::move(path);
  doc.tex = std::move(tex);
  return doc;
}

}  // namespace

std::variant<ParsedDocument, EngineError> ParsedDocument::from_sources(
    const std::vector<SourceFile>& files) {
  ParsedDocument document;
  for (const SourceFile& file : files) {
    std::string_view contents = file.contents;
    if (contents.size() >= 3 && contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
    const std::string lowered = ascii_lower(file.path);
    const std::string_view ext =
        lowered.size() >= 4 ? std::string_view(lowered).substr(lowered.size() - 4) : "";
    if (ext == ".tex" || ext == ".ltx") {
      document.tex_files.push_back(tex_file_doc(file.path, parse_tex_source(contents)));
    } else if (ext == ".bib") {
      ParsedBibFileDoc doc;
      doc.path = file.path;
      doc.chars = decode_utf8(contents);
      doc.library = parse_bibtex(std::u32string_view(doc.chars));
      document.bib_files.push_back(std::move(doc));
    } else if (ext == ".rnw") {
      RnwRewrite rewritten = rewrite_rnw(contents);
      ParsedTexFileDoc doc = tex_file_doc(file.path, parse_tex_source(rewritten.text));
      doc.source_map = std::make_shared<const SourceMap>(std::move(rewritten.map));
      document.tex_files.push_back(std::move(doc));
    } else if (ext == ".rmd") {
      document.rmd_files.push_back(parse_rmd_source(file.path, contents));
    } else {
      return EngineError{"unsupported file extension: '" + std::string(file_name_of(file.path)) +
                         "'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive)."};
    }
  }
  return document;
}

std::vector<const ParsedTexFileDoc*> ParsedDocument::all_tex_like_docs() const {
  std::vector<const ParsedTexFileDoc*> docs;
  for (const ParsedTexFileDoc& doc : tex_files)
    docs.push_back(&doc);
  for (const ParsedRmdFileDoc& rmd : rmd_files) {
    for (const ParsedTexFileDoc& fragment : rmd.fragments)
      docs.push_back(&fragment);
  }
  return docs;
}

}  // namespace kvt
