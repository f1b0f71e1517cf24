#include "intake/rmarkdown.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/text.hpp"
#include "intake/source_map.hpp"
#include "intake/tex/parser.hpp"

namespace kvt {

namespace {

const LazyRegex HEADING{R"(^#{1,6}\s+.+$)"};
const LazyRegex KNITR_R_TAG{R"((:\s*)!r(\s+))"};
const LazyRegex HTML_COMMENT{R"((?s)<!--.*?-->)"};
const LazyRegex AUTOLINK_URL{R"(<https?://[^>\s]+>)"};
const LazyRegex LINK_URL{R"(\]\([^)\s]+\))"};
const LazyRegex BARE_URL{R"(https?://[^\s]+)"};
const LazyRegex BOLD_SPAN{R"(\*\*([^*\n]+)\*\*)"};

// One line of the file as Python's str.splitlines cuts it.
struct SourceLine {
  std::string_view text;   // without its line break
  std::size_t start_char;  // character offset of its first character in the file
};

std::vector<SourceLine> split_lines(std::string_view text) {
  std::vector<SourceLine> lines;
  std::size_t pos = 0;
  std::size_t chars = 0;
  std::size_t line_start = 0;
  std::size_t line_start_char = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t c = decode_utf8_at(text, next);
    ++chars;
    if (is_python_line_break(c)) {
      lines.push_back({text.substr(line_start, pos - line_start), line_start_char});
      if (c == U'\r' && next < text.size() && text[next] == '\n') {
        ++next;
        ++chars;
      }
      line_start = next;
      line_start_char = chars;
    }
    pos = next;
  }
  if (line_start < text.size()) lines.push_back({text.substr(line_start), line_start_char});
  return lines;
}

bool is_blank(std::string_view text) {
  return trim_py_ws(text).empty();
}

std::string position_text(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Deeper collections are refused, as a reader into nested values refuses them:
// libyaml's scanner does work proportional to the nesting depth for every
// token, so unbounded depth would make a front matter of brackets quadratic.
constexpr int kMaxYamlNesting = 128;

void add_nocite_keys(std::string_view value, RmdNocite& nocite);

// libyaml's description of why `yaml` is not one well-formed document, or
// nothing. Positions are given in lines of the .Rmd file; `first_line` is the
// file line of the YAML text's first line. The citations of a top-level
// `nocite` entry (a text or a list of texts) go to `nocite`.
std::optional<std::string> yaml_problem(std::string_view yaml, std::size_t first_line,
                                        RmdNocite& nocite) {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return "not enough memory to read the frontmatter";
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()),
                               yaml.size());
  yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
  const auto at_mark = [&](const yaml_mark_t& mark) {
    return position_text(first_line + mark.line, mark.column + 1);
  };

