// The tolerant BibTeX parser and the intake of a .bib file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "intake/bib/parser.hpp"
#include "intake/document.hpp"

namespace {

using kvt::fuzz::require;

// Flattens each entry's type, key, line and fields, in order, plus the two duplicate-key counts,
// into one string. Two parses can then be compared by plain equality, where entry order and field
// order both count.
std::string summary(const kvt::Library& library) {
  std::string out;
  for (const kvt::Entry& e : library.entries) {
    out += e.entry_type + "{" + e.key + "@" + std::to_string(e.line) + ":";
    for (const kvt::Field& f : e.fields)
      out += f.name + "=" + f.value + ";";
    out += "}";
  }
  out += "|" + std::to_string(library.duplicate_block_keys.size()) + "|" +
         std::to_string(library.duplicate_field_keys.size());
  return out;
}

}  // namespace

// Parses the raw bytes, checks line ranges and lower-casing, checks that parsing again and parsing
// decoded characters give identical summaries, and then runs the same text through document
// intake.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvt::fuzz::as_text(data, size);
  const kvt::Library library = kvt::parse_bibtex(text);

  // One more than the number of '\n' bytes. For example, "a\nb\n" gives 3, so every entry line
  // must be at most 2.
  std::size_t lines = 1;
  for (char c : text)
    lines += c == '\n' ? 1 : 0;
  for (const kvt::Entry& e : library.entries) {
    require(e.line < lines, "entry line outside the file", e.key);
    require(kvt::ascii_lower(e.entry_type) == e.entry_type, "entry type not lower-cased");
    for (const kvt::Field& f : e.fields)
      require(kvt::ascii_lower(f.name) == f.name, "field name not lower-cased", f.name);
  }

  const std::string first = summary(library);
  require(summary(kvt::parse_bibtex(text)) == first, "parsing twice gave different libraries");
  // The text decoded to characters must parse to the same summary as the bytes, entry lines and
  // duplicate counts included.
  require(summary(kvt::parse_bibtex(kvt::decode_utf8(text))) == first,
          "byte and character parses disagree");

  const std::vector<kvt::SourceFile> files{{"refs.bib", std::string(text)}};
  auto document = kvt::ParsedDocument::from_sources(files);
  // This is null whenever intake returned something other than a parsed document, such as an
  // EngineError.
  auto* doc = std::get_if<kvt::ParsedDocument>(&document);
  // Intake refuses text that is not UTF-8, and only that, naming the problem;
  // the parser above still had to cope with it.
  if (!kvt::is_valid_utf8(text)) {
    const auto* error = std::get_if<kvt::EngineError>(&document);
    require(error != nullptr && error->message.find("not valid UTF-8") != std::string::npos,
            "a .bib file that is not UTF-8 was not refused as such");
    return 0;
  }
  // Valid UTF-8 must always be accepted, and it must yield exactly one .bib file whose findings
  // are bounds-checked.
  require(doc != nullptr && doc->bib_files.size() == 1, "a .bib file was refused");
  kvt::fuzz::check_findings(files, doc->bib_files.front().violations);
  return 0;
}
