// The recursive-descent TeX parser over characters.
//
// Nesting guard. Each `parse_nodelist` call knows its depth: the top-level
// list is depth 0, and every construct opened from a list at depth d (brace
// group, math, environment, argument group) parses its content at depth d + 1.
// When a list's depth has reached kMaxNesting, nothing is opened any more:
//   - `{`, `$`, `$$`, `\[` and `\(` are read as ordinary characters (they join
//     the pending run of the current list);
//   - `\begin` is a `Macro` named `begin` without slots (the shape the parser
//     already gives `\begin` without `{`), and the `{name}` after it is then
//     ordinary text because `{` no longer opens;
//   - a macro with an argument specification takes no slots at all, as if it
//     had no specification; whatever would have been its arguments is read as
//     the following text of the same list.
// Stop conditions are still tested first, so closing delimiters of the
// enclosing constructs keep closing them. `\verb` and comments open nothing
// and behave as usual. Every list still tiles its text, and the tree depth
// stays below a small multiple of kMaxNesting, which bounds the recursion of
// the traversals and of node destruction as well.
#include "intake/tex/parser.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "base/parallel.hpp"
#include "base/text.hpp"
#include "intake/tex/argspecs.hpp"
#include "intake/tex/neutralize.hpp"
#include "intake/tex/walk.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvt {

namespace {

enum class StopKind : std::uint8_t {
  EndOfInput,
  CloseBrace,
  CloseBracket,
  InlineDollar,
  DisplayDollars,
  CloseDisplayMath,
  CloseInlineMath,
  EndEnvironment,
};

struct Stop {
  StopKind kind = StopKind::EndOfInput;
  std::u32string_view end_tag;  // `\end{name}` for EndEnvironment
};

inline bool is_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'@';
}

// Characters at which parse_nodelist has anything to do besides extending the
// pending run: stop characters, openers, comment, and the first characters of
// the special tokens.
constexpr std::string_view kInterestingChars = "\\{}]$%-!'?`&~";

struct Interesting {
  std::array<bool, 128> table{};
  constexpr Interesting() {
    for (char c : kInterestingChars)
      table[static_cast<unsigned char>(c)] = true;
  }
};
constexpr Interesting kInteresting{};

inline bool is_interesting(char32_t c) {
  return c < 128 && kInteresting.table[c];
}

