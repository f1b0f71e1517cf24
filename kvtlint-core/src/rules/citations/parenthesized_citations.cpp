// KVT-CITE-003: citations written inside hand-made parentheses.
//
// The enclosing parentheses of every citation are found by two sweeps over the
// document's characters, one forward and one backward, so a document with a
// great many citations on one long line costs the length of the line once,
// not once per citation.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "rules/citations/checks.hpp"
#include "rules/support/ascii_stops.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 4> PAREN_CITE_MACROS = {"cite", "citep", "citet",
                                                               "citeauthor"};
constexpr std::string_view kCiteyear = "\\citeyear";
constexpr std::size_t kKeyIdentifierChars = 60;

// The places where the parenthesis sweeps change state, in ascending order,
// found by one pass over the characters: each '(' and ')', and each blank line
// seen from either side (a forward sweep drops its open parentheses at the
// line feed that ends the blank line, a backward sweep at the one that starts
// it). The sweeps then step over these alone instead of every character.
//
// The lists hold about one entry per twenty characters, so positions are kept
// in 32 bits when the text allows (`Pos`), which halves the rule's memory.
enum ParenKind : std::uint8_t { kOpen, kClose, kBlankForward, kBlankBackward };
template <typename Pos>
struct ParenEvent {
  Pos pos;
  ParenKind kind;
};

// For each position in `queries` (ascending), the nearest '(' before it that
// no ')' between them closes, with no blank line in between; none when there
// is no such parenthesis.
template <typename Pos>
std::vector<std::optional<std::size_t>> opening_parens(const std::vector<ParenEvent<Pos>>& events,
                                                       const std::vector<std::size_t>& queries) {
  std::vector<std::optional<std::size_t>> out;
  out.reserve(queries.size());
  std::vector<std::size_t> open;
  std::size_t e = 0;
  for (const std::size_t query : queries) {
    for (; e < events.size() && events[e].pos < query; ++e) {
      switch (events[e].kind) {
        case kOpen:
          open.push_back(events[e].pos);
          break;
        case kClose:
          if (!open.empty()) open.pop_back();
          break;
        case kBlankForward:
          open.clear();  // a blank line ends every parenthesis
          break;
        case kBlankBackward:
          break;
      }
    }
    out.push_back(open.empty() ? std::nullopt : std::optional<std::size_t>(open.back()));
  }
  return out;
}

// For each position in `queries` (any order), the nearest ')' at or after it
// that no '(' between them opens, with no blank line in between.
template <typename Pos>
std::vector<std::optional<std::size_t>> closing_parens(std::size_t length,
                                                       const std::vector<ParenEvent<Pos>>& events,
                                                       const std::vector<std::size_t>& queries) {
  std::vector<std::size_t> order(queries.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return queries[x] > queries[y]; });
  std::vector<std::optional<std::size_t>> out(queries.size());
  std::vector<std::size_t> close;
  std::size_t e = events.size();
  for (const std::size_t k : order) {
    const std::size_t query = queries[k];
    if (query >= length) continue;  // nothing after the citation
    for (; e > 0 && events[e - 1].pos >= query; --e) {
      switch (events[e - 1].kind) {
        case kClose:
          close.push_back(events[e - 1].pos);
          break;
        case kOpen:
          if (!close.empty()) close.pop_back();
          break;
        case kBlankBackward:
          close.clear();
          break;
        case kBlankForward:
          break;
      }
    }
    if (!close.empty()) out[k] = close.back();
  }
  return out;
}

// Ascending positions of one character.
template <typename Pos>
class Occurrences {
 public:
  void add(std::size_t position) { positions_.push_back(static_cast<Pos>(position)); }
  // The first occurrence at or after `from`.
  std::optional<std::size_t> next(std::size_t from) const {
    const auto it = std::lower_bound(positions_.begin(), positions_.end(), from);
    if (it == positions_.end()) return std::nullopt;
    return *it;
  }
  bool any_in(std::size_t from, std::size_t to) const {
    const auto found = next(from);
    return found && *found < to;
  }

