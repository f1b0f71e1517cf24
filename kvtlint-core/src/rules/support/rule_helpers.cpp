/*
 * Builds the Violation records that rules report, finds an entry's text and a field's value inside
 * a .bib file, and formats text for messages and fixes. Every violation helper ends in
 * make_violation, which takes severity and message from the rule catalogue. The tex_ variants turn
 * a character position into a line and a 1-based column, and the entry_ variants report only a
 * line. field_value_span rescans the span given by entry_source_span on each call. identifier
 * folds white space and is also the last step of equation_identifier, and fill_template quotes its
 * arguments through py_repr.
 */
#include "rules/support/rule_helpers.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/text.hpp"
#include "catalogue/catalogue.hpp"
#include "intake/tex/extract.hpp"
#include "rules/support/bib_chars.hpp"

namespace kvt {

using bib_chars::is_identifier_char;
using bib_chars::name_at;

Violation make_violation(std::string_view file, std::uint32_t line,
                         std::optional<std::uint32_t> column, std::string_view rule_id,
                         std::optional<std::string> suggestion, std::optional<Fix> fix) {
  const RuleMeta* meta = lookup(rule_id);
  // A rule id missing from the catalogue is an internal error, so nothing is reported with a
  // made-up severity or title.
  if (meta == nullptr) throw InternalError("unknown rule_id " + std::string(rule_id));
  Violation v;
  v.file = std::string(file);
  v.line = line;
  v.column = column;
  v.rule_id = std::string(rule_id);
  v.severity = meta->severity;
  v.message = std::string(meta->title);
  v.suggestion = std::move(suggestion);
  v.fix = std::move(fix);
  return v;
}

Violation tex_violation(std::string_view file, const LineIndex& line_index, std::size_t pos,
                        std::string_view rule_id, std::optional<std::string> suggestion) {
  const auto [line, column0] = line_index.lineno_colno(pos);
  // lineno_colno gives a 0-based column; adding one makes it 1-based.
  return make_violation(file, line, column0 + 1, rule_id, std::move(suggestion), std::nullopt);
}

Violation tex_violation_with_fix(std::string_view file, const LineIndex& line_index,
                                 std::size_t pos, std::string_view rule_id,
                                 std::optional<std::string> suggestion, Fix fix) {
  const auto [line, column0] = line_index.lineno_colno(pos);
  return make_violation(file, line, column0 + 1, rule_id, std::move(suggestion), std::move(fix));
}

Violation entry_violation(std::string_view file, const Entry& entry, std::string_view rule_id,
                          std::optional<std::string> suggestion) {
  // entry.line counts the newlines before the entry (0-based), so one is added; bib findings carry
  // no column.
  return make_violation(file, entry.line + 1, std::nullopt, rule_id, std::move(suggestion),
                        std::nullopt);
}

Violation entry_violation_with_fix(std::string_view file, const Entry& entry,
                                   std::string_view rule_id, std::optional<std::string> suggestion,
                                   Fix fix) {
  return make_violation(file, entry.line + 1, std::nullopt, rule_id, std::move(suggestion),
                        std::move(fix));
}

CharSpan entry_source_span(CharView chars, const Entry& entry) {
  const std::size_t n = chars.size();
  if (entry.source_span) {
    // Recorded by the parser in one pass over the file; clamped in case the
    // caller hands a shorter text than the one parsed.
    const std::size_t start = std::min(entry.source_span->start, n);
    // Clamping keeps the span ordered: with start 50 and a text of 40 characters, the result is
    // {40, 40}.
    return {start, std::clamp(entry.source_span->end, start, n)};
  }
  // An entry built by hand: find its line and the next entry by scanning.
  std::size_t start = 0;
  for (std::uint32_t skipped = 0; skipped < entry.line; ++skipped) {
    while (start < n && chars[start] != U'\n')
      ++start;
    if (start == n) break;
    ++start;
  }
  // With at most one character left there is nothing to search, so the span runs to the end.
  if (start + 1 >= n) return {start, n};
  // The entry ends where the next entry begins: an '@' at the start of a line.
  // Its own '@' never ends it, even when the entry is indented.
  for (std::size_t p = start + 1; p < n; ++p)
    if (chars[p] == U'@' && chars[p - 1] == U'\n') return {start, p};
  return {start, n};
}

std::optional<CharSpan> field_value_span(CharView chars, const Entry& entry,
                                         std::string_view field_name, std::string_view value) {
  const auto [start, end] = entry_source_span(chars, entry);
  // The wanted value is trimmed and decoded to code points so it can be compared directly with the
  // file's characters.
  const std::u32string wanted = decode_utf8(trim_py_ws(value));
  const std::size_t name_len = field_name.size();
  for (std::size_t j = start; j < end; ++j) {
    // The name must start at a word boundary: "title" inside "booktitle" is skipped because 'k'
    // comes before it.
    if (j != start && is_identifier_char(chars[j - 1])) continue;
    if (j + name_len > end || !name_at(chars, j, field_name)) continue;
    std::size_t k = j + name_len;
    while (k < end && is_unicode_whitespace(chars[k]))
      ++k;
    if (k >= end || chars[k] != U'=') continue;
    ++k;
    while (k < end && is_unicode_whitespace(chars[k]))
      ++k;
    // An '=' with nothing after it inside the entry ends the whole search, not just this
    // candidate.
    if (k >= end) return std::nullopt;
    char32_t closer;
    if (chars[k] == U'"') {
      closer = U'"';
    } else if (chars[k] == U'{') {
      closer = U'}';
    } else {
      // Bare values such as numbers or string macros are never matched.
      continue;
    }
    std::size_t close = k + 1;
    // Braces do not nest here: "{A {B} C}" closes at the first '}', so such a value fails the
    // comparison and the search moves on.
    while (close < end && chars[close] != closer)
      ++close;
    if (close >= end) continue;
    std::size_t a = k + 1;
    std::size_t b = close;
    while (a < b && is_py_whitespace(chars[a]))
      ++a;
    while (b > a && is_py_whitespace(chars[b - 1]))
      --b;
    // Only the first written occurrence whose trimmed text equals the value is returned.
    if (chars.substr(a, b - a) == wanted) return CharSpan{a, b};
  }
  return std::nullopt;
}

std::string identifier(std::string_view text, std::size_t max_chars) {
  std::string out;
  std::size_t count = 0;
  bool pending_blank = false;
  std::size_t i = 0;
  // count includes the blanks inserted between words. "  a \n b " gives "a b": leading blanks are
  // dropped while out is empty, and a trailing run is never written because a pending blank is
  // only flushed before a character.
  while (i < text.size() && count < max_chars) {
    const std::size_t char_start = i;
    const char32_t c = decode_utf8_at(text, i);
    if (is_py_whitespace(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) {
      out += ' ';
      pending_blank = false;
      if (++count == max_chars) break;
    }
    out.append(text.substr(char_start, i - char_start));
    ++count;
  }
  return out;
}

std::string equation_identifier(const Node& environment, CharView chars) {
  std::string label;
  walk(environment.children, [&](const Node& node, const Ancestors&) {
    // The first \label whose group text is not blank wins; the guard makes later labels no-ops.
    if (!label.empty() || !node.is_macro("label")) return;
    for (const auto& slot : node.args) {
      if (!slot || !slot->is_group()) continue;
      std::string name = identifier(group_text(*slot), kUnlimited);
      if (!name.empty()) {
        label = std::move(name);
        return;
      }
    }
  });
  if (!label.empty()) return label;
  if (environment.children.empty()) return {};
  const std::size_t s = environment.children.front().pos;
  const std::size_t e = std::min(environment.children.back().end(), chars.size());
  if (s >= e) return {};
  CharView body = chars.substr(s, e - s);
  const std::size_t line_break = body.find(U"\\\\");
  if (line_break != CharView::npos) body = body.substr(0, line_break);
  return identifier(encode_utf8(body), 40);
}

std::vector<const Entry*> referenced_entries(const Library& library,
                                             const SubmissionFacts& submission) {
  std::vector<const Entry*> out;
  // Without documents nothing is cited, so every entry counts as referenced.
  if (submission.documents().empty()) {
    for (const Entry& entry : library.entries)
      out.push_back(&entry);
    return out;
  }
  const CitedKeys& cited = submission.cited_keys();
  std::unordered_set<std::string> lowered;
  // Keys are matched ASCII case-insensitively, and cite_all keeps every entry.
  for (const std::string& key : cited.keys)
    lowered.insert(ascii_lower(key));
  for (const Entry& entry : library.entries)
    if (cited.cite_all || lowered.count(ascii_lower(entry.key))) out.push_back(&entry);
  return out;
}

std::string py_repr(std::string_view text) {
  const bool has_apostrophe = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Quotes as Python's repr does: single quotes unless the text has an apostrophe and no double
  // quote, so it's becomes "it's".
  const char quote = (has_apostrophe && !has_double) ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Only the chosen quote character is escaped; other bytes, including non-ASCII ones, pass
        // through unchanged.
        if (c == quote) out += '\\';
        out += c;
    }
  }
  out += quote;
  return out;
}

