#include <string>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex CODE_001_MARKER_RE{R"re(^#+\s*)re"};

}  // namespace

// KVT-CODE-001: a code listing holds a '#' comment. The journal wants the
// explanation in the surrounding text, not in the listing:
//   \begin{Sinput}  R> x <- 1 # set x   \end{Sinput}   -> say "set x" in prose
//   \begin{Sinput}  R> x <- 1           \end{Sinput}   accepted
// Only a '#' run followed by blanks and then something counts ("#!/bin/sh" and
// "x #tight" do not); one finding per environment, at its first comment.
std::vector<Violation> check_code_001(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : environment_sites(input.facts, code_style_environment_names())) {
    const Node& env = *input.facts.site(id).node();
    for (const Node& child : env.children) {
      if (!child.is_chars()) continue;
      const std::optional<Span> hit = find_comment_line(child.text());
      if (!hit) continue;
      const std::size_t pos = BytePositions(child).at(hit->start);
      // Quoted as the file has it ('%' and '$' were masked in the listing).
      const std::string matched = input.tex.written_text(
          pos, pos + char_count(child.text().substr(hit->start, hit->size())));
      std::string_view comment = matched;
      if (const auto marker = CODE_001_MARKER_RE->find(matched)) comment.remove_prefix(marker->end);
      out.push_back(tex_violation(
          input.path, input.line_index(), pos, "KVT-CODE-001",
          "Move the comment into the surrounding LaTeX text: '" + identifier(comment, 40) + "'."));
      break;
    }
  }
  return out;
}

}  // namespace kvt
