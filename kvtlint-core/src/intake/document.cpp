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

// Byte offset of the first byte that does not begin a valid UTF-8 sequence,
// or npos when the whole text is valid.
std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t before = i;
    if (decode_utf8_at(text, i) == 0xFFFD && i == before + 1) return before;
  }
  return std::string_view::npos;
}

std::string hex_byte(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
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
    const bool supported =
        ext == ".tex" || ext == ".ltx" || ext == ".bib" || ext == ".rnw" || ext == ".rmd";
    // The front-ends and the pattern engine take their text as valid UTF-8
    // without checking it again; a file that is not is refused here, once.
    const std::size_t bad = supported ? first_invalid_utf8(contents) : std::string_view::npos;
    if (bad != std::string_view::npos) {
      const std::size_t offset = bad + (file.contents.size() - contents.size());
      return EngineError{file.path + ": not valid UTF-8 (byte " +
                         hex_byte(static_cast<unsigned char>(contents[bad])) + " at offset " +
                         std::to_string(offset) + ")"};
    }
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
