#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "rules/capitalization/checks.hpp"
#include "rules/capitalization/words.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// Some word after the first of a comma-separated keyword is capitalised
// without being a name or an abbreviation.
bool keyword_offends(std::string_view entry) {
  bool first = true;
  std::size_t i = 0;
  while (i < entry.size()) {
    // Python white space, as str.split() cuts words.
    std::size_t s = i;
    while (s < entry.size()) {
      std::size_t next = s;
      if (!is_py_whitespace(decode_utf8_at(entry, next))) break;
      s = next;
    }
    if (s == entry.size()) break;
    std::size_t e = s;
    while (e < entry.size()) {
      std::size_t next = e;
      if (is_py_whitespace(decode_utf8_at(entry, next))) break;
      e = next;
    }
    const std::string_view word = entry.substr(s, e - s);
    i = e;
    if (first) {
      first = false;
      continue;
    }
    const std::string letters = caps::ascii_letters(word);
    if (!letters.empty() && letters.front() >= 'A' && letters.front() <= 'Z' &&
        !caps::proper_nouns().contains(letters) && !caps::is_small_word(letters) &&
        !caps::looks_like_abbrev(letters))
      return true;
  }
  return false;
}

}  // namespace

// Flags \Keywords{} entries written in title case; keywords are a
// comma-separated list in sentence case, names and abbreviations excepted.
//   \Keywords{Time Series, bootstrap}  -> \Keywords{time series, bootstrap}
//   accepted: \Keywords{time series, Markov chain, R}
std::vector<Violation> check_cap_004(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.macros("Keywords")) {
    const Site& site = input.facts.site(id);
    const Node* group = caps::heading_argument(*site.node(), site.siblings, site.index);
    if (group == nullptr) continue;
    const std::string text = caps::group_plain_text(group->children);
    std::string_view rest = text;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view entry = trim_py_ws(rest.substr(0, comma));
      if (!entry.empty() && keyword_offends(entry)) {
        out.push_back(tex_violation(input.path, input.line_index(), site.node()->pos, "KVT-CAP-004",
                                    "Use sentence case for keywords: do not capitalise words "
                                    "after the first in an entry (proper names and abbreviations "
                                    "excepted)."));
        break;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

}  // namespace kvt