 private:
  std::vector<Pos> positions_;
};

// Everything the rule asks of the text, gathered by one pass over it: the
// parenthesis events and where the characters that end a key group, an
// option and a definition's parameter are.
template <typename Pos>
struct DocumentScan {
  DocumentScan(CharView text, std::string_view utf8) : chars(text) {
    // Room for what a manuscript usually holds (parentheses are one character
    // in fifty or so), so the list is not copied as it grows; room reserved
    // and not used is never touched.
    events.reserve(utf8.size() / 32 + 16);
    static constexpr AsciiStopSet kStops("()\n}]#\\");
    AsciiStopScanner scan(utf8, kStops);
    while (scan.next()) {
      const std::size_t i = scan.position();
      switch (scan.stop()) {
        case '(':
          add_event(i, kOpen);
          break;
        case ')':
          add_event(i, kClose);
          break;
        case '\n': {
          // A blank line: only blanks between this line feed and the last
          // one. They are ASCII, so bytes and characters step back alike, and
          // no event was recorded after that line feed: the order stays
          // ascending.
          std::size_t before = scan.byte();
          while (before > 0 && is_line_blank(utf8[before - 1]))
            --before;
          if (before > 0 && utf8[before - 1] == '\n') {
            add_event(i - (scan.byte() - (before - 1)), kBlankBackward);
            add_event(i, kBlankForward);
          }
          break;
        }
        case '}':
          close_brace.add(i);
          break;
        case ']':
          close_bracket.add(i);
          break;
        case '#':
          hash.add(i);
          break;
        default:  // a backslash
          if (utf8.substr(scan.byte(), kCiteyear.size()) == kCiteyear)
            citeyears.push_back(static_cast<Pos>(i));
          break;
      }
    }
  }
  static bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  void add_event(std::size_t pos, ParenKind kind) {
    events.push_back({static_cast<Pos>(pos), kind});
  }

  CharView chars;
  std::vector<ParenEvent<Pos>> events;
  Occurrences<Pos> close_brace;
  Occurrences<Pos> close_bracket;
  Occurrences<Pos> hash;
  std::vector<Pos> citeyears;
};

// The key group of the citation written at `m`: the characters between the
// first '{' after the command (and one optional [...]) and the next '}', as
// `^\\[a-zA-Z]+\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}` reads them from `m`.
template <typename Pos>
std::optional<std::pair<std::size_t, std::size_t>> key_group(const DocumentScan<Pos>& scan,
                                                             std::size_t m) {
  const CharView chars = scan.chars;
  std::size_t i = m;
  if (i >= chars.size() || chars[i] != U'\\') return std::nullopt;
  ++i;
  const std::size_t letters = i;
  while (i < chars.size() && chars[i] < 0x80 && std::isalpha(static_cast<int>(chars[i])) != 0)
    ++i;
  if (i == letters) return std::nullopt;
  while (i < chars.size() && is_unicode_whitespace(chars[i]))
    ++i;
  if (i < chars.size() && chars[i] == U'[') {
    const auto bracket = scan.close_bracket.next(i + 1);
    if (!bracket) return std::nullopt;
    i = *bracket + 1;
    while (i < chars.size() && is_unicode_whitespace(chars[i]))
      ++i;
  }
  if (i >= chars.size() || chars[i] != U'{') return std::nullopt;
  const auto brace = scan.close_brace.next(i + 1);
  if (!brace) return std::nullopt;
  return std::make_pair(i + 1, *brace);
}

// identifier(keys, 60) read only as far as the 60 characters it keeps.
std::string key_identifier(CharView keys) {
  std::u32string out;
  bool gap = false;
  for (const char32_t c : keys) {
    if (out.size() >= kKeyIdentifierChars) break;
    if (is_py_whitespace(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out += U' ';
      gap = false;
      if (out.size() >= kKeyIdentifierChars) break;
    }
    out += c;
  }
  return encode_utf8(out);
}

bool only_whitespace_before(CharView chars, std::size_t from, std::size_t to) {
  // Reads backwards from `to`, so the blanks right before a citation are read
  // by that citation alone.
  for (std::size_t i = to; i > from; --i)
    if (!is_py_whitespace(chars[i - 1])) return false;
  return true;
}

bool only_whitespace_after(CharView chars, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!is_py_whitespace(chars[i])) return false;
  return true;
}