  std::optional<std::string> problem;
  std::set<std::string> anchors;
  int documents = 0;
  int depth = 0;
  // The open collections, innermost last: a mapping's scalars alternate
  // between keys and values.
  struct Open {
    bool mapping;
    bool next_is_key;
  };
  std::vector<Open> open;
  bool nocite_next = false;             // the next value is the top-level nocite's
  std::size_t nocite_depth = SIZE_MAX;  // inside the nocite list: its own depth
  const auto value_taken = [&] {        // a key or a value has been read
    const bool is_key = !open.empty() && open.back().mapping && open.back().next_is_key;
    if (!open.empty() && open.back().mapping) open.back().next_is_key = !open.back().next_is_key;
    return is_key;
  };
  for (bool done = false; !done && !problem;) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser, &event) == 0) {
      if (parser.error == YAML_MEMORY_ERROR) {
        problem = "not enough memory to read the frontmatter";
      } else if (parser.error == YAML_READER_ERROR) {
        // The reader reports a byte offset instead of a mark.
        const std::size_t offset = std::min(parser.problem_offset, yaml.size());
        const std::string_view before = yaml.substr(0, offset);
        const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0
        problem = std::string(parser.problem != nullptr ? parser.problem : "unreadable character") +
                  position_text(first_line + static_cast<std::size_t>(
                                                 std::count(before.begin(), before.end(), '\n')),
                                char_count(before.substr(line_start)) + 1);
      } else {
        std::string text;
        if (parser.context != nullptr) text = parser.context + at_mark(parser.context_mark) + ": ";
        text += parser.problem != nullptr ? parser.problem : "syntax error";
        text += at_mark(parser.problem_mark);
        problem = std::move(text);
      }
      break;
    }
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          problem = "expected a single document in the stream, but found another document" +
                    at_mark(event.start_mark);
        }
        break;
      case YAML_SCALAR_EVENT:
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool is_key = value_taken();
        if (event.type == YAML_SCALAR_EVENT) {
          const std::string_view value(reinterpret_cast<const char*>(event.data.scalar.value),
                                       event.data.scalar.length);
          if (is_key) {
            nocite_next = open.size() == 1 && value == "nocite";
          } else if (nocite_next || open.size() > nocite_depth) {
            add_nocite_keys(value, nocite);
            nocite_next = false;
          }
        } else {
          if (nocite_next) nocite_depth = open.size();
          nocite_next = false;
          open.push_back({event.type == YAML_MAPPING_START_EVENT, true});
        }
        const yaml_char_t* anchor = event.type == YAML_SCALAR_EVENT ? event.data.scalar.anchor
                                    : event.type == YAML_SEQUENCE_START_EVENT
                                        ? event.data.sequence_start.anchor
                                        : event.data.mapping_start.anchor;
        if (anchor != nullptr) anchors.emplace(reinterpret_cast<const char*>(anchor));
        if (event.type != YAML_SCALAR_EVENT && ++depth > kMaxYamlNesting) {
          problem = "collections nested deeper than " + std::to_string(kMaxYamlNesting) +
                    " levels" + at_mark(event.start_mark);
        }
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth;
        if (!open.empty()) open.pop_back();
        if (open.size() <= nocite_depth) nocite_depth = SIZE_MAX;
        break;
      case YAML_ALIAS_EVENT: {
        value_taken();
        // Reading the document into a value resolves every alias.
        const std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
        if (!anchors.count(name))
          problem = "found undefined alias '" + name + "'" + at_mark(event.start_mark);
        break;
      }
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return problem;
}

// Spans that open at `delimiter` (where `opens` accepts the character before
// it) and close at the next `delimiter` on the same line, with at least one
// character between and no `delimiter` right after the closing one. Blanked,
// delimiters included. One pass: a failed opening is retried only at the
// delimiter where its search stopped.
template <typename Opens>
std::string blank_delimited_spans(std::string_view text, char delimiter, Opens opens) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t i = text.find(delimiter);
  while (i != std::string_view::npos) {
    bool can_open = true;
    if (i > 0) {
      std::size_t prev = floor_char_boundary(text, i - 1);
      can_open = opens(decode_utf8_at(text, prev));
    }
    if (!can_open) {
      i = text.find(delimiter, i + 1);
      continue;
    }
    const char stops[] = {delimiter, '\n'};
    const std::size_t close = text.find_first_of(std::string_view(stops, 2), i + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '\n') {
      i = text.find(delimiter, close + 1);
      continue;
    }
    const bool doubled = close + 1 < text.size() && text[close + 1] == delimiter;
    if (close == i + 1 || doubled) {
      i = close;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    append_blanked(out, text.substr(i, close + 1 - i));
    copied = close + 1;
    i = text.find(delimiter, close + 1);
  }
  out.append(text.substr(copied));
  return out;
}

// HTML comments: each `<!--` through the nearest `-->` after it.
std::string blank_html_comments(std::string_view text) {
  // A comment can only end at a `-->`: searching no further than the last one
  // keeps many unclosed `<!--` from each scanning to the end of the paragraph.
  const std::size_t last_close = text.rfind("-->");
  if (last_close == std::string_view::npos) return std::string(text);
  const std::string_view searched = text.substr(0, last_close + 3);
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  while (cursor < searched.size()) {
    std::optional<Span> comment = HTML_COMMENT->find(searched, cursor);
    if (!comment) {
      // The pattern engine gives up on a comment longer than its match limit
      // (a limit hit counts as no match); find the comment directly then.
      const std::size_t open = searched.find("<!--", cursor);
      if (open == std::string_view::npos) break;
      const std::size_t close = searched.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      comment = Span{open, close + 3};
    }
    out.append(text.substr(cursor, comment->start - cursor));
    append_blanked(out, text.substr(comment->start, comment->size()));
    cursor = comment->end;
  }
  out.append(text.substr(cursor));
  return out;
}

// A code fence as CommonMark reads one: three or more backticks or tildes
// after the indentation. A backtick fence's info string holds no backtick;
// everything else on the line belongs to it, so a chunk header such as
// ```{r, fig.cap='$\boldsymbol{A}$'} opens a chunk whatever braces it holds.
struct Fence {
  char marker = '`';
  std::size_t length = 0;
  bool chunk = false;  // a knitr chunk header: ```{r ...}
};