// The first interesting byte of an ASCII text at or after `p`, or `n`. Runs
// of plain text are most of a manuscript's bytes, so sixteen are tested at
// once where the machine allows.
inline std::size_t plain_ascii_run_end(const char* bytes, std::size_t p, std::size_t n) {
#if defined(__SSE2__)
  for (; p + 16 <= n; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    __m128i hits = _mm_setzero_si128();
    for (const char c : kInterestingChars)
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (p < n && !kInteresting.table[static_cast<unsigned char>(bytes[p])])
    ++p;
  return p;
}

struct SpecialToken {
  std::u32string_view chars;
  std::string_view utf8;
};
// Tried in this order: `---` before `--`.
constexpr std::array<SpecialToken, 8> kSpecialTokens = {{
    {U"---", "---"},
    {U"!`", "!`"},
    {U"''", "''"},
    {U"--", "--"},
    {U"?`", "?`"},
    {U"``", "``"},
    {U"&", "&"},
    {U"~", "~"},
}};

using Slots = std::vector<std::optional<Node>>;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

class Parser {
 public:
  // Depths run from 0 to kMaxNesting (nothing opens at kMaxNesting), so the
  // scratch lists are allocated once and never move.
  // `source` is `chars` as UTF-8: node texts are copied from it.
  Parser(CharView chars, std::string_view source)
      : c_(chars),
        ascii_(chars.ascii_bytes()),
        n_(chars.size()),
        source_(source),
        scratch_(kMaxNesting + 1) {
    // Non-ASCII characters are few in a manuscript: one entry each says how
    // many bytes more than characters the text holds after it. An ASCII text
    // needs none.
    if (ascii_ != nullptr) return;
    std::size_t at = 0;
    std::size_t position = 0;
    std::size_t extra = 0;
    while (at < source.size()) {
      const std::size_t ascii_end = ascii_run_end(source, at);
      position += ascii_end - at;
      at = ascii_end;
      if (at == source.size()) break;
      const std::size_t lead = at;
      decode_utf8_at(source, at);
      extra += at - lead - 1;
      wide_.push_back({++position, extra});
    }
  }

  // Takes the inline macros (byte offsets) as character positions.
  void set_inline_macros(std::span<const InlineMacro> macros) {
    inline_.reserve(macros.size());
    for (const InlineMacro& m : macros) {
      const std::size_t start = char_of(m.start);
      const std::size_t end = char_of(m.end);
      const std::size_t key_start = char_of(m.key_start);
      const std::size_t key_end = char_of(m.key_end);
      const bool well_formed = start < end && end <= n_ && start <= key_start &&
                               key_start < key_end && key_end <= end &&
                               (inline_.empty() || inline_.back().end <= start);
      if (well_formed) inline_.push_back({start, end, key_start, key_end, m.name});
    }
  }

  // The changed characters by position: `masked` lists the bytes that
  // neutralization changed in `text` (which holds what they were),
  // `rewritten` those the front-end changed before.
  std::vector<ParsedTex::RewrittenChar> rewritten_chars(
      std::string_view text, const std::vector<std::size_t>& masked,
      std::span<const RewrittenByte> rewritten) const {
    std::vector<ParsedTex::RewrittenChar> out;
    out.reserve(masked.size() + rewritten.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < masked.size() || j < rewritten.size()) {
      std::size_t byte;
      char written;
      if (j == rewritten.size() || (i < masked.size() && masked[i] < rewritten[j].offset)) {
        byte = masked[i++];
        written = text[byte];
      } else {
        byte = rewritten[j].offset;
        written = rewritten[j++].written;
        if (byte >= text.size()) continue;
      }
      ParsedTex::RewrittenChar& entry = out.emplace_back();
      entry.pos = char_of(byte);
      entry.written = written;
    }
    return out;
  }

  // The character position of byte `byte` of the text.
  std::size_t char_of(std::size_t byte) const {
    const auto after =
        std::upper_bound(wide_.begin(), wide_.end(), byte,
                         [](std::size_t b, const Wide& w) { return b < w.after + w.extra; });
    return byte - (after == wide_.begin() ? 0 : std::prev(after)->extra);
  }

  std::pair<NodeList, std::size_t> parse_nodelist(std::size_t start, Stop stop, std::size_t depth);

  // What a walk of the lists made so far meets (see ParsedTex::walk_size).
  ParsedTex::WalkSize walk_size() const { return walked_; }

 private:
  std::pair<SlotList, std::size_t> parse_args(std::string_view spec, std::size_t start,
                                              std::size_t depth);
  std::pair<Node, std::size_t> parse_environment(std::size_t b, std::size_t w, std::size_t depth);

  // Stop test at p: the returned end, or nothing when the stop does not hold.
  std::optional<std::size_t> stop_end(std::size_t p, const Stop& stop) const;

  bool starts_with(std::size_t pos, std::u32string_view s) const {
    return pos <= n_ && n_ - pos >= s.size() && c_.substr(pos, s.size()) == s;
  }

  // The byte offset in `source_` of character position `pos`.
  std::size_t byte_of(std::size_t pos) const {
    const auto after = std::upper_bound(wide_.begin(), wide_.end(), pos,
                                        [](std::size_t p, const Wide& w) { return p < w.after; });
    return pos + (after == wide_.begin() ? 0 : std::prev(after)->extra);
  }

  // chars[start..end] as a slice of the UTF-8 text.
  std::string_view utf8(std::size_t start, std::size_t end) const {
    const std::size_t from = byte_of(start);
    return source_.substr(from, byte_of(end) - from);
  }

  // Appends a node in place (no temporary Node to move).
  static Node& add(std::vector<Node>& nodes, NodeKind kind, std::size_t pos, std::size_t len) {
    Node& node = nodes.emplace_back();
    node.kind = kind;
    node.pos = pos;
    node.len = len;
    return node;
  }

  // `pending` is the start of the current run of ordinary characters, or kNone.
  void flush_chars(std::vector<Node>& nodes, std::size_t& pending, std::size_t pos) const {
    if (pending != kNone && pending < pos) {
      add(nodes, NodeKind::Chars, pending, pos - pending).set_text(utf8(pending, pos));
    }
    pending = kNone;
  }

  // White space skipping with the blank-line rule.
  std::size_t skip_whitespace(std::size_t p) const {
    const std::size_t first = p;
    while (p < n_ && is_unicode_whitespace(c_[p])) {
      if (p > first && c_[p] == U'\n' && c_[p - 1] == U'\n') return p - 1;
      ++p;
    }
    return p;
  }

  // The first interesting character at or after `p`, or the end. An ASCII
  // text's bytes are read directly: this loop sees most of the input.
  std::size_t plain_run_end(std::size_t p, std::size_t limit) const {
    if (ascii_ != nullptr) return plain_ascii_run_end(ascii_, p, limit);
    while (p < limit && !is_interesting(c_[p]))
      ++p;
    return p;
  }

  // The start of the next inline macro at or after `p`, or n_. Those the scan
  // went past (inside a comment or a verbatim argument) are dropped.
  std::size_t next_inline_start(std::size_t p) {
    while (next_inline_ < inline_.size() && inline_[next_inline_].start < p)
      ++next_inline_;
    return next_inline_ < inline_.size() ? inline_[next_inline_].start : n_;
  }

  std::size_t letter_run_end(std::size_t p) const {
    while (p < n_ && is_letter(c_[p]))
      ++p;
    return p;
  }

  struct Wide {
    std::size_t after;  // the position after a non-ASCII character
    std::size_t extra;  // bytes beyond one per character, up to there
  };
  struct InlineAt {
    std::size_t start, end, key_start, key_end;  // character positions
    std::string_view name;
  };

  CharView c_;
  const char* ascii_;  // c_'s bytes when the text is ASCII, else null
  std::size_t n_;
  std::string_view source_;
  std::vector<Wide> wide_;  // ascending
  std::vector<InlineAt> inline_;
  std::size_t next_inline_ = 0;
  std::vector<std::vector<Node>> scratch_;
  // The walk never enters an environment's arguments, so nothing made for
  // them is counted.
  bool counting_ = true;
  ParsedTex::WalkSize walked_;
};

// Counts what the walk meets in one finished list or argument list.
void count_walked(SlotView list, bool counting, ParsedTex::WalkSize& walked) {
  if (!counting) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Node* node = list[i];
    if (node == nullptr) continue;
    ++walked.nodes;
    if (!children_slots(*node).empty()) walked.frames += macro_owning_group(list, i) ? 2 : 1;
  }
}

