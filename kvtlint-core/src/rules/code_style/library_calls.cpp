#include "base/regex.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex LIBRARY_UNQUOTED_RE{
    R"re(\b(?:library|data|require|requireNamespace)\(\s*([A-Za-z][A-Za-z0-9_.]*)\s*[,)])re"};

}  // namespace

// KVT-CODE-002: library(), data(), require() or requireNamespace() called with
// an unquoted name. The journal's listings quote it, which also works when the
// name is held in a variable of the same name:
//   library(MASS)     ->  library("MASS")
//   data(iris, package = "datasets")  ->  data("iris", package = "datasets")
// The fix quotes the argument alone; the example shows the call with only the
// argument quoted, so a short name such as data(a) reads data("a").
std::vector<Violation> check_code_002(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : environment_sites(input.facts, code_style_environment_names())) {
    const Node& env = *input.facts.site(id).node();
    for (const Node& child : env.children) {
      if (!child.is_chars()) continue;
      const std::string_view text = child.text();
      BytePositions positions(child);
      for (const Captures& m : LIBRARY_UNQUOTED_RE->captures_all(text)) {
        const Span whole = m.whole();
        const Span name = *m.span(1);
        std::string quoted(1, '"');
        quoted += m.str(1);
        quoted += '"';
        std::string example(text.substr(whole.start, name.start - whole.start));
        example += quoted;
        example += text.substr(name.end, whole.end - name.end);
        const std::size_t pos = positions.at(whole.start);
        const std::size_t name_start = positions.at(name.start);
        const std::size_t name_end = positions.at(name.end);
        out.push_back(tex_violation_with_fix(
            input.path, input.line_index(), pos, "KVT-CODE-002",
            "Quote the argument: e.g., " + example + ".",
            Fix{quoted, "quote first argument to library() / data()", name_start, name_end}));
      }
    }
  }
  return out;
}

}  // namespace kvt