std::size_t leading_blanks(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  return i;
}

std::optional<Fence> fence_opening(std::string_view line) {
  const std::size_t start = leading_blanks(line);
  if (start >= line.size() || (line[start] != '`' && line[start] != '~')) return std::nullopt;
  const char marker = line[start];
  std::size_t end = start;
  while (end < line.size() && line[end] == marker)
    ++end;
  if (end - start < 3) return std::nullopt;
  if (marker == '`' && line.find('`', end) != std::string_view::npos) return std::nullopt;
  const std::size_t info = line.find_first_not_of(" \t", end);
  return Fence{marker, end - start,
               marker == '`' && info != std::string_view::npos && line[info] == '{'};
}

// The fence that closes `fence`: the same character at least as many times,
// then only white space.
bool closes_fence(std::string_view line, const Fence& fence) {
  const std::size_t start = leading_blanks(line);
  std::size_t end = start;
  while (end < line.size() && line[end] == fence.marker)
    ++end;
  return end - start >= fence.length && is_blank(line.substr(end));
}

// Columns of indentation, a tab reaching the next multiple of four.
std::size_t indentation(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++columns;
    } else if (c == '\t') {
      columns += 4 - columns % 4;
    } else {
      break;
    }
  }
  return columns;
}

// The column where a list item's text starts (`- x`, `* x`, `+ x`, `1. x`,
// `2) x`), or nothing for a line that opens no list item.
std::optional<std::size_t> list_item_content(std::string_view line) {
  const std::size_t start = leading_blanks(line);
  std::size_t end = start;
  if (end < line.size() && (line[end] == '-' || line[end] == '*' || line[end] == '+')) {
    ++end;
  } else {
    while (end < line.size() && end - start < 9 && line[end] >= '0' && line[end] <= '9')
      ++end;
    if (end == start || end >= line.size() || (line[end] != '.' && line[end] != ')'))
      return std::nullopt;
    ++end;
  }
  if (end < line.size() && line[end] != ' ' && line[end] != '\t') return std::nullopt;
  const std::size_t marker_end = indentation(line.substr(0, start)) + (end - start);
  const std::size_t gap = indentation(line.substr(end));
  // No text, or a gap of five or more (an indented code block inside the
  // item): the text starts one column after the marker.
  if (end >= line.size() || is_blank(line.substr(end)) || gap > 4) return marker_end + 1;
  return marker_end + gap;
}

// Code spans as CommonMark reads them: a run of n backticks up to the next run
// of exactly n backticks, across line ends; a run without such a partner is
// literal text. Blanked, backticks included. Each length's runs are taken in
// order, so every run is looked at a bounded number of times.
std::string blank_code_spans(std::string_view text) {
  struct Run {
    std::size_t start;
    std::size_t length;
  };
  std::vector<Run> runs;
  for (std::size_t i = text.find('`'); i != std::string_view::npos;) {
    std::size_t end = i;
    while (end < text.size() && text[end] == '`')
      ++end;
    // A backslash makes the first backtick literal (outside a code span).
    const bool escaped = i > 0 && text[i - 1] == '\\';
    if (end - i > (escaped ? 1u : 0u))
      runs.push_back({i + (escaped ? 1 : 0), end - i - (escaped ? 1 : 0)});
    i = text.find('`', end);
  }
  if (runs.empty()) return std::string(text);

  std::unordered_map<std::size_t, std::vector<std::size_t>> by_length;
  for (std::size_t k = 0; k < runs.size(); ++k)
    by_length[runs[k].length].push_back(k);
  std::unordered_map<std::size_t, std::size_t> next_of_length;

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t k = 0; k < runs.size();) {
    const Run& open = runs[k];
    const std::vector<std::size_t>& same = by_length[open.length];
    std::size_t& next = next_of_length[open.length];
    while (next < same.size() && same[next] <= k)
      ++next;
    if (next == same.size()) {
      ++k;
      continue;
    }
    const std::size_t partner = same[next];
    const std::size_t end = runs[partner].start + runs[partner].length;
    out.append(text.substr(copied, open.start - copied));
    append_blanked(out, text.substr(open.start, end - open.start));
    copied = end;
    k = partner + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// Citation keys as pandoc reads them: a letter, digit or `_` first, then
// letters, digits and `_`, with the punctuation :.#$%&-+?<>~/ inside a key
// (each followed by a letter, digit or `_`). Returns the key's end, or `start`.
bool is_key_char(char32_t c) {
  return c == U'_' || is_unicode_alnum(c);
}

std::size_t citation_key_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  std::size_t end = start;
  while (i < text.size()) {
    std::size_t next = i;
    const char32_t c = decode_utf8_at(text, next);
    if (is_key_char(c)) {
      end = i = next;
      continue;
    }
    if (end == start || c > 0x7F ||
        std::string_view(":.#$%&-+?<>~/").find(static_cast<char>(c)) == std::string_view::npos) {
      break;
    }
    std::size_t after = next;
    if (after >= text.size() || !is_key_char(decode_utf8_at(text, after))) break;
    i = next;
  }
  return end;
}

