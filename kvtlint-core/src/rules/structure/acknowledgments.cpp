#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/structure/checks.hpp"
#include "rules/structure/skeleton.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex ACKNOWLEDGEMENT_WORD_RE{R"re(\backnowledgement(s?)\b)re", Regex::kCaseInsensitive};

struct CharMatch {
  std::size_t start = 0;  // document positions
  std::size_t end = 0;
};

// Every match of ACKNOWLEDGEMENT_WORD_RE in the document, in order. The word
// cannot overlap itself and a heading's source never ends inside a word, so
// the first match inside a heading's source is the first of these that starts
// within it; one scan of the document serves every heading, however deeply
// headings nest in each other's titles.
std::vector<CharMatch> word_matches(const ParsedTex& tex) {
  std::vector<CharMatch> out;
  BytePositions positions(tex.source, 0);
  ACKNOWLEDGEMENT_WORD_RE->for_each(tex.source, [&](Span m) {
    const std::size_t start = positions.at(m.start);
    out.push_back(CharMatch{start, positions.at(m.end)});
    return true;
  });
  return out;
}

std::optional<CharMatch> first_match_within(const std::vector<CharMatch>& matches,
                                            std::size_t start, std::size_t end) {
  const auto it =
      std::lower_bound(matches.begin(), matches.end(), start,
                       [](const CharMatch& m, std::size_t pos) { return m.start < pos; });
  if (it == matches.end() || it->end > end) return std::nullopt;
  return *it;
}

}  // namespace

// Flags a heading spelled the British way: the journal writes
// "Acknowledgments". The fix drops the `e` after "acknowledg", keeping case.
//   \section*{Acknowledgements}   -> \section*{Acknowledgments}
//   \section{Acknowledgments}     -> accepted
std::vector<Violation> check_struct_002(const TexInput& input) {
  std::vector<Violation> out;
  const CharView chars = input.tex.chars;
  std::optional<std::vector<CharMatch>> matches;  // scanned when a title first needs them
  for (const SiteId id : macro_sites(input.facts, HEADINGS)) {
    const Site& site = input.facts.site(id);
    if (!ACKNOWLEDGEMENT_WORD_RE->is_match(heading_title(site))) continue;

    const std::string suggestion =
        "Use 'Acknowledgments' (American spelling) \u2014 not 'Acknowledgements'.";
    const Node& macro = *site.node();
    if (!matches) matches = word_matches(input.tex);
    const std::optional<CharMatch> m = first_match_within(*matches, macro.pos, macro.end());
    if (!m) {
      // The title came from a group written after the macro: nothing to point a fix at.
      out.push_back(
          tex_violation(input.path, input.line_index(), macro.pos, "KVT-STRUCT-002", suggestion));
      continue;
    }
    const CharView found = char_slice(chars, m->start, m->end);
    std::u32string replacement(found.begin(), found.end());
    replacement.erase(10, 1);  // the `e` after "acknowledg"
    const std::string found_utf8 = encode_utf8(found);
    const std::string replacement_utf8 = encode_utf8(replacement);
    Fix fix{replacement_utf8,
            fill_template("Replace {quoted_found} with American spelling {quoted_replacement}.",
                          {{"found", found_utf8}, {"replacement", replacement_utf8}}),
            m->start, m->end};
    out.push_back(tex_violation_with_fix(input.path, input.line_index(), macro.pos,
                                         "KVT-STRUCT-002", suggestion, std::move(fix)));
  }
  return out;
}

}  // namespace kvt
