/*
 * Turns engine Violations into language server pieces measured against a PositionIndex, working in
 * byte offsets into index.text() and converting to positions only at output. kind_of_path
 * classifies a file by name. finding_span chooses the bytes a finding underlines, and
 * diagnostic_text writes the diagnostic JSON by hand, which diagnostic_json parses back. fix_edit
 * turns a finding's fix into a byte edit, and ignore_edit writes a suppression directive in the
 * comment syntax of the document's kind. whole_line_difference reduces a rewrite of a whole text
 * to one edit covering whole lines, which applied performs.
 */
#include "server/findings.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"
#include "catalogue/catalogue.hpp"

namespace kvt::server {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  // Only the text side is lowered, so `suffix` must already be lowercase.
  return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Every byte of 0x80 or above counts, so any multibyte UTF-8 character continues a word.
  return std::isalnum(u) != 0 || c == '_' || u >= 0x80;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// After `at`: optional blanks, then `word` (any case); the offset after it.
std::optional<std::size_t> skip_word(std::string_view line, std::size_t at, std::string_view word) {
  while (at < line.size() && is_blank(line[at]))
    ++at;
  // `word` must be lowercase; substr clamps at the line end, so a line too short simply fails to
  // match.
  if (lower(line.substr(at, word.size())) != word) return std::nullopt;
  return at + word.size();
}

// Where `kvt-lint: ignore` follows `opener` (`%` or `<!--`) on the line: the
// offset after "ignore", when it is a whole word.
std::optional<std::size_t> directive_after(std::string_view line, std::string_view opener) {
  for (std::size_t at = line.find(opener); at != std::string_view::npos;
       at = line.find(opener, at + 1)) {
    // A percent sign after a backslash is an escaped character, not a comment, so that occurrence
    // is skipped and the search continues.
    if (opener == "%" && at > 0 && line[at - 1] == '\\') continue;
    std::size_t next = at + opener.size();
    // A run such as "%%" counts as one opener.
    while (opener == "%" && next < line.size() && line[next] == '%')
      ++next;
    // "kvt-lint:" is matched as one unit, so "%kvt-lint:ignore" matches but "% kvt-lint : ignore"
    // does not.
    const auto colon = skip_word(line, next, "kvt-lint:");
    if (!colon) continue;
    const auto ignore = skip_word(line, *colon, "ignore");
    if (!ignore) continue;
    // Rejects "ignored" or "ignore_x"; "ignore" at the line end or before a blank or comma passes.
    if (*ignore < line.size() && is_word_byte(line[*ignore])) continue;
    return ignore;
  }
  return std::nullopt;
}

std::size_t trimmed_end(std::string_view text, std::size_t start, std::size_t end) {
  while (end > start && is_blank(text[end - 1]))
    --end;
  return end;
}

bool uses_crlf(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // Decided by the first line end alone; text with no newline counts as LF.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

std::string with_line_ends(std::string_view text, bool crlf) {
  if (!crlf) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Adds CR only before a bare LF, so "a\nb\r\n" becomes "a\r\nb\r\n" rather than doubling the
    // existing CR.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

DocumentKind kind_of_path(std::string_view path) {
  // Only '/' separates folders here, and the config name must match exactly, while extensions
  // ignore case: "Main.TEX" is Tex.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == ".kvt-lint.toml") return DocumentKind::Config;
  if (ends_with_ci(name, ".tex") || ends_with_ci(name, ".ltx")) return DocumentKind::Tex;
  if (ends_with_ci(name, ".rnw")) return DocumentKind::Rnw;
  if (ends_with_ci(name, ".rmd")) return DocumentKind::Rmd;
  if (ends_with_ci(name, ".bib")) return DocumentKind::Bib;
  return DocumentKind::Other;
}

bool is_lintable(DocumentKind kind) {
  return kind != DocumentKind::Config && kind != DocumentKind::Other;
}

std::pair<std::size_t, std::size_t> finding_span(const Violation& finding,
                                                 const PositionIndex& index) {
  const std::string_view text = index.text();
  // An empty fix range, such as a pure insertion, is not used as a span; the finding's line and
  // column are tried instead.
  if (finding.fix && finding.fix->end > finding.fix->start) {
    const auto start = index.offset_of_char(finding.fix->start);
    const auto end = index.offset_of_char(finding.fix->end);
    if (start && end) return {*start, *end};
  }
  const auto line = index.engine_line(finding.line);
  // A line the index does not know gives an empty span at the end of the text.
  if (!line) return {text.size(), text.size()};
  if (!finding.column) return *line;
  const std::size_t start = *index.offset_of_line_column(finding.line, *finding.column);
  const std::size_t line_end = line->second;
  if (start >= line_end) return {line_end, line_end};
  std::size_t end = start;
  // At a backslash the span covers the command name: at "\section{" it ends after "section".
  if (text[start] == '\\') {
    ++end;
    while (end < line_end && std::isalpha(static_cast<unsigned char>(text[end])) != 0)
      ++end;
  }
  // A backslash followed by no letter, as in "\1x", extends over the word bytes that follow.
  if (end == start || (end == start + 1 && text[start] == '\\')) {
    while (end < line_end && is_word_byte(text[end]))
      ++end;
  }
  // Neither a command nor a word starts here, so decode_utf8_at handles a single non-word
  // character at `end`.
  if (end == start) {
    decode_utf8_at(text, end);  // one character of punctuation
  }
  return {start, std::min(end, line_end)};
}

nlohmann::json range_json(const PositionIndex& index, std::size_t start, std::size_t end) {
  const Position a = index.position_of(start);
  const Position b = index.position_of(end);
  return {{"start", {{"line", a.line}, {"character", a.character}}},
          {"end", {{"line", b.line}, {"character", b.character}}}};
}

std::string json_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Invalid UTF-8 is left to nlohmann::json, whose replace handler puts U+FFFD in place of bad
  // bytes; the hand-written path below would copy them raw.
  if (!is_valid_utf8(text)) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

void append_position(std::string& out, const Position& position) {
  out += R"({"line":)";
  out += std::to_string(position.line);
  out += R"(,"character":)";
  out += std::to_string(position.character);
  out += '}';
}

}  // namespace

std::string diagnostic_text(const Violation& finding, const PositionIndex& index) {
  const auto [start, end] = finding_span(finding, index);
  // Error maps to 1 and Warning to 2; any other severity becomes 3.
  const int severity = finding.severity == Severity::Error     ? 1
                       : finding.severity == Severity::Warning ? 2
                                                               : 3;
  std::string message = finding.message;
  // A non-empty suggestion is appended to the message after a dash.
  if (finding.suggestion && !finding.suggestion->empty()) message += " — " + *finding.suggestion;
  std::string out = R"({"range":{"start":)";
  append_position(out, index.position_of(start));
  out += R"(,"end":)";
  append_position(out, index.position_of(end));
  out += R"(},"severity":)";
  out += std::to_string(severity);
  out += R"(,"code":)";
  out += json_string(finding.rule_id);
  // codeDescription appears only when the catalogue knows the rule and gives it a link.
  if (const RuleMeta* meta = lookup(finding.rule_id); meta != nullptr && meta->url) {
    out += R"(,"codeDescription":{"href":)";
    out += json_string(*meta->url);
    out += '}';
  }
  out += R"(,"source":"kvt-lint","message":)";
  out += json_string(message);
  out += '}';
  return out;
}

nlohmann::json diagnostic_json(const Violation& finding, const PositionIndex& index) {
  return nlohmann::json::parse(diagnostic_text(finding, index));
}

std::optional<ByteEdit> fix_edit(const Violation& finding, const PositionIndex& index) {
  // Unlike finding_span, an empty range is accepted here, so an insertion fix produces an edit.
  if (!finding.fix || finding.fix->end < finding.fix->start) return std::nullopt;
  const auto start = index.offset_of_char(finding.fix->start);
  const auto end = index.offset_of_char(finding.fix->end);
  if (!start || !end) return std::nullopt;
  // Replacement newlines are converted to CRLF when the document's first line ends in CRLF.
  return ByteEdit{*start, *end, with_line_ends(finding.fix->replacement, uses_crlf(index.text()))};
}

std::optional<IgnoreEdit> ignore_edit(const Violation& finding, const PositionIndex& index,
                                      DocumentKind kind) {
  const std::string_view text = index.text();
  const auto bounds = index.engine_line(finding.line);
  if (!bounds) return std::nullopt;
  const auto [start, end] = *bounds;
  const std::string_view line = text.substr(start, end - start);
  const std::string& id = finding.rule_id;
  const std::size_t content_end = trimmed_end(text, start, end);

  if (kind == DocumentKind::Rmd) {
    // An existing directive in an HTML comment gains the id just before its "-->": "<!-- kvt-lint:
    // ignore A -->" becomes "<!-- kvt-lint: ignore A, B -->", with blanks before the close left
    // after the insertion.
    if (const auto at = directive_after(line, "<!--")) {
      const std::size_t close = line.find("-->", *at);
      if (close != std::string_view::npos) {
        const std::size_t before = trimmed_end(text, start + *at, start + close);
        return IgnoreEdit{{before, before, ", " + id}, 0};
      }
    }
    // A blank line gets the comment without a leading space.
    const std::string lead = content_end == start ? "" : " ";
    return IgnoreEdit{{content_end, content_end, lead + "<!-- kvt-lint: ignore " + id + " -->"}, 0};
  }

  if (kind == DocumentKind::Bib) {
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first]))
      ++first;
    // An entry line starting with '@' gets its directive on a separate line above, or an existing
    // one there is extended; other bib lines fall through to the percent-comment handling below.
    if (first < line.size() && line[first] == '@') {
      // A directive line of its own just before the entry already covers it.
      if (finding.line > 1) {
        const auto previous = index.engine_line(finding.line - 1);
        const std::string_view prev_line =
            text.substr(previous->first, previous->second - previous->first);
        std::size_t p = 0;
        while (p < prev_line.size() && is_blank(prev_line[p]))
          ++p;
        if (p < prev_line.size() && prev_line[p] == '%' && directive_after(prev_line, "%")) {
          const std::size_t at = trimmed_end(text, previous->first, previous->second);
          return IgnoreEdit{{at, at, ", " + id}, 0};
        }
      }
      const std::string eol = uses_crlf(text) ? "\r\n" : "\n";
      // The second field is 1 only here, where a whole line, ended as the document ends its lines,
      // is inserted before the entry.
      return IgnoreEdit{{start, start, "% kvt-lint: ignore " + id + eol}, 1};
    }
  }

  // An existing directive is extended at the trimmed line end, so "x % kvt-lint: ignore A" becomes
  // "x % kvt-lint: ignore A, B".
  if (directive_after(line, "%")) return IgnoreEdit{{content_end, content_end, ", " + id}, 0};
  const std::string lead = content_end == start ? "" : " ";
  return IgnoreEdit{{content_end, content_end, lead + "% kvt-lint: ignore " + id}, 0};
}