namespace {

bool is_name_char(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const std::string_view* find_arg(std::initializer_list<TemplateArg> args, std::string_view name) {
  for (const TemplateArg& arg : args)
    if (arg.name == name) return &arg.value;
  return nullptr;
}

}  // namespace

std::string fill_template(std::string_view tmpl, std::initializer_list<TemplateArg> args) {
  static constexpr std::string_view kQuoted = "quoted_";
  std::string out;
  out.reserve(tmpl.size() + 32);
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{') {
      std::size_t j = i + 1;
      while (j < tmpl.size() && is_name_char(tmpl[j]))
        ++j;
      // A placeholder is {name} with a name of letters, digits or '_'. Unknown names and "{}" are
      // copied literally.
      if (j > i + 1 && j < tmpl.size() && tmpl[j] == '}') {
        const std::string_view name = tmpl.substr(i + 1, j - i - 1);
        // An exact name takes precedence over the quoted_ prefix. For example, {quoted_key} with
        // key = a'b gives "a'b" only when no argument is itself named quoted_key.
        if (const std::string_view* value = find_arg(args, name)) {
          out += *value;
          i = j + 1;
          continue;
        }
        if (name.starts_with(kQuoted)) {
          if (const std::string_view* value = find_arg(args, name.substr(kQuoted.size()))) {
            out += py_repr(*value);
            i = j + 1;
            continue;
          }
        }
      }
    }
    out += tmpl[i];
    ++i;
  }
  return out;
}

std::string tex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        out += '\\';
        out += c;
        break;
      case '~':
        // '~', '^' and '\' become text macros ending in {}, so a letter that follows cannot join
        // the control word.
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kvt
