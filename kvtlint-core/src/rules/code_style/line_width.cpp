#include <string>

#include "base/text.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// Some ancestor of the site is a listing whose lines are measured.
bool inside_measured_listing(const DocumentFacts& facts, SiteId id) {
  for (const Node* ancestor : facts.ancestors(id))
    if (ancestor->is_environment() && is_code_width_environment(ancestor->name())) return true;
  return false;
}

}  // namespace

// KVT-WIDTH-001: a listing line wider than the configured limit (80 columns by
// default). Lines that run past the page's type area are cut or overfull:
//   an 81-character line of R code inside Sinput  ->  wrap it
//   a line of exactly the limit                     accepted
// Width counts the characters of the line as the file has them, after the
// blanks at its end (and a carriage return) are dropped: a brace or backslash
// that was blanked for the parser (Sweave code) still counts. The whole body
// is measured, nested listings included, so a listing inside another (an
// Sinput inside a Schunk) is left to the outer one: each line is reported once.
std::vector<Violation> check_width_001(const TexInput& input) {
  std::vector<Violation> out;
  const CharView chars = input.tex.chars;
  const std::uint32_t limit = input.code_width;
  const std::string suggestion =
      "Wrap or reflow the code line to fit in " + std::to_string(limit) + " columns.";
  for (const SiteId id : environment_sites(input.facts, code_width_environment_names())) {
    const Node& env = *input.facts.site(id).node();
    if (env.children.empty() || inside_measured_listing(input.facts, id)) continue;
    const std::size_t start = std::min<std::size_t>(env.children.front().pos, chars.size());
    const std::size_t end = std::clamp(env.children.back().end(), start, chars.size());
    const std::uint32_t base = input.line_index().lineno_colno(start).first;
    std::uint32_t k = 0;
    std::size_t piece = start;
    while (piece <= end) {
      std::size_t stop = chars.find(U'\n', piece);
      if (stop == CharView::npos || stop > end) stop = end;
      std::size_t w = stop - piece;
      if (w > 0 && chars[piece + w - 1] == U'\r') --w;
      while (w > 0 && is_py_whitespace(chars[piece + w - 1]) &&
             is_py_whitespace(input.tex.written_char(piece + w - 1)))
        --w;
      if (w > limit) {
        out.push_back(make_violation(input.path, base + k, static_cast<std::uint32_t>(w),
                                     "KVT-WIDTH-001", suggestion, std::nullopt));
      }
      if (stop == end) break;
      piece = stop + 1;
      ++k;
    }
  }
  return out;
}

}  // namespace kvt