ByteEdit whole_line_difference(std::string_view before, std::string_view after) {
  std::size_t prefix = 0;
  const std::size_t limit = std::min(before.size(), after.size());
  while (prefix < limit && before[prefix] == after[prefix])
    ++prefix;
  std::size_t suffix = 0;
  // The suffix is capped at limit minus prefix so that prefix and suffix never overlap in the
  // shorter text.
  while (suffix < limit - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  // Back to the start of the line, forward to the end of one.
  while (prefix > 0 && before[prefix - 1] != '\n')
    --prefix;
  // Shrinks the unchanged tail until it begins at a line break, so the edit stops just before one.
  while (suffix > 0 && before[before.size() - suffix] != '\n' &&
         before[before.size() - suffix] != '\r') {
    --suffix;
  }
  // Keep a CR LF pair whole: never end the edit between its two bytes.
  if (suffix > 0 && before[before.size() - suffix] == '\n' && before.size() - suffix > prefix &&
      before[before.size() - suffix - 1] == '\r') {
    --suffix;
  }
  const std::size_t before_end = before.size() - suffix;
  const std::size_t after_end = after.size() - suffix;
  // For identical texts "ab\ncd", prefix 5 falls back to 3 and suffix is 0, giving {3, 5, "cd"},
  // which rewrites the last line with itself.
  return {prefix, before_end, std::string(after.substr(prefix, after_end - prefix))};
}

std::string applied(std::string_view text, const ByteEdit& edit) {
  // Requires start <= end <= text.size(); an end beyond the text makes substr throw
  // std::out_of_range.
  std::string out(text.substr(0, edit.start));
  out += edit.text;
  out += text.substr(edit.end);
  return out;
}

}  // namespace kvt::server
