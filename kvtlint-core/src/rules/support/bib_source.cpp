#include "rules/support/bib_source.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "rules/support/bib_chars.hpp"

namespace kvt {

using bib_chars::is_identifier_char;
using bib_chars::name_at;

namespace {

constexpr std::uint64_t kHashBase = 0x100000001b3ULL;

// The hash of chars[a, b), built from the right: h(a) = c(a) + B * h(a + 1).
// Values that share their end are suffixes of one another, so one pass from
// the end gives every one of their hashes.
std::uint64_t extend_hash(std::uint64_t suffix_hash, char32_t c) {
  return static_cast<std::uint64_t>(c) + kHashBase * suffix_hash;
}

std::uint64_t hash_of(std::u32string_view text) {
  std::uint64_t h = 0;
  for (std::size_t i = text.size(); i-- > 0;)
    h = extend_hash(h, text[i]);
  return h;
}

}  // namespace

void BibSource::index_lines() const {
  if (indexed_) return;
  indexed_ = true;
  line_starts_.push_back(0);
  for (std::size_t p = 0; p < chars_.size(); ++p) {
    if (chars_[p] != U'\n') continue;
    line_starts_.push_back(p + 1);
    if (p + 1 < chars_.size() && chars_[p + 1] == U'@') entry_heads_.push_back(p + 1);
  }
}

CharSpan BibSource::entry_span(const Entry& entry) const {
  index_lines();
  const std::size_t n = chars_.size();
  const std::size_t start = entry.line < line_starts_.size() ? line_starts_[entry.line] : n;
  if (start + 1 >= n) return {start, n};
  const auto next = std::lower_bound(entry_heads_.begin(), entry_heads_.end(), start + 1);
  return {start, next == entry_heads_.end() ? n : *next};
}

BibSource::Candidates BibSource::scan(CharSpan span, std::string_view field_name) const {
  Candidates out;
  const std::size_t start = span.start;
  const std::size_t end = span.end;
  const std::size_t name_len = field_name.size();
  // The next closing quote and brace at or after a position, remembered: the
  // positions asked for only grow, so each is searched for once.
  std::size_t next_quote = start;
  std::size_t next_brace = start;
  auto next_closer = [&](std::size_t from, char32_t closer) {
    std::size_t& cached = closer == U'"' ? next_quote : next_brace;
    if (cached < from) cached = from;
    while (cached < end && chars_[cached] != closer)
      ++cached;
    return cached;
  };
  // The end of the value trimmed of white space, for the last closing
  // position of each kind.
  struct Trimmed {
    std::size_t close = std::string_view::npos;
    std::size_t end = 0;
  };
  Trimmed trimmed_quote;
  Trimmed trimmed_brace;
  for (std::size_t j = start; j < end; ++j) {
    if (j != start && is_identifier_char(chars_[j - 1])) continue;
    if (j + name_len > end || !name_at(chars_, j, field_name)) continue;
    std::size_t k = j + name_len;
    while (k < end && is_unicode_whitespace(chars_[k]))
      ++k;
    if (k >= end || chars_[k] != U'=') continue;
    ++k;
    while (k < end && is_unicode_whitespace(chars_[k]))
      ++k;
    if (k >= end) break;
    if (chars_[k] != U'"' && chars_[k] != U'{') continue;
    const bool quoted = chars_[k] == U'"';
    const std::size_t close = next_closer(k + 1, quoted ? U'"' : U'}');
    if (close >= end) continue;
    std::size_t a = k + 1;
    while (a < close && is_py_whitespace(chars_[a]))
      ++a;
    Trimmed& trimmed = quoted ? trimmed_quote : trimmed_brace;
    if (trimmed.close != close) {
      trimmed.close = close;
      trimmed.end = close;
      while (trimmed.end > start && is_py_whitespace(chars_[trimmed.end - 1]))
        --trimmed.end;
    }
    out.spans.push_back({a, std::max(a, trimmed.end)});
  }
  // Hash the values. Values with different ends of one kind of delimiter do
  // not overlap, and values with the same end are hashed in one pass from it.
  std::vector<std::uint32_t> order(out.spans.size());
  for (std::uint32_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const CharSpan& a = out.spans[x];
    const CharSpan& b = out.spans[y];
    return a.end != b.end ? a.end < b.end : a.start > b.start;
  });
  std::vector<std::uint64_t> hashes(out.spans.size());
  std::size_t i = 0;
  while (i < order.size()) {
    const std::size_t group_end = out.spans[order[i]].end;
    std::uint64_t h = 0;
    std::size_t p = group_end;
    for (; i < order.size() && out.spans[order[i]].end == group_end; ++i) {
      const std::size_t a = out.spans[order[i]].start;
      for (; p > a; --p)
        h = extend_hash(h, chars_[p - 1]);
      hashes[order[i]] = h;
    }
  }
  for (std::uint32_t idx = 0; idx < out.spans.size(); ++idx)
    out.by_hash.emplace(hashes[idx], idx);
  return out;
}

std::optional<CharSpan> BibSource::field_value_span(const Entry& entry, std::string_view field_name,
                                                    std::string_view value) const {
  const CharSpan span = entry_span(entry);
  const std::string name = ascii_lower(field_name);
  auto it = candidates_.find({span.start, name});
  if (it == candidates_.end())
    it = candidates_.emplace(std::pair{span.start, name}, scan(span, name)).first;
  const Candidates& found = it->second;
  const std::u32string wanted = decode_utf8(trim_py_ws(value));
  std::optional<std::uint32_t> first;
  const auto [lo, hi] = found.by_hash.equal_range(hash_of(wanted));
  for (auto hit = lo; hit != hi; ++hit) {
    const CharSpan& s = found.spans[hit->second];
    if (first && hit->second > *first) continue;
    if (chars_.substr(s.start, s.end - s.start) == wanted) first = hit->second;
  }
  if (!first) return std::nullopt;
  return found.spans[*first];
}

}  // namespace kvt
