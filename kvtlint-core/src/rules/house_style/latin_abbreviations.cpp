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

}  // namespace

// Flags "e.g." and "i.e." in prose without the comma the journal's style
// wants after them; the fix adds it.
//   see, e.g. the manual             -> see, e.g., the manual
// A tie, control space or closing brace after the abbreviation is another
// node, so "e.g.~" counts as missing the comma too.
std::vector<Violation> check_house_001(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.prose_runs()) {
    const Node& node = *input.facts.site(id).node();
    const std::string_view text = node.text();
    if (!may_hold_eg_ie(text)) continue;
    BytePositions positions(node);
    EG_IE_RE->for_each(text, [&](Span m) {
      if (m.end < text.size() && text[m.end] == ',') return true;
      const std::string_view match = text.substr(m.start, m.size());
      const std::size_t pos = positions.at(m.start);
      const std::size_t last = positions.at(m.end) - 1;
      Fix fix{".,", "insert comma after e.g. / i.e.", last, last + 1};
      out.push_back(tex_violation_with_fix(
          input.path, input.line_index(), pos, "KVT-HOUSE-001",
          fill_template("Add a comma after {quoted_match}: '{match},'.", {{"match", match}}),
          std::move(fix)));
      return true;
    });
  }
  return out;
}

}  // namespace kvt
