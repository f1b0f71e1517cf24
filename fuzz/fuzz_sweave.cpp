// The Sweave rewrite, its source map, and the intake of an .Rnw file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "intake/document.hpp"
#include "intake/sweave.hpp"

namespace {

using kvt::fuzz::require;

// Character position of the start of every line.
std::vector<std::size_t> line_starts(const std::u32string& chars) {
  // Each '\n' records the next index as a line start. For example, "ab\nc" gives {0, 3}, and a
  // trailing newline adds a start equal to the length.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars[i] == U'\n') starts.push_back(i + 1);
  return starts;
}

}  // namespace

// Rewrites the text, checks its line structure and source map against the input, then runs the
// text through document intake as an .Rnw file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both front doors hand over valid UTF-8 only (the command refuses other
  // files, the module takes str), and this front-end counts on it.
  const std::string input = kvt::sanitize_utf8(kvt::fuzz::as_text(data, size));
  const std::string_view text = input;
  const kvt::RnwRewrite rewrite = kvt::rewrite_rnw(text);
  // Both rewriting entry points must produce byte-identical text, and so must repeating the
  // rewrite.
  require(kvt::wrap_rnw_chunks_as_sinput(text) == rewrite.text, "the two rewrites disagree");
  require(kvt::rewrite_rnw(text).text == rewrite.text, "rewriting twice gave different texts");

  // Both texts are decoded because the source map counts characters, not bytes.
  const std::u32string original = kvt::decode_utf8(text);
  const std::u32string rewritten = kvt::decode_utf8(rewrite.text);
  const std::vector<std::size_t> original_starts = line_starts(original);
  const std::vector<std::size_t> rewritten_starts = line_starts(rewritten);
  // Equal line-start counts mean the rewrite added and removed no newlines, which lets line i of
  // one text be paired with line i of the other.
  require(original_starts.size() == rewritten_starts.size(), "the rewrite moved lines");

  const kvt::SourceMap& map = rewrite.map;
  // The map must cover exactly the rewritten characters.
  require(map.length == rewritten.size(), "source map length is not the rewritten length",
          std::to_string(map.length) + " != " + std::to_string(rewritten.size()));
  require(map.lines.size() == rewritten_starts.size(), "source map line count is wrong");
  for (std::size_t i = 0; i < map.lines.size(); ++i) {
    const auto& line = map.lines[i];
    // Each map line must start where its rewritten line does and point to where the same-numbered
    // original line starts.
    require(line.start == rewritten_starts[i], "source map line start is wrong", std::to_string(i));
    require(line.original_start == original_starts[i], "source map original start is wrong",
            std::to_string(i));
    // A line marked columns_kept must have the same length in both texts, its end taken as the
    // next line's start or the text's end, line break included.
    if (line.columns_kept) {
      const std::size_t end_new =
          i + 1 < map.lines.size() ? rewritten_starts[i + 1] : rewritten.size();
      const std::size_t end_old =
          i + 1 < original_starts.size() ? original_starts[i + 1] : original.size();
      require(end_new - line.start == end_old - line.original_start,
              "a line that kept its columns changed length", std::to_string(i));
    }
  }
  // Spans carried back stay inside the submitted file.
  for (std::size_t start = 0; start <= map.length; start += 1 + map.length / 7) {
    for (std::size_t end = start; end <= map.length; end += 1 + map.length / 5) {
      // map_span may return nothing. Only the spans it does return are required to be ordered and
      // within the original characters.
      if (const auto span = map.map_span(start, end)) {
        require(span->first <= span->second, "mapped span is reversed");
        require(span->second <= original.size(), "mapped span runs past the file");
      }
    }
  }

  const std::vector<kvt::SourceFile> files{{"paper.Rnw", std::string(text)}};
  auto document = kvt::ParsedDocument::from_sources(files);
  auto* doc = std::get_if<kvt::ParsedDocument>(&document);
  // A sanitized .Rnw file must be accepted as exactly one TeX file, whose findings must then lie
  // inside the submitted text.
  require(doc != nullptr && doc->tex_files.size() == 1, "an .Rnw file was refused");
  kvt::fuzz::check_findings(files, doc->tex_files.front().violations);
  return 0;
}