std::optional<std::size_t> Parser::stop_end(std::size_t p, const Stop& stop) const {
  const char32_t ch = c_[p];
  switch (stop.kind) {
    case StopKind::EndOfInput:
      return std::nullopt;
    case StopKind::CloseBrace:
      if (ch == U'}') return p + 1;
      return std::nullopt;
    case StopKind::CloseBracket:
      if (ch == U']') return p + 1;
      return std::nullopt;
    case StopKind::InlineDollar:
      if (ch == U'$' && !starts_with(p, U"$$")) return p + 1;
      return std::nullopt;
    case StopKind::DisplayDollars:
      if (ch == U'$' && starts_with(p, U"$$")) return p + 2;
      return std::nullopt;
    case StopKind::CloseDisplayMath:
      if (ch == U'\\' && starts_with(p, U"\\]")) return p + 2;
      return std::nullopt;
    case StopKind::CloseInlineMath:
      if (ch == U'\\' && starts_with(p, U"\\)")) return p + 2;
      return std::nullopt;
    case StopKind::EndEnvironment:
      if (ch == U'\\' && starts_with(p, stop.end_tag)) return p + stop.end_tag.size();
      return std::nullopt;
  }
  return std::nullopt;
}

std::pair<NodeList, std::size_t> Parser::parse_nodelist(std::size_t start, Stop stop,
                                                        std::size_t depth) {
  // The list is built in a scratch vector kept per depth (the active calls
  // have strictly increasing depths, so no two share one; depth never
  // exceeds kMaxNesting) and moved into an
  // exactly sized NodeList at the end: no regrowth per list.
  std::vector<Node>& nodes = scratch_[depth];
  nodes.clear();
  const auto finish = [this, &nodes]() {
    NodeList out(std::move(nodes));  // the items move; the scratch keeps its room
    nodes.clear();
    count_walked(SlotView(out), counting_, walked_);
    return out;
  };
  std::size_t pending = kNone;
  const bool can_open = depth < kMaxNesting;
  std::size_t p = start;

  while (true) {
    // Fast path: a run of characters that can neither stop the list nor
    // start anything joins the pending run.
    const std::size_t inline_at = next_inline_start(p);
    if (p < inline_at && !is_interesting(c_[p])) {
      if (pending == kNone) pending = p;
      p = plain_run_end(p + 1, inline_at);
    }
    if (p >= n_) {
      flush_chars(nodes, pending, p);
      return {finish(), p};
    }
    if (const std::optional<std::size_t> end = stop_end(p, stop)) {
      flush_chars(nodes, pending, p);
      return {finish(), *end};
    }

    // At the nesting limit an inline macro is read as the text it is.
    if (p == inline_at && can_open) {
      flush_chars(nodes, pending, p);
      const InlineAt& m = inline_[next_inline_++];
      std::vector<Node> key;
      key.push_back(
          Node::make_chars(utf8(m.key_start, m.key_end), m.key_start, m.key_end - m.key_start));
      NodeList children(std::move(key));
      count_walked(SlotView(children), counting_, walked_);
      Slots args;
      args.emplace_back(
          Node::make_group(std::move(children), m.key_start, m.key_end - m.key_start, false));
      SlotList slots(std::move(args));
      count_walked(SlotView(slots), counting_, walked_);
      nodes.push_back(Node::make_macro(m.name, std::move(slots), p, m.end - p));
      p = m.end;
      continue;
    }

    bool special = false;
    for (const SpecialToken& token : kSpecialTokens) {
      if (c_[p] == token.chars[0] && starts_with(p, token.chars)) {
        flush_chars(nodes, pending, p);
        add(nodes, NodeKind::Specials, p, token.chars.size()).set_text(token.utf8);
        p += token.chars.size();
        special = true;
        break;
      }
    }
    if (special) continue;

    const char32_t ch = c_[p];
    if (ch == U'\\') {
      if (p + 1 == n_) {
        flush_chars(nodes, pending, p);
        nodes.push_back(Node::make_macro({}, {}, p, 1));
        p += 1;
        continue;
      }
      const char32_t next = c_[p + 1];
      if (next == U'[' || next == U'(') {
        if (!can_open) {  // read as two ordinary characters
          if (pending == kNone) pending = p;
          p += 2;
          continue;
        }
        flush_chars(nodes, pending, p);
        const bool display = next == U'[';
        auto [children, e] = parse_nodelist(
            p + 2, Stop{display ? StopKind::CloseDisplayMath : StopKind::CloseInlineMath, {}},
            depth + 1);
        nodes.push_back(Node::make_math(std::move(children), p, e - p, display));
        p = e;
        continue;
      }
      flush_chars(nodes, pending, p);
      std::string_view name;
      std::size_t w;
      if (is_letter(next)) {
        std::size_t q = letter_run_end(p + 1);
        // In a document `@` is no letter: `\verb@x$y@` is \verb with `@` as
        // its delimiter, not a macro named `verb@x`.
        if (q > p + 5 && c_[p + 5] == U'@' && starts_with(p + 1, U"verb")) q = p + 5;
        name = utf8(p + 1, q);
        w = q < n_ ? skip_whitespace(q) : n_;
        if (name == "begin") {
          if (can_open) {
            auto [node, e] = parse_environment(p, w, depth);
            nodes.push_back(std::move(node));
            p = e;
          } else {
            nodes.push_back(Node::make_macro(name, {}, p, w - p));
            p = w;
          }
          continue;
        }
        if (parses_delimited_argument(name)) {
          // \verb* (visible spaces) takes the character after the star as
          // its delimiter.
          if (w < n_ && c_[w] == U'*') ++w;
          if (w >= n_) {
            nodes.push_back(Node::make_macro(name, {}, p, w - p));
            p = w;
            continue;
          }
          const char32_t delimiter = c_[w];
          const std::size_t k = c_.find(delimiter, w + 1);
          const std::size_t content_end = k == CharView::npos ? n_ : k;
          const std::size_t end = k == CharView::npos ? n_ : k + 1;
          Slots args;
          args.emplace_back(
              Node::make_chars(utf8(w + 1, content_end), w + 1, content_end - (w + 1)));
          SlotList slots(std::move(args));
          count_walked(SlotView(slots), counting_, walked_);
          nodes.push_back(Node::make_macro(name, std::move(slots), p, end - p));
          p = end;
          continue;
        }
      } else {
        name = utf8(p + 1, p + 2);
        w = p + 2;
      }
      // Argument step.
      const std::optional<std::string_view> spec = can_open ? macro_argspec(name) : std::nullopt;
      if (spec) {
        auto [slots, e] = parse_args(*spec, w, depth);
        nodes.push_back(Node::make_macro(name, std::move(slots), p, e - p));
        p = e;
      } else {
        Node& macro = add(nodes, NodeKind::Macro, p, w - p);
        macro.set_text(name);
        macro.classify();
        p = w;
      }
      continue;
    }

    if (ch == U'{' && can_open) {
      flush_chars(nodes, pending, p);
      auto [children, e] = parse_nodelist(p + 1, Stop{StopKind::CloseBrace, {}}, depth + 1);
      nodes.push_back(Node::make_group(std::move(children), p, e - p, false));
      p = e;
      continue;
    }

    if (ch == U'$' && can_open) {
      flush_chars(nodes, pending, p);
      const bool display = starts_with(p, U"$$");
      auto [children, e] =
          display ? parse_nodelist(p + 2, Stop{StopKind::DisplayDollars, {}}, depth + 1)
                  : parse_nodelist(p + 1, Stop{StopKind::InlineDollar, {}}, depth + 1);
      nodes.push_back(Node::make_math(std::move(children), p, e - p, display));
      p = e;
      continue;
    }

    if (ch == U'%') {
      flush_chars(nodes, pending, p);
      std::size_t k = p + 1;
      while (k < n_ && c_[k] != U'\n' && c_[k] != U'\r')
        ++k;
      std::size_t end;
      if (k >= n_) {
        end = n_;
      } else if (k + 1 < n_ && (c_[k + 1] == U'\n' || c_[k + 1] == U'\r')) {
        end = k;
      } else {
        end = k + 1;
      }
      add(nodes, NodeKind::Comment, p, end - p).set_text(utf8(p + 1, k));
      p = end;
      continue;
    }

    // Any other character, including `}` and `]` that do not stop this list,
    // and openers at the nesting limit.
    if (pending == kNone) pending = p;
    ++p;
  }
}

