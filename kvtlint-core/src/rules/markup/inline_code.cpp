// KVT-MARKUP-003: inline code not marked as code, in prose (function calls,
// R sentinels) and in \texttt{}, with the tests on the line before a position
// (an open short title, an open code argument, a redefinition) that it needs.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "intake/tex/extract.hpp"
#include "intake/tex/position.hpp"
#include "intake/tex/prose.hpp"
#include "rules/markup/checks.hpp"
#include "rules/markup/markup_text.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/term_mentions.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// A user macro that wraps its argument in verbatim or \code: the head of its
// definition, \def\name or \(re)newcommand{\name}, then on the rest of the
// line where the head ends, a tail: \lstinline, \verb (\Verb, \everb, ...),
// \mintinline, or \texttt or \code around the macro's own argument (#).
const LazyRegex WRAPPER_HEAD_RE{
    R"re(\\(?:def\s*\\([A-Za-z@]+)|(?:re)?newcommand\*?\s*\{\s*\\([A-Za-z@]+)\s*\}))re"};
const LazyRegex WRAPPER_TAIL_RE{
    R"re(\G(?:\\lstinline\b|\\(?:e|E)?[vV]erb\b|\\mintinline\b|\\texttt\s*\{\s*#|\\code\s*\{\s*#))re"};
const LazyRegex FUNCTION_CALL_RE{R"re(\b[a-zA-Z][a-zA-Z0-9_.]*\(\s*\))re"};
const LazyRegex OPEN_CODE_MACRO_RE{
    R"re(\\(?:code|texttt|pkg|proglang|verb|fct|command|samp|file)\*?\{[^{}]*\z)re"};
const LazyRegex OPEN_SHORT_OPTARG_RE{
    R"re(\\(?:caption|(?:sub)*section|paragraph|subparagraph|chapter|part)\*?\[[^\]]*\z)re"};
const LazyRegex CODE_MACRO_REDEF_RE{
    R"re(\\(?:(?:re)?newcommand|providecommand|def|DeclareRobustCommand)\b\*?\s*\{?\s*\\(?:code|pkg|proglang)\b)re"};
const LazyRegex EMAIL_RE{R"re(^[\w.+-]+@[\w-]+\.[\w.-]+\z)re"};
const LazyRegex URL_RE{R"re(^(?:https?://|www\.|ftp://))re"};
const LazyRegex DOI_RE{R"re(^10\.\d{4,}/)re"};
const LazyRegex NUM_LABEL_RE{R"re(^\d+:?\z)re"};

// The names of OPEN_CODE_MACRO_RE and of OPEN_SHORT_OPTARG_RE, for the
// tracker, which meets a brace or bracket at every few characters.
bool opens_code_argument(std::string_view word) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "code", "texttt", "pkg", "proglang", "verb", "fct", "command", "samp", "file"};
  return in_list(kNames, word);
}
bool opens_short_optarg(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kNames = {"caption", "paragraph", "subparagraph",
                                                             "chapter", "part"};
  if (in_list(kNames, word)) return true;
  while (word.starts_with("sub"))  // (?:sub)*section
    word.remove_prefix(3);
  return word == "section";
}

constexpr std::array<std::string_view, 8> R_SENTINELS = {
    "NA", "NULL", "TRUE", "FALSE", "NA_real_", "NA_integer_", "NA_complex_", "NA_character_"};

bool is_r_sentinel(std::string_view token) {
  return in_list(R_SENTINELS, token);
}

}  // namespace

// What the single pattern head[^\n]*?tail finds, the head and the tail kept
// apart: the one pattern compiled to more machine code than a run spends in
// it. A tail must start on the head's last line, at its first place after the
// head where one does, as the lazy [^\n]*? has it; a head without a tail lets
// the search go on from the next character, as a failed match does.
StringSet wrapper_definitions(std::string_view source) {
  StringSet names;
  std::size_t from = 0;
  while (const std::optional<Captures> head = WRAPPER_HEAD_RE->captures(source, from)) {
    const Span h = head->whole();
    const std::size_t line_end = std::min(source.find('\n', h.end), source.size());
    std::optional<Span> tail;
    for (std::size_t at = source.find('\\', h.end); !tail && at < line_end;
         at = source.find('\\', at + 1))
      tail = WRAPPER_TAIL_RE->find(source, at);
    if (tail) {
      names.emplace(head->matched(1) ? head->str(1) : head->str(2));
      from = tail->end;
    } else {
      from = h.start + 1;  // past the head's backslash
    }
  }
  return names;
}

