// The TeX front-end: neutralization and the parse into a node tree, then the
// whole intake of a .tex file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "intake/document.hpp"
#include "intake/tex/parser.hpp"

namespace {

using kvt::Node;
using kvt::fuzz::require;

// Nodes in `nodes` lie end to end from `from` to `to`; every node's own
// children and argument slots stay inside it.
void check_tiling(const kvt::NodeList& nodes, std::size_t from, std::size_t to) {
  std::size_t at = from;
  for (const Node& node : nodes) {
    require(node.pos == at, "nodes do not tile the text", std::to_string(node.pos));
    at = node.end();
    require(at <= to, "node runs past its parent", std::to_string(at));
    if (!node.children.empty()) {
      const std::size_t first = node.children.front().pos;
      require(first >= node.pos, "children start before their node");
      check_tiling(node.children, first, node.end());
    }
    for (const auto& arg : node.args) {
      if (!arg) continue;
      require(arg->pos >= node.pos && arg->end() <= node.end(), "argument outside its macro");
      if (!arg->children.empty())
        check_tiling(arg->children, arg->children.front().pos, arg->end());
    }
  }
  if (!nodes.empty()) require(at <= to, "nodes run past their parent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvt::fuzz::as_text(data, size);
  const kvt::ParsedTex parsed = kvt::parse_tex_source(text);

  // Neutralization keeps every character where it was, so positions in the
  // parsed text are positions in the file.
  const std::u32string submitted = kvt::decode_utf8(text);
  require(parsed.chars.size() == submitted.size(), "neutralization changed the character count");
  for (std::size_t i = 0; i < submitted.size(); ++i)
    require((submitted[i] == U'\n') == (parsed.chars[i] == U'\n'),
            "neutralization moved a line end", std::to_string(i));
  require(kvt::encode_utf8(parsed.chars) == parsed.source, "source and chars disagree");
  require(kvt::is_valid_utf8(parsed.source), "parsed source is not valid UTF-8");

  check_tiling(parsed.nodes, 0, parsed.chars.size());
  if (!parsed.nodes.empty())
    require(parsed.nodes.back().end() == parsed.chars.size(), "top-level nodes stop short");

  const kvt::ParsedTex again = kvt::parse_tex_source(text);
  require(kvt::dump_nodes(again.nodes) == kvt::dump_nodes(parsed.nodes),
          "parsing the same text twice gave different trees");

  const std::vector<kvt::SourceFile> files{{"paper.tex", std::string(text)}};
  auto document = kvt::ParsedDocument::from_sources(files);
  auto* doc = std::get_if<kvt::ParsedDocument>(&document);
  // Intake refuses text that is not UTF-8, and only that, naming the problem;
  // the parser above still had to cope with it.
  if (!kvt::is_valid_utf8(text)) {
    const auto* error = std::get_if<kvt::EngineError>(&document);
    require(error != nullptr && error->message.find("not valid UTF-8") != std::string::npos,
            "a .tex file that is not UTF-8 was not refused as such");
    return 0;
  }
  require(doc != nullptr && doc->tex_files.size() == 1, "a .tex file was refused");
  kvt::fuzz::check_findings(files, doc->tex_files.front().violations);
  return 0;
}