// The character before byte `i`, or U+0000 at the start.
char32_t char_before(std::string_view text, std::size_t i) {
  if (i == 0) return U'\0';
  std::size_t prev = floor_char_boundary(text, i - 1);
  return decode_utf8_at(text, prev);
}

// A pandoc citation at the `@` at byte `at`: the key's span, or nothing. The
// `@` of an e-mail address or of `\@` follows a letter, digit, `_` or `\`.
std::optional<Span> citation_key_at(std::string_view text, std::size_t at) {
  const char32_t before = char_before(text, at);
  if (is_key_char(before) || before == U'\\') return std::nullopt;
  if (at + 1 < text.size() && text[at + 1] == '{') {
    // @{key}: anything but braces and line ends up to the closing brace.
    const std::size_t close = text.find_first_of("{}\n", at + 2);
    if (close == std::string_view::npos || text[close] != '}' || close == at + 2)
      return std::nullopt;
    return Span{at + 2, close};
  }
  const std::size_t end = citation_key_end(text, at + 1);
  if (end == at + 1) return std::nullopt;
  return Span{at + 1, end};
}

// bookdown's `(\#eq:a)` label (a type, `:`, a name) and `\@ref(eq:a)`
// reference: the key's end at the closing parenthesis, or nothing.
std::optional<std::size_t> bookdown_key_end(std::string_view text, std::size_t key_start,
                                            bool needs_type) {
  std::size_t i = key_start;
  bool typed = false;
  while (i < text.size() && text[i] != ')') {
    const char c = text[i];
    if (c == '(' || c == '\\' || c == '{' || c == '}' || c == '\n' || c == ' ' || c == '\t')
      return std::nullopt;
    typed = typed || (c == ':' && i > key_start);
    ++i;
  }
  if (i >= text.size() || i == key_start || (needs_type && !typed)) return std::nullopt;
  return i;
}

// Citations and bookdown labels and references in a blanked paragraph, in
// order, for the parser to read as \citet/\citep, \label and \ref. A citation
// inside square brackets (`[see @a, p. 3; -@b]`) reads as \citep, a bare one
// (`@a says`) as \citet. One pass over the paragraph.
std::vector<InlineMacro> find_inline_macros(std::string_view text) {
  std::vector<InlineMacro> found;
  bool in_brackets = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      in_brackets = true;
    } else if (c == ']') {
      in_brackets = false;
    } else if (c == '\\') {
      if (text.substr(i, 6) == "\\@ref(") {
        if (const auto end = bookdown_key_end(text, i + 6, false)) {
          found.push_back({i, *end + 1, i + 6, *end, "ref"});
          i = *end;
          continue;
        }
      }
      ++i;  // an escaped character is text
    } else if (c == '(' && text.substr(i, 3) == "(\\#") {
      if (const auto end = bookdown_key_end(text, i + 3, true)) {
        found.push_back({i, *end + 1, i + 3, *end, "label"});
        i = *end;
      }
    } else if (c == '@') {
      const std::optional<Span> key = citation_key_at(text, i);
      if (!key) continue;
      // [-@key] leaves the author out; the minus belongs to the citation.
      const bool minus =
          in_brackets && i > 0 && text[i - 1] == '-' && !is_key_char(char_before(text, i - 1));
      const std::size_t start = minus ? i - 1 : i;
      const std::size_t end = key->end + (text[key->start - 1] == '{' ? 1 : 0);
      if (!found.empty() && found.back().end > start) continue;
      found.push_back({start, end, key->start, key->end, in_brackets ? "citep" : "citet"});
      i = end - 1;
    }
  }
  return found;
}