namespace {

// Whether `text` holds a '(' closed by a ')' with only blanks between, as
// every FUNCTION_CALL_RE match does. Parentheses in prose mostly hold words,
// so most runs are passed over.
bool may_hold_call(std::string_view text) {
  return paren_then(text, [](char c) { return c == ')'; });
}

// The bare-text half of KVT-MARKUP-003: function calls and R sentinels in one
// prose Chars node.
// `in_reported_texttt`: the node is the argument of a \texttt reported
// already, whose fix makes its text code; a sentinel that is that whole
// argument gets no second fix (\code{\code{TRUE}}).
void scan_code_in_prose(const std::string& path, const LineIndex& line_index, SiteId id,
                        const Node& node, bool in_reported_texttt, TermMentions& mentions,
                        OpenArgTracker& call_context, OpenArgTracker& sentinel_context,
                        std::vector<Violation>& out) {
  const std::string_view text = node.text();
  BytePositions call_positions(node);
  if (may_hold_call(text)) {
    FUNCTION_CALL_RE->for_each(text, [&](Span m) {
      const std::size_t p = call_positions.at(m.start);
      call_context.seek(p);
      if (call_context.in_open_code_macro() || call_context.in_short_optarg()) return true;
      const std::string_view call = text.substr(m.start, m.size());
      out.push_back(
          tex_violation(path, line_index, p, "KVT-MARKUP-003",
                        fill_template("Wrap {quoted_call} in \\code{{call}}.", {{"call", call}})));
      return true;
    });
  }
  BytePositions sentinel_positions(node);
  for_each_ascii_token(text, continues_identifier_token, [&](Span m) {
    const std::string_view token = text.substr(m.start, m.size());
    if (!is_r_sentinel(token)) return true;
    // An argument value (na.rm = TRUE) or a plural (NA's).
    if (trim_end_unicode_ws(text.substr(0, m.start)).ends_with('=')) return true;
    const std::string_view after = text.substr(m.end);
    if (after.starts_with('\'') || after.starts_with("\u2019")) return true;
    if (in_reported_texttt && trim_unicode_ws(text) == token) return true;
    const std::size_t p = sentinel_positions.at(m.start);
    if (!mentions.is_mention(id, p, p + token.size())) return true;
    sentinel_context.seek(p);
    if (sentinel_context.in_short_optarg()) return true;
    Fix fix{fill_template("\\code{{token}}", {{"token", token}}),
            fill_template("wrap {token} in \\code{}", {{"token", token}}), p, p + token.size()};
    out.push_back(tex_violation_with_fix(
        path, line_index, p, "KVT-MARKUP-003",
        fill_template("Wrap bare R sentinel {quoted_token} in \\code{{token}}.",
                      {{"token", token}}),
        std::move(fix)));
    return true;
  });
}

// is_code_macro_redefinition, evaluated once per line.
class RedefinitionLines {
 public:
  RedefinitionLines(CharView chars, const LineIndex& lines) : chars_(chars), lines_(lines) {}
  bool at(std::size_t pos) {
    const std::size_t start = line_start(lines_, pos);
    if (start != start_) {
      start_ = start;
      answer_ =
          CODE_MACRO_REDEF_RE->find(utf8_slice(chars_, start, line_end(lines_, pos, chars_.size())))
              .has_value();
    }
    return answer_;
  }

