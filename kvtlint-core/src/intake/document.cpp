// Document intake: each submitted file parsed by its extension.
#include "intake/document.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "base/text.hpp"
#include "intake/bib/parser.hpp"
#include "intake/rmarkdown.hpp"
#include "intake/sweave.hpp"
#include "intake/tex/parser.hpp"

namespace kvt {

namespace {

// Returns everything after the last '/', or the whole path when there is none; "dir/paper.doc"
// gives "paper.doc" for the error message.
std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Two uppercase hex digits after "0x", high nibble first: 0xC3 >> 4 is 12 and 0xC3 & 0x0F is 3, so
// the result is "0xC3".
std::string hex_byte(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace

// With rnw false the contents are parsed as given and source_map stays null; otherwise the
// rewritten text is parsed and its map carries positions back into the .Rnw file.
ParsedTexFileDoc parse_tex_file(std::string path, std::string_view contents, bool rnw) {
  ParsedTexFileDoc doc;
  doc.path = std::move(path);
  if (!rnw) {
    doc.tex = parse_tex_source(contents);
    return doc;
  }
  RnwRewrite rewritten = rewrite_rnw(contents);
  doc.tex = parse_tex_source(rewritten.text, TexSourceExtras{rewritten.rewritten, {}});
  doc.source_map = std::make_shared<const SourceMap>(std::move(rewritten.map));
  return doc;
}

namespace {

enum class FileKind { Tex, Rnw, Bib, Rmd };

// Per-file state shared by the checking loop and the parallel parse; the switch on `kind` fills
// exactly one of the three optionals.
struct Intake {
  FileKind kind = FileKind::Tex;
  // A view into the caller's SourceFile, so `files` must outlive the parse.
  std::string_view contents;  // without the byte-order mark
  std::optional<ParsedTexFileDoc> tex;
  std::optional<ParsedBibFileDoc> bib;
  std::optional<ParsedRmdFileDoc> rmd;
};

}  // namespace

std::variant<ParsedDocument, EngineError> ParsedDocument::from_sources(
    const std::vector<SourceFile>& files, Preparsed* preparsed) {
  // Every file is checked first, in order, so the error is always the first
  // file's; then the files are parsed side by side and kept in input order.
  std::vector<Intake> intakes(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    const SourceFile& file = files[index];
    std::string_view contents = file.contents;
    // The byte-order mark is dropped before the UTF-8 check and parsing; reported offsets add its
    // three bytes back.
    if (contents.size() >= 3 && contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
    const std::string lowered = ascii_lower(file.path);
    // Only the last four characters of the lowercased path decide the kind, so "Paper.RMD" gives
    // ".rmd"; a path shorter than four characters gets an empty extension and is refused.
    const std::string_view ext =
        lowered.size() >= 4 ? std::string_view(lowered).substr(lowered.size() - 4) : "";
    Intake& intake = intakes[index];
    intake.contents = contents;
    if (ext == ".tex" || ext == ".ltx") {
      intake.kind = FileKind::Tex;
    } else if (ext == ".rnw") {
      intake.kind = FileKind::Rnw;
    } else if (ext == ".bib") {
      intake.kind = FileKind::Bib;
    } else if (ext == ".rmd") {
      intake.kind = FileKind::Rmd;
    } else {
      return EngineError{"unsupported file extension: '" + std::string(file_name_of(file.path)) +
                         "'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive)."};
    }
    // Measured on the submitted contents, byte-order mark included.
    if (file.contents.size() >= kMaxFileBytes)
      return EngineError{file.path + ": too large to lint (" + std::string(kMaxFileSizeText) +
                         " or more)"};
    // The front-ends and the pattern engine take their text as valid UTF-8
    // without checking it again; a file that is not is refused here, once.
    const std::size_t bad = first_invalid_utf8(contents);
    if (bad != std::string_view::npos) {
      // Turns the offset back into one in the submitted file: a bad byte at 10 after a three-byte
      // mark is reported at offset 13.
      const std::size_t offset = bad + (file.contents.size() - contents.size());
      return EngineError{file.path + ": not valid UTF-8 (byte " +
                         hex_byte(static_cast<unsigned char>(contents[bad])) + " at offset " +
                         std::to_string(offset) + ")"};
    }
    const bool tex_like = intake.kind == FileKind::Tex || intake.kind == FileKind::Rnw;
    // The swap moves the earlier parse out and leaves its slot empty, so it is used at most once.
    if (tex_like && preparsed != nullptr && index < preparsed->size())
      intake.tex.swap((*preparsed)[index]);
  }

  // A file already parsed weighs 0, the others their byte count, so the largest unparsed files
  // start first.
  parallel_for_largest_first(
      files.size(),
      [&](std::size_t index) { return intakes[index].tex ? 0 : intakes[index].contents.size(); },
      [&](std::size_t index) {
        Intake& intake = intakes[index];
        const std::string& path = files[index].path;
        switch (intake.kind) {
          case FileKind::Tex:
          case FileKind::Rnw:
            // Parsed here only when no earlier parse was taken from `preparsed`.
            if (!intake.tex)
              intake.tex.emplace(
                  parse_tex_file(path, intake.contents, intake.kind == FileKind::Rnw));
            break;
          case FileKind::Bib: {
            ParsedBibFileDoc& doc = intake.bib.emplace();
            doc.path = path;
            // Checked as valid UTF-8 above.
            doc.decoded = DecodedChars(intake.contents, character_range(intake.contents).widest);
            doc.chars = doc.decoded.view();
            doc.library = parse_bibtex(doc.chars);
            break;
          }
          case FileKind::Rmd:
            intake.rmd.emplace(parse_rmd_source(path, intake.contents));
            break;
        }
      });

  ParsedDocument document;
  // Moving results out in intake order keeps each kind's list in input order, however the parallel
  // parse finished.
  for (Intake& intake : intakes) {
    if (intake.tex) document.tex_files.push_back(std::move(*intake.tex));
    if (intake.bib) document.bib_files.push_back(std::move(*intake.bib));
    if (intake.rmd) document.rmd_files.push_back(std::move(*intake.rmd));
  }
  return document;
}

// Pointers into tex_files and the R Markdown fragments; they stay valid only while those vectors
// are not changed or moved.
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