// The findings for `sites`, the citation macros in walk order, with the
// text's positions held as `Pos`.
template <typename Pos>
std::vector<Violation> paren_citations(const TexInput& input, const std::vector<SiteId>& sites) {
  std::vector<Violation> out;
  const CharView chars = input.tex.chars;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
  for (const SiteId id : sites) {
    const Node& node = *input.facts.site(id).node();
    starts.push_back(node.pos);
    ends.push_back(node.end());
  }
  const DocumentScan<Pos> scan(chars, input.tex.source);
  const std::vector<std::optional<std::size_t>> opens = opening_parens(scan.events, starts);
  const std::vector<std::optional<std::size_t>> closes =
      closing_parens(chars.size(), scan.events, ends);
  std::unordered_set<std::size_t> reported;

  for (std::size_t k = 0; k < sites.size(); ++k) {
    const Node& macro = *input.facts.site(sites[k]).node();
    const std::size_t m = macro.pos;
    if (m == 0 || reported.contains(m) || !opens[k] || !closes[k]) continue;
    const std::size_t open = *opens[k];
    const std::size_t close = *closes[k];
    const auto keys = key_group(scan, m);
    if (keys && scan.hash.any_in(keys->first, keys->second)) continue;  // \cite{#1} in a definition
    if (macro.name() == "citeauthor") {
      // (\citeauthor{x} \citeyear{x}) is a parenthetical citation; the author
      // alone in parentheses is not.
      const auto year = std::lower_bound(scan.citeyears.begin(), scan.citeyears.end(), open);
      if (year == scan.citeyears.end() || *year + kCiteyear.size() > close + 1) continue;
    }
    reported.insert(m);
    std::string suggestion =
        "Citation inside parens: replace (\\cite{...}) with \\citep{...}, or use \\citealp{...} "
        "when additional text shares the parens";
    const std::string id =
        keys ? key_identifier(chars.substr(keys->first, keys->second - keys->first)) : "";
    suggestion += id.empty() ? "." : ": '" + id + "'.";
    const std::size_t end = std::min(macro.end(), chars.size());
    if (macro.name() == "cite" && only_whitespace_before(chars, open + 1, m) &&
        only_whitespace_after(chars, end, close)) {
      Fix fix{"\\citep" + encode_utf8(char_slice(chars, m + 5, end)),
              "Replace (\\cite{...}) with \\citep{...}.", open, close + 1};
      out.push_back(tex_violation_with_fix(input.path, input.line_index(), m, "KVT-CITE-003",
                                           std::move(suggestion), std::move(fix)));
    } else {
      out.push_back(
          tex_violation(input.path, input.line_index(), m, "KVT-CITE-003", std::move(suggestion)));
    }
  }
  return out;
}

}  // namespace

// Flags a citation inside hand-written parentheses: natbib's \citep already
// sets the parentheses, and (\cite{x}) breaks the author-year style.
//   (\cite{Smith2020})                 -> \citep{Smith2020}
//   (see \cite{Smith2020})             -> \citep[see][]{Smith2020} or \citealp
//   (\citeauthor{x} \citeyear{x})      -> \citep{x}
std::vector<Violation> check_cite_003(const TexInput& input) {
  std::vector<SiteId> sites;
  for (const std::string_view name : PAREN_CITE_MACROS) {
    const std::span<const SiteId> ids = input.facts.macros(name);
    sites.insert(sites.end(), ids.begin(), ids.end());
  }
  if (sites.empty()) return {};
  std::sort(sites.begin(), sites.end());  // walk order: ascending positions
  if (input.tex.chars.size() <= std::numeric_limits<std::uint32_t>::max())
    return paren_citations<std::uint32_t>(input, sites);
  return paren_citations<std::size_t>(input, sites);
}

}  // namespace kvt