// The citations a `nocite` entry of the front matter lists: `@key`s, or `@*`
// for every entry of the bibliography.
void add_nocite_keys(std::string_view value, RmdNocite& nocite) {
  for (std::size_t at = value.find('@'); at != std::string_view::npos;
       at = value.find('@', at + 1)) {
    if (value.substr(at, 2) == "@*") {
      nocite.cite_all = true;
    } else if (const std::optional<Span> key = citation_key_at(value, at)) {
      nocite.keys.emplace_back(value.substr(key->start, key->size()));
    }
  }
}

// Consecutive lines [first, first + count) of the file.
struct Paragraph {
  std::size_t first = 0;
  std::size_t count = 0;
};

ParsedTexFileDoc prose_document(std::string_view path, std::string_view blanked,
                                const std::vector<SourceLine>& lines, const Paragraph& paragraph) {
  auto map = std::make_shared<SourceMap>();
  map->lines.reserve(paragraph.count);
  std::size_t start = 0;
  for (std::size_t i = paragraph.first; i < paragraph.first + paragraph.count; ++i) {
    map->add_line(start, lines[i].start_char, true);
    start += char_count(lines[i].text) + 1;
  }
  map->length = start - 1;

  ParsedTexFileDoc doc;
  doc.path = std::string(path);
  const std::vector<InlineMacro> inline_macros = find_inline_macros(blanked);
  doc.tex = parse_tex_source(blanked, TexSourceExtras{{}, inline_macros});
  // Numbered in the lines of the .Rmd file: the paragraph's first line is line first + 1.
  doc.tex.set_line_offset(static_cast<std::uint32_t>(paragraph.first));
  doc.source_map = std::move(map);
  return doc;
}

}  // namespace

std::string blank_preserving_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_blanked(out, text);
  return out;
}

// Each step reads the previous one's result. Code spans (inline R among them)
// go before links and URLs: what a code span holds is code, whatever it looks like.
std::string blank_markdown(std::string_view paragraph) {
  std::string text = blank_html_comments(paragraph);
  text = blank_code_spans(text);
  text = regex_blank(*AUTOLINK_URL, text);
  text = regex_blank(*LINK_URL, text);
  text = regex_blank(*BARE_URL, text);
  text = regex_blank(*BOLD_SPAN, text);
  text = blank_delimited_spans(text, '*', [](char32_t prev) {
    return prev != U'*' && prev != U'_' && !is_unicode_alnum(prev);
  });
  return text;
}

std::string regex_blank(const Regex& pattern, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  pattern.for_each(text, [&](Span m) {
    out.append(text.substr(last, m.start - last));
    append_blanked(out, text.substr(m.start, m.size()));
    last = m.end;
    return true;
  });
  out.append(text.substr(last));
  return out;
}