 private:
  CharView chars_;
  const LineIndex& lines_;
  std::size_t start_ = std::numeric_limits<std::size_t>::max();  // no line asked yet
  bool answer_ = false;
};

// The \texttt half of KVT-MARKUP-003; true when the macro is reported.
bool check_texttt(const std::string& path, const LineIndex& line_index, const Node& macro,
                  std::uint16_t ancestor_classes, SlotView slots, std::size_t index,
                  OpenArgTracker& context, RedefinitionLines& redefinitions,
                  std::vector<Violation>& out) {
  // Code environments (the verbatim-like ones), the bibliography, code
  // markup, index entries and algorithms.
  if (ancestor_classes & (kVerbatimEnvironment | kBibliographyEnvironment | kCodeMarkupMacro |
                          kVerbOrCodeMacro | kIndexMacro | kAlgorithmEnvironment)) {
    return false;
  }
  const std::size_t m = macro.pos;
  context.seek(m);
  if (context.in_short_optarg() || redefinitions.at(m)) return false;
  const std::string arg = macro_args_text(macro, slots, index);
  const std::string_view x = trim_unicode_ws(arg);
  if (texttt_is_noncode(x)) return false;
  std::string_view target = "code";
  std::string suggestion;
  if (TERMS().languages.contains(x)) {
    target = "proglang";
    suggestion =
        fill_template("\\texttt{{text}} names a programming language; wrap as \\proglang{{text}}.",
                      {{"text", x}});
  } else if (TERMS().r_packages.contains(x)) {
    target = "pkg";
    suggestion =
        fill_template("\\texttt{{text}} names an R package; wrap as \\pkg{{text}}.", {{"text", x}});
  } else {
    suggestion =
        "Replace \\texttt{...} with the appropriate KVT markup: \\code{...} for inline code, "
        "\\pkg{...} for package names, \\proglang{...} for language names.";
  }
  Fix fix{fill_template("\\{target}", {{"target", target}}),
          fill_template("replace \\texttt with \\{target}", {{"target", target}}), m, m + 7};
  out.push_back(tex_violation_with_fix(path, line_index, m, "KVT-MARKUP-003", std::move(suggestion),
                                       std::move(fix)));
  return true;
}

// The \texttt macro whose argument group holds the site, if any.
const Node* enclosing_texttt(const DocumentFacts& facts, SiteId id) {
  const std::uint32_t group = facts.site(id).frame;
  if (group == kNoSite || !facts.frame_node(group).is_group()) return nullptr;
  const std::uint32_t macro = facts.frame_parent(group);
  if (macro == kNoSite || !facts.frame_node(macro).is_macro("texttt")) return nullptr;
  return &facts.frame_node(macro);
}

}  // namespace

// Flags inline code that is not marked as code: function calls and bare R
// sentinels in prose, and \texttt{} used for code, packages or languages.
//   call summary() on the fit        -> call \code{summary()} on the fit
//   returns NULL                     -> returns \code{NULL}
//   \texttt{lm}                      -> \code{lm}
// Argument values (x = TRUE), plurals (NA's), captions' short titles, index
// entries, algorithms, the bibliography and user macros that already wrap
// their argument in verbatim or \code are left alone, as are \texttt{} holding
// URLs, e-mail addresses, DOIs and numbers.
std::vector<Violation> check_markup_003(const TexInput& input) {
  const std::string& path = input.path;
  const ParsedTex& tex = input.tex;
  const DocumentFacts& facts = input.facts;
  std::vector<Violation> out;
  const StringSet wrappers = wrapper_definitions(tex.source);
  const LineIndex& line_index = input.line_index();
  // Prose runs and \texttt macros are taken in walk order, which is ascending
  // position, so each pass over the line prefixes moves forward only.
  OpenArgTracker call_context(tex.chars, tex.source);
  OpenArgTracker sentinel_context(tex.chars, tex.source);
  RedefinitionLines redefinitions(tex.chars, line_index);
  const std::span<const SiteId> prose = facts.prose_runs();
  const std::span<const SiteId> texttt = facts.macros("texttt");
  auto wrapped =
      MacroAncestorMemo(facts, [&](std::string_view name) { return wrappers.contains(name); });
  TermMentions mentions(facts);
  std::vector<const Node*> reported_texttt;  // in document order
  std::size_t p = 0;
  std::size_t t = 0;
  while (p < prose.size() || t < texttt.size()) {
    if (t == texttt.size() || (p < prose.size() && prose[p] < texttt[t])) {
      const SiteId id = prose[p++];
      const Site& site = facts.site(id);
      if (site.ancestor_classes & (kIndexMacro | kAlgorithmEnvironment | kBibliographyEnvironment))
        continue;
      if (!wrappers.empty() && wrapped.holds(id)) continue;
      const Node* texttt_owner = enclosing_texttt(facts, id);
      const bool in_reported_texttt =
          texttt_owner != nullptr && !reported_texttt.empty() &&
          std::binary_search(reported_texttt.begin(), reported_texttt.end(), texttt_owner,
                             [](const Node* a, const Node* b) { return a->pos < b->pos; });
      scan_code_in_prose(path, line_index, id, *site.node(), in_reported_texttt, mentions,
                         call_context, sentinel_context, out);
    } else {
      const Site& site = facts.site(texttt[t++]);
      if (check_texttt(path, line_index, *site.node(), site.ancestor_classes, site.siblings,
                       site.index, call_context, redefinitions, out))
        reported_texttt.push_back(site.node());
    }
  }
  return out;
}