std::pair<SlotList, std::size_t> Parser::parse_args(std::string_view spec, std::size_t start,
                                                    std::size_t depth) {
  Slots slots;
  slots.reserve(spec.size());
  std::size_t p = start;
  for (const char letter : spec) {
    if (letter == '*') {
      if (p < n_ && c_[p] == U'*') {
        slots.emplace_back(Node::make_chars("*", p, 1));
        ++p;
      } else {
        slots.emplace_back(std::nullopt);
      }
    } else if (letter == '[') {
      const std::size_t q = skip_whitespace(p);
      if (q < n_ && c_[q] == U'[') {
        auto [children, e] = parse_nodelist(q + 1, Stop{StopKind::CloseBracket, {}}, depth + 1);
        slots.emplace_back(Node::make_group(std::move(children), q, e - q, true));
        p = e;
      } else {
        slots.emplace_back(std::nullopt);
      }
    } else if (letter == '{') {
      const std::size_t q = skip_whitespace(p);
      if (q >= n_) {
        slots.emplace_back(std::nullopt);
        p = n_;
        continue;
      }
      p = q;
      const char32_t ch = c_[p];
      if (ch == U'{') {
        auto [children, e] = parse_nodelist(p + 1, Stop{StopKind::CloseBrace, {}}, depth + 1);
        slots.emplace_back(Node::make_group(std::move(children), p, e - p, false));
        p = e;
      } else if (ch == U'\\') {
        if (p + 1 == n_) {
          slots.emplace_back(Node::make_macro({}, {}, p, 1));
          p += 1;
        } else if (is_letter(c_[p + 1])) {
          const std::size_t q2 = letter_run_end(p + 1);
          const std::size_t w = q2 < n_ ? skip_whitespace(q2) : n_;
          slots.emplace_back(Node::make_macro(utf8(p + 1, q2), {}, p, w - p));
          p = w;
        } else {
          slots.emplace_back(Node::make_macro(utf8(p + 1, p + 2), {}, p, 2));
          p += 2;
        }
      } else if (ch == U'}') {
        slots.emplace_back(Node::make_chars({}, p, 0));
      } else {
        slots.emplace_back(Node::make_chars(utf8(p, p + 1), p, 1));
        p += 1;
      }
    }
    // Any other letter: no slot.
  }
  SlotList list(std::move(slots));
  count_walked(SlotView(list), counting_, walked_);
  return {std::move(list), p};
}

