#include <string_view>

#include "base/regex.hpp"
#include "rules/operators/checks.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/term_mentions.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex SYMBOL_NOUN_RE{R"re(\b([a-z])-(value|statistic|values|statistics)\b)re"};

// Whether `text` holds a hyphen between a lower-case letter and a 'v' or an
// 's', as every SYMBOL_NOUN_RE match does; few prose runs do.
bool may_hold_symbol_noun(std::string_view text) {
  return char_between(text, '-', [](char before, char after) {
    return before >= 'a' && before <= 'z' && (after == 'v' || after == 's');
  });
}

}  // namespace

// KVT-OPER-001: a statistic named by a letter joined to its noun with a hyphen.
// The symbol is math and the noun is tied to it:
//   the p-value is small   ->  the $p$~value is small
// Only prose is read (not titles, math or code); "[p-value]", URLs, addresses
// and link targets are passed over, and "np-values" or "P-value" never match.
std::vector<Violation> check_oper_001(const TexInput& input) {
  std::vector<Violation> out;
  TermMentions mentions(input.facts);
  for (const SiteId id : input.facts.prose_runs()) {
    const Node& node = *input.facts.site(id).node();
    const std::string_view text = node.text();
    if (!may_hold_symbol_noun(text)) continue;
    BytePositions positions(node);
    for (const Captures& m : SYMBOL_NOUN_RE->captures_all(text)) {
      const Span whole = m.whole();
      if (whole.start > 0 && text[whole.start - 1] == '[') continue;
      const std::string_view found = text.substr(whole.start, whole.size());
      std::string replacement = "$";
      replacement += m.str(1);
      replacement += "$~";
      replacement += m.str(2);
      const std::size_t start = positions.at(whole.start);
      const std::size_t end = positions.at(whole.end);
      // Words of URLs, addresses and link targets, or pieces of longer words.
      if (!mentions.is_mention(id, start, end)) continue;
      std::string suggestion =
          "Replace " + py_repr(found) + " with '" + replacement + "' (italicized symbol, tie).";
      std::string description = "rewrite " + std::string(found) + " as " + replacement;
      out.push_back(tex_violation_with_fix(
          input.path, input.line_index(), start, "KVT-OPER-001", std::move(suggestion),
          Fix{std::move(replacement), std::move(description), start, end}));
    }
  }
  return out;
}

}  // namespace kvt
