// The R Markdown front-end, front matter included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "intake/rmarkdown.hpp"

namespace {

using kvt::fuzz::require;

std::string summary(const kvt::ParsedRmdFileDoc& doc) {
  std::string out;
  for (const kvt::Violation& v : doc.violations)
    out += std::to_string(v.line) + v.message + ";";
  for (const auto& fragment : doc.fragments)
    out += std::to_string(fragment.tex.line_offset()) + ":" + kvt::dump_nodes(fragment.tex.nodes) +
           "|";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both front doors hand over valid UTF-8 only (the command refuses other
  // files, the module takes str), and this front-end counts on it.
  const std::string input = kvt::sanitize_utf8(kvt::fuzz::as_text(data, size));
  const std::string_view text = input;
  constexpr std::string_view path = "notes.Rmd";
  const kvt::ParsedRmdFileDoc doc = kvt::parse_rmd_source(path, text);
  kvt::fuzz::check_findings_in(path, text, doc.violations);

  const std::size_t lines = kvt::fuzz::line_lengths(path, text).size();
  for (const auto& fragment : doc.fragments) {
    require(fragment.path == path, "fragment names another file", fragment.path);
    kvt::fuzz::check_findings_in(path, text, fragment.violations);
    // A fragment's last line is still a line of the file.
    std::size_t fragment_lines = 1;
    for (char32_t c : fragment.tex.chars)
      fragment_lines += c == U'\n' ? 1 : 0;
    require(fragment.tex.line_offset() + fragment_lines <= lines, "fragment runs past the file",
            std::to_string(fragment.tex.line_offset()));
  }
  require(summary(kvt::parse_rmd_source(path, text)) == summary(doc),
          "parsing twice gave different documents");

  const std::string blanked = kvt::blank_markdown(text);
  require(kvt::char_count(blanked) == kvt::char_count(text), "blanking changed the length");
  return 0;
}
