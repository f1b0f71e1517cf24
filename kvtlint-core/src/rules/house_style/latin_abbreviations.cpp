#include <string_view>

#include "base/regex.hpp"
#include "rules/house_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex EG_IE_RE{R"re(\b(e\.g\.|i\.e\.))re"};

// Every EG_IE_RE match holds ".g." or ".e."; looking for the period first
// passes over most prose runs faster than the pattern.
bool may_hold_eg_ie(std::string_view text) {
  return text.find(".g.") != std::string_view::npos || text.find(".e.") != std::string_view::npos;
}

// The character at `pos`, or after the closing braces there: the comma of
// "\textit{i.e.}, so" belongs to the abbreviation inside the group. 0 at the end.
char32_t char_after_closing_braces(CharView chars, std::size_t pos) {
  while (pos < chars.size() && chars[pos] == U'}')
    ++pos;
  return pos < chars.size() ? chars[pos] : U'\0';
}

}  // namespace

// Flags "e.g." and "i.e." in prose without the comma the journal's style
// wants after them; the fix adds it.
//   see, e.g. the manual             -> see, e.g., the manual
// A tie or control space after the abbreviation is another node, so "e.g.~"
// counts as missing the comma too; a comma after the braces that close its
// group ("\textit{i.e.}, so") is its comma. Before a colon, a semicolon or
// closing punctuation ("(e.g.)") the finding comes without a fix.
std::vector<Violation> check_house_001(const TexInput& input) {
  std::vector<Violation> out;
  const CharView chars = input.tex.chars;
  for (const SiteId id : input.facts.prose_runs()) {
    const Node& node = *input.facts.site(id).node();
    const std::string_view text = node.text();
    if (!may_hold_eg_ie(text)) continue;
    BytePositions positions(node);
    EG_IE_RE->for_each(text, [&](Span m) {
      const std::size_t pos = positions.at(m.start);
      const std::size_t after = positions.at(m.end);
      const char32_t next = char_after_closing_braces(chars, after);
      if (next == U',') return true;
      const std::string_view match = text.substr(m.start, m.size());
      std::string suggestion =
          fill_template("Add a comma after {quoted_match}: '{match},'.", {{"match", match}});
      // "e.g.,:" and "(e.g.,)" are no English: before a colon, a semicolon or
      // closing punctuation the sentence wants rewording, not a comma.
      if (next == U':' || next == U';' || next == U')' || next == U']' || next == U'.' ||
          next == U'?' || next == U'!') {
        out.push_back(tex_violation(input.path, input.line_index(), pos, "KVT-HOUSE-001",
                                    std::move(suggestion)));
        return true;
      }
      Fix fix{".,", "insert comma after e.g. / i.e.", after - 1, after};
      out.push_back(tex_violation_with_fix(input.path, input.line_index(), pos, "KVT-HOUSE-001",
                                           std::move(suggestion), std::move(fix)));
      return true;
    });
  }
  return out;
}

}  // namespace kvt