void OpenArgTracker::seek(std::size_t pos) {
  pos = std::min(pos, chars_.size());
  // The state depends only on the line before the position, so a position on
  // a later line starts afresh at its line instead of stepping through every
  // line between (looking back no further than where the tracker stands).
  std::size_t later_line = pos;
  while (later_line > pos_ && chars_[later_line - 1] != U'\n')
    --later_line;
  if (pos < pos_ || later_line > pos_) {
    if (pos < pos_) {
      pos_ = line_start(chars_, pos);
      stops_.rewind_to(pos_);
      stop_pending_ = false;
    } else {
      pos_ = later_line;
      // A stop found already and not yet stepped is the first at or after
      // the old position: kept if it lies on the new line or past it.
      if (!stop_pending_ || stops_.position() < pos_) {
        // In an ASCII text a character's position is its byte offset.
        if (chars_.size() == source_.size()) {
          stops_.jump_to(pos_, pos_);
        } else {
          stops_.skip_to(pos_);
        }
        stop_pending_ = false;
      }
    }
    line_start_ = pos_;
    optarg_open_ = false;
    code_open_ = false;
  }
  while (stop_pending_ || stops_.next()) {
    stop_pending_ = stops_.position() >= pos;
    if (stop_pending_) break;
    step(stops_.stop(), stops_.position(), stops_.byte());
  }
  pos_ = pos;
}

void OpenArgTracker::step(char stop, std::size_t i, std::size_t i_byte) {
  switch (stop) {
    case '\n':
      line_start_ = i + 1;
      optarg_open_ = false;
      code_open_ = false;
      break;
    case '[':
      if (!optarg_open_) optarg_open_ = opens(opens_short_optarg, i, i_byte);
      break;
    case ']':
      optarg_open_ = false;
      break;
    case '{':
      // Any later brace closes the argument or opens another one.
      code_open_ = opens(opens_code_argument, i, i_byte);
      break;
    case '}':
      code_open_ = false;
      break;
    default:
      break;
  }
}

bool OpenArgTracker::opens(bool (*is_opener)(std::string_view word), std::size_t k,
                           std::size_t k_byte) const {
  // OPEN_SHORT_OPTARG_RE and OPEN_CODE_MACRO_RE end in the bracket or brace;
  // what precedes it is a backslash, a word of letters and an optional star.
  // Matching that window answers as matching the whole line before the
  // position would, and in that window either pattern matches exactly when
  // the word is one of its names. The window is ASCII, so the word ends at
  // the same distance before `k_byte` in the UTF-8 text.
  std::size_t s = k;
  const bool star = s > line_start_ && chars_[s - 1] == U'*';
  if (star) --s;
  while (s > line_start_ && chars_[s - 1] < 0x80 &&
         is_ascii_letter(static_cast<char>(chars_[s - 1])))
    --s;
  if (s == line_start_ || chars_[s - 1] != U'\\') return false;
  const std::size_t letters = k - s - (star ? 1 : 0);
  return is_opener(source_.substr(k_byte - (star ? 1 : 0) - letters, letters));
}

bool is_inside_algorithm(const Ancestors& ancestors) {
  return any_ancestor_in(ancestors, kAlgorithmEnvironment);
}

bool in_short_optarg(CharView chars, std::size_t pos) {
  return OPEN_SHORT_OPTARG_RE->find(line_before(chars, pos)).has_value();
}

bool in_open_code_macro(CharView chars, std::size_t pos) {
  return OPEN_CODE_MACRO_RE->find(line_before(chars, pos)).has_value();
}

bool is_code_macro_redefinition(CharView chars, std::size_t pos) {
  return CODE_MACRO_REDEF_RE->find(whole_line(chars, pos)).has_value();
}

bool texttt_is_noncode(std::string_view text) {
  const std::string_view t = trim_unicode_ws(text);
  return EMAIL_RE->find(t) || URL_RE->find(t) || t.find("//") != std::string_view::npos ||
         DOI_RE->find(t) || NUM_LABEL_RE->find(t);
}

}  // namespace kvt
