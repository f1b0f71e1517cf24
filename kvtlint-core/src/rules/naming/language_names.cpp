#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "rules/naming/checks.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/term_mentions.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// The token ending at byte `end` is called as a function: within the next
// four characters, after white space, comes '('.
bool is_function_call(std::string_view text, std::size_t end) {
  std::size_t i = end;
  for (int taken = 0; taken < 4 && i < text.size(); ++taken) {
    const char32_t c = decode_utf8_at(text, i);
    if (c == U'(') return true;
    if (!is_py_whitespace(c)) return false;
  }
  return false;
}

}  // namespace

// Flags a programming-language name written in a non-canonical spelling in
// running text, with a fix that writes the canonical one.
//   written in matlab and FORTRAN    -> written in MATLAB and Fortran
// Function calls (matlab(x), java (see below)), pieces of longer words, words
// of URLs, addresses and link targets, and text in \proglang{}, \code{},
// titles and metadata are left alone.
std::vector<Violation> check_name_001(const TexInput& input) {
  std::vector<Violation> out;
  const StringMap& canonical = TERMS().canonical;
  const KeyFilter filter(canonical);
  TermMentions mentions(input.facts);
  for (const SiteId id : input.facts.prose_runs()) {
    const Node& node = *input.facts.site(id).node();
    const std::string_view text = node.text();
    BytePositions positions(node);
    for_each_ascii_token(text, continues_term_token, [&](Span t) {
      const std::string_view token = text.substr(t.start, t.size());
      if (!filter.may_hold(token)) return true;
      const auto hit = canonical.find(token);
      if (hit == canonical.end()) return true;
      if (is_function_call(text, t.end)) return true;
      const std::size_t start = positions.at(t.start);
      const std::size_t end = positions.at(t.end);
      // Words of URLs, addresses and link targets are not names in prose.
      if (!mentions.is_mention(id, start, end)) return true;
      const std::string& canon = hit->second;
      Fix fix{canon,
              fill_template("Replace {quoted_found} with canonical {quoted_canonical}.",
                            {{"found", token}, {"canonical", canon}}),
              start, end};
      out.push_back(tex_violation_with_fix(
          input.path, input.line_index(), start, "KVT-NAME-001",
          fill_template("Use canonical form {quoted_canonical} instead of {quoted_found}.",
                        {{"canonical", canon}, {"found", token}}),
          std::move(fix)));
      return true;
    });
  }
  return out;
}

}  // namespace kvt