std::pair<Node, std::size_t> Parser::parse_environment(std::size_t b, std::size_t w,
                                                       std::size_t depth) {
  if (w >= n_ || c_[w] != U'{') {
    return {Node::make_macro("begin", {}, b, w - b), w};
  }
  const std::size_t found = c_.find(U'}', w + 1);
  const std::size_t k = found == CharView::npos ? n_ : found;
  const std::string_view name = utf8(w + 1, k);
  std::size_t c = found == CharView::npos ? n_ : k + 1;

  SlotList args;
  if (const std::optional<std::string_view> spec = environment_argspec(name)) {
    const bool counting = counting_;
    counting_ = false;
    auto parsed = parse_args(*spec, c, depth);
    counting_ = counting;
    args = std::move(parsed.first);
    c = parsed.second;
  }

  std::u32string end_tag = U"\\end{";
  const CharView env_name = c_.substr(w + 1, k - (w + 1));
  end_tag.append(env_name.begin(), env_name.end());
  end_tag.push_back(U'}');

  if (parses_raw_body(name)) {
    const std::size_t m0 = c_.find(end_tag, c);
    const std::size_t m = m0 == CharView::npos ? n_ : m0;
    const std::size_t end = m0 == CharView::npos ? n_ : m + end_tag.size();
    Slots raw;
    raw.emplace_back(Node::make_chars(utf8(c, m), c, m - c));
    return {Node::make_environment(name, std::move(raw), {}, b, end - b), end};
  }

  auto [children, e] = parse_nodelist(c, Stop{StopKind::EndEnvironment, end_tag}, depth + 1);
  return {Node::make_environment(name, std::move(args), std::move(children), b, e - b), e};
}

}  // namespace