bool front_matter_names_journal_class(const std::vector<std::string_view>& lines) {
  bool in_output = false;
  for (const std::string_view line : lines) {
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const std::string_view text = trim_py_ws(line);
    if (!indented) {
      const std::size_t colon = text.find(':');
      const std::string_view key = trim_py_ws(text.substr(0, colon));
      std::string_view value =
          colon == std::string_view::npos ? std::string_view() : trim_py_ws(text.substr(colon + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      in_output = key == "output";
      if (key == "documentclass" && value == "kvt") return true;
      if (in_output && ascii_lower(value).find("kvt") != std::string::npos) return true;
    } else if (in_output) {
      // A format of the output block is a key of its own (`  pkg::kvt_article:`),
      // whose name may hold "::".
      std::string_view key = text.substr(0, text.find(": "));
      if (key.ends_with(':')) key.remove_suffix(1);
      if (ascii_lower(key).find("kvt") != std::string::npos) return true;
    }
  }
  return false;
}

Violation parse_violation(std::string_view file, std::uint32_t line, Severity severity,
                          std::string_view message) {
  Violation violation;
  violation.file = std::string(file);
  violation.line = line;
  violation.rule_id = std::string(kParseRuleId);
  violation.severity = severity;
  violation.message = std::string(message);
  return violation;
}

ParsedRmdFileDoc parse_rmd_source(std::string_view path, std::string_view text) {
  ParsedRmdFileDoc doc;
  doc.path = std::string(path);
  const std::vector<SourceLine> lines = split_lines(text);

  enum class State { Start, FrontMatter, Prose, Code, IndentedCode };
  State state = State::Start;
  std::uint32_t opened_on = 0;  // line of the opening `---` or fence
  Fence fence;                  // the open fence, in Code
  std::vector<std::string_view> front_matter;
  std::vector<Paragraph> paragraphs;
  Paragraph current;
  // Text columns of the list items the lines are in, innermost last: their
  // continuation paragraphs are indented without being code.
  std::vector<std::size_t> list_items;
  bool after_blank = true;
  const auto finish_paragraph = [&] {
    if (current.count > 0) paragraphs.push_back(current);
    current = {};
  };
  // Indentation from which a line that opens no paragraph is code.
  const auto code_indent = [&] { return (list_items.empty() ? 0 : list_items.back()) + 4; };

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i].text;
    const auto number = static_cast<std::uint32_t>(i + 1);
    if (state == State::Start) {
      if (trim_py_ws(line) == "---") {
        opened_on = number;
        state = State::FrontMatter;
        continue;
      }
      state = State::Prose;
    }
    if (state == State::FrontMatter) {
      if (trim_py_ws(line) != "---") {
        front_matter.push_back(line);
        continue;
      }
      doc.journal_class = front_matter_names_journal_class(front_matter);
      std::string yaml;
      for (std::size_t k = 0; k < front_matter.size(); ++k) {
        if (k > 0) yaml += '\n';
        yaml += front_matter[k];
      }
      if (!is_blank(yaml)) {
        // knitr's `!r` tag marks R expressions; it means nothing to a YAML reader.
        yaml = KNITR_R_TAG->replace_all(yaml, "$1$2");
        if (const auto problem = yaml_problem(yaml, opened_on + 1, doc.nocite)) {
          doc.violations.push_back(
              parse_violation(path, opened_on, Severity::Warning,
                              "Malformed YAML frontmatter (ignored): " + *problem));
        }
      }
      state = State::Prose;
      continue;
    }
    if (state == State::Code) {
      if (closes_fence(line, fence)) state = State::Prose;
      after_blank = false;
      continue;
    }
    const bool blank = is_blank(line);
    const std::size_t indent = blank ? 0 : indentation(line);
    if (state == State::IndentedCode) {
      // Blank lines stay in the block; the first line indented less ends it.
      if (blank || indent >= code_indent()) {
        after_blank = blank;
        continue;
      }
      state = State::Prose;
    }
    if (blank) {
      finish_paragraph();
      after_blank = true;
      continue;
    }
    // After a blank line, a line indented less than a list item's text has
    // left that item.
    const std::optional<std::size_t> item = list_item_content(line);
    if (after_blank) {
      while (!list_items.empty() && indent < list_items.back())
        list_items.pop_back();
    }
    after_blank = false;
    // An indented code block: a line indented four columns past the text it
    // belongs to, that does not continue a paragraph. knitr reads its chunks
    // before Markdown is read, however far their headers are indented.
    const std::optional<Fence> opening = fence_opening(line);
    if (current.count == 0 && indent >= code_indent() && !(opening && opening->chunk)) {
      state = State::IndentedCode;
      continue;
    }
    if (line.find("<!--") != std::string_view::npos)
      doc.comment_lines.push_back({number, std::string(line)});
    if (opening) {
      finish_paragraph();
      opened_on = number;
      fence = *opening;
      state = State::Code;
    } else if (!HEADING->is_match(line)) {
      if (item) {
        while (!list_items.empty() && indent < list_items.back())
          list_items.pop_back();
        list_items.push_back(*item);
      }
      if (current.count == 0) current.first = i;
      ++current.count;
    } else {
      finish_paragraph();
    }
  }
  if (state == State::FrontMatter) {
    doc.violations.push_back(
        parse_violation(path, opened_on, Severity::Error, "Unterminated YAML frontmatter."));
  } else if (state == State::Code) {
    doc.violations.push_back(
        parse_violation(path, opened_on, Severity::Error, "Unterminated fenced code block."));
  } else {
    finish_paragraph();
  }

  std::string joined;
  for (const Paragraph& paragraph : paragraphs) {
    joined.clear();
    for (std::size_t i = paragraph.first; i < paragraph.first + paragraph.count; ++i) {
      if (i > paragraph.first) joined += '\n';
      joined += lines[i].text;
    }
    const std::string blanked = blank_markdown(joined);
    if (is_blank(blanked)) continue;
    doc.fragments.push_back(prose_document(path, blanked, lines, paragraph));
  }
  return doc;
}

}  // namespace kvt