void ParsedTex::set_source(std::string text) {
  source = std::move(text);
  decoded_ = DecodedChars();
  // Each invalid byte becomes one U+FFFD in the characters and in `source`,
  // so the two always agree and `source` is valid UTF-8; valid input is left
  // byte for byte as it is.
  CharacterRange range;
  if (ascii_run_end(source, 0) < source.size()) {
    range = character_range(source);
    if (range.invalid) source = sanitize_utf8(source);
  }
  // The nodes and `chars` view these strings: a short string lives inside the
  // object and would move with it, so it is given room on the heap, which a
  // move hands over.
  if (source.capacity() < sizeof(std::string)) source.reserve(sizeof(std::string));
  if (range.widest == 0) {
    chars = CharView::ascii(source);
  } else {
    decoded_ = DecodedChars(source, range.widest);
    chars = decoded_.view();
  }
}

ParsedTex parse_tex_source(std::string_view text, const TexSourceExtras& extras) {
  ParsedTex parsed;
  // Neutralization only touches ASCII bytes, so it can run before invalid
  // bytes are replaced: the result is the same as replacing first.
  std::vector<std::size_t> masked;
  parsed.set_source(preprocess(text, &masked));
  // Replacing invalid bytes moves the bytes after them: the changes are then
  // known by no offset (intake refuses such a file before it gets here).
  const bool offsets_hold = parsed.source.size() == text.size();
  // The line index reads only the characters, so a long text has it built
  // beside the parse.
  constexpr std::size_t kLinesAsideFrom = std::size_t{1} << 20;
  NodeList nodes;
  ParsedTex::WalkSize walk_size;
  const auto parse = [&] {
    Parser parser(parsed.chars, parsed.source);
    if (offsets_hold) {
      parser.set_inline_macros(extras.inline_macros);
      parsed.rewritten = parser.rewritten_chars(text, masked, extras.rewritten);
    }
    nodes = parser.parse_nodelist(0, Stop{StopKind::EndOfInput, {}}, 0).first;
    walk_size = parser.walk_size();
  };
  if (parsed.chars.size() >= kLinesAsideFrom) {
    run_beside(parse, [&parsed] { parsed.index_lines(); });
  } else {
    parse();
    parsed.index_lines();
  }
  parsed.nodes = std::move(nodes);
  parsed.walk_size = walk_size;
  return parsed;
}

}  // namespace kvt
