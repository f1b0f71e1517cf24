// KVT-MARKUP-001 and KVT-MARKUP-002: language and package names written bare
// in prose, and a \title that opens with a bare package name.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/position.hpp"
#include "rules/markup/checks.hpp"
#include "rules/markup/markup_text.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/term_mentions.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex PATH_SEGMENT_RE{R"re(^[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*\.[A-Za-z0-9]+)re"};
const LazyRegex OPTION_KEY_RE{
    R"re(\b(?:language|style|backgroundcolor|basicstyle|keywordstyle|commentstyle|stringstyle|columns|frame|caption|label|numbers|numberstyle|firstline|lastline|tabsize|breaklines|formatcom)\s*=\s*\z)re",
    Regex::kInterpreted};
const LazyRegex OF_THE_RE{R"re((?i)of the\s*\z)re", Regex::kInterpreted};
const LazyRegex NEXT_WORD_RE{R"re(^[A-Za-z]+)re"};
const LazyRegex POSSESSIVE_RE{R"re([A-Za-z](?:'|\u{2019})s\z)re", Regex::kInterpreted};
const LazyRegex EPONYM_FOLLOWERS_RE{
    R"re((?i)^[\s~]+(?:index|indices|statistic|statistics|criterion|criteria|step|steps)\b)re",
    Regex::kInterpreted};
const LazyRegex PREV_WORD_RE{R"re(([A-Za-z]+)\s+\z)re", Regex::kInterpreted};
const LazyRegex ENUM_CHAIN_RE{
    R"re(\b[A-Z]\b(?:\s*,\s*[A-Z]\b)+\s*(?:,\s*)?(?:or|and)\s+[A-Z]\b)re"};
const LazyRegex MACRO_DEF_LINE_RE{
    R"re(^[ \t]*\\(?:(?:re)?new(?:command|environment)|providecommand|def|DeclareMathOperator|DeclareRobustCommand|newcolumntype|newtheorem)\b)re"};
const LazyRegex MACRO_DEF_HEAD_BEFORE_BRACE_RE{
    R"re(\\(?:(?:re)?new(?:command|environment)|providecommand|def|DeclareMathOperator|DeclareRobustCommand|newcolumntype|newtheorem)\*?(?:(?:\s|%[^\n]*\n)*(?:\{[^{}]*\}|\[[^\]]*\]|\\[A-Za-z@]+))*(?:\s|%[^\n]*\n)*\z)re",
    Regex::kInterpreted};
const LazyRegex WORD_CHAR_RE{R"(^[\p{L}\p{N}\p{M}])"};
const LazyRegex TITLE_PKG_IDIOM_RE{R"re(^\s*([a-z][A-Za-z0-9.]*)\s*(?::|--|\u{2014}|\z))re"};
const LazyRegex TITLE_PKG_SOURCE_RE{R"re(\\title\s*\{\s*\\pkg\s*\{)re"};

constexpr std::array<std::string_view, 23> LABEL_WORDS = {
    "panel",       "panels",       "group",  "groups",  "class",  "classes", "model",  "models",
    "compartment", "compartments", "column", "columns", "plate",  "arm",     "arms",   "factor",
    "factors",     "level",        "levels", "label",   "labels", "letter",  "letters"};

constexpr std::array<std::string_view, 27> SANDWICH_FOLLOWERS = {
    "type",         "types",      "form",       "forms",       "matrix",       "matrices",
    "method",       "methods",    "covariance", "covariances", "construction", "coefficient",
    "coefficients", "variance",   "variances",  "formula",     "formulae",     "formulas",
    "product",      "products",   "meat",       "bread",       "any",          "estimator",
    "estimators",   "expression", "expressions"};

// LABEL_WORDS_RE: the label words in byte order, as whole words, any case.
std::string label_words_pattern() {
  std::array<std::string_view, LABEL_WORDS.size()> words = LABEL_WORDS;
  std::sort(words.begin(), words.end());
  std::string pattern = R"((?i)\b(?:)";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) pattern += '|';
    pattern += words[i];
  }
  pattern += R"()\b)";
  return pattern;
}
const LazyRegex LABEL_WORDS_RE{label_words_pattern};

const Regex& label_words_re() {
  return *LABEL_WORDS_RE;
}

// Start of the trailing run of text[0..s] made of ASCII white space and
// non-ASCII bytes. Every white space character a pattern's \s can match lies
// in such a run, so an end-anchored pattern of letters and white space only
// needs the text from a little before it: searching that window finds what
// searching the whole paragraph would, without rescanning it per candidate.
std::size_t blank_run_start(std::string_view text, std::size_t s) {
  while (s > 0) {
    const auto b = static_cast<unsigned char>(text[s - 1]);
    if (b != ' ' && !(b >= 0x09 && b <= 0x0D) && !(b >= 0x1C && b <= 0x1F) && b < 0x80) break;
    --s;
  }
  return s;
}

// The window of text[0..s] that can hold PREV_WORD_RE's match: the letters
// right before the trailing blanks, and the blanks.
std::string_view previous_word_window(std::string_view text, std::size_t s) {
  std::size_t k = blank_run_start(text, s);
  while (k > 0 && is_ascii_letter(text[k - 1]))
    --k;
  return text.substr(k, s - k);
}

// The position of the innermost '{' left open before `p`, looking back at most
// 4000 characters; braces after an odd run of backslashes are escaped.
std::optional<std::size_t> innermost_open_brace(CharView chars, std::size_t p) {
  if (p == 0) return std::nullopt;
  const std::size_t floor = p > 4000 ? p - 4000 : 0;
  long depth = 0;
  for (std::size_t i = p; i-- > floor;) {
    const char32_t c = chars[i];
    if (c != U'{' && c != U'}') continue;
    std::size_t backslashes = 0;
    for (std::size_t k = i; k > 0 && chars[k - 1] == U'\\'; --k)
      ++backslashes;
    if (backslashes % 2 == 1) continue;
    if (c == U'}') {
      ++depth;
    } else if (depth == 0) {
      return i;
    } else {
      --depth;
    }
  }
  return std::nullopt;
}

// One Chars node's scan for bare terms.
class BareTermScan {
 public:
  BareTermScan(SiteId site, const Node& node, CharView chars, const LineIndex& lines,
               const StringSet& terms, const KeyFilter& filter, TermMentions& mentions,
               bool skip_initials, bool in_bib)
      : site_(site),
        text_(node.text()),
        chars_(chars),
        lines_(lines),
        terms_(terms),
        filter_(filter),
        mentions_(mentions),
        skip_initials_(skip_initials),
        in_bib_(in_bib),
        positions_(node) {}

  struct Hit {
    std::size_t pos;         // document position of the reported term
    std::string_view term;   // the term to wrap
    std::string_view token;  // the whole token (differs from term in the hyphen case)
    bool hyphen;
  };

  // The finding for the token at bytes [s, e), if any.
  std::optional<Hit> token(std::size_t s, std::size_t e) {
    const std::string_view tok = text_.substr(s, e - s);
    // Nearly every token is no term at all: that is asked first.
    const bool whole = is_term(tok);
    std::string_view prefix;
    if (!whole) {
      if (!filter_.may_hold_prefix_of(tok)) return std::nullopt;
      const std::size_t dash = tok.find('-');
      if (dash == std::string_view::npos) return std::nullopt;
      prefix = tok.substr(0, dash);
      if (!is_term(prefix)) return std::nullopt;
    }
    if (inside_longer_word(s, e)) return std::nullopt;
    const std::string_view term = whole ? tok : prefix;
    // A whole word of the file, outside addresses and link targets, whatever
    // the parse made of the text around it.
    const std::size_t p = positions_.at(s);
    if (!mentions_.is_mention(site_, p, p + term.size())) return std::nullopt;
    if (!whole) {
      const std::string rest = ascii_lower(tok.substr(prefix.size() + 1));
      if (rest == "package" || rest == "packages" || rest == "squared") return std::nullopt;
      // A letter after the hyphen makes a key chord or a label (C-c, C-x),
      // not a word built on the name.
      if (rest.size() == 1) return std::nullopt;
      return Hit{p, prefix, tok, true};
    }
    if (skipped(tok, s, e)) return std::nullopt;
    return Hit{p, tok, tok, false};
  }

 private:
  char byte_at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  bool is_term(std::string_view text) const {
    return filter_.may_hold(text) && terms_.contains(text);
  }

  // The token pattern knows only ASCII letters, so it cuts words such as
  // "Cézanne" or "Rôle" at their first accented letter; the piece next to
  // the accented letter is part of a word, not a name.
  bool inside_longer_word(std::size_t s, std::size_t e) const {
    if (e < text_.size() && static_cast<unsigned char>(text_[e]) >= 0x80 &&
        WORD_CHAR_RE->is_match(text_.substr(e))) {
      return true;
    }
    if (s > 0 && static_cast<unsigned char>(text_[s - 1]) >= 0x80) {
      const std::size_t before = floor_char_boundary(text_, s - 1);
      if (WORD_CHAR_RE->is_match(text_.substr(before, s - before))) return true;
    }
    return false;
  }

  // The skip tests for a token that is a term, in order.
  bool skipped(std::string_view tok, std::size_t s, std::size_t e) {
    const bool one_letter = tok.size() == 1;
    // 1. One-letter terms in the bibliography are initials or labels.
    if (in_bib_ && one_letter) return true;
    // 2. An initial, as in "R. J. Smith".
    if (skip_initials_ && one_letter && byte_at(e) == '.') return true;
    // 3. Superscripts, file extensions and path pieces.
    if (byte_at(e) == '^') return true;
    if (s > 0 && (text_[s - 1] == '.' || text_[s - 1] == '/')) return true;
    // 4. A file path such as R/utils.R.
    if (byte_at(e) == '/' && PATH_SEGMENT_RE->find(text_.substr(e + 1))) return true;
    // 5. A listings option such as language=R.
    const std::size_t window = s < 50 ? 0 : floor_char_boundary(text_, s - 50);
    if (OPTION_KEY_RE->find(text_.substr(window, s - window))) return true;
    // 6. The sandwich estimator, not the package.
    if (tok == "sandwich" && sandwich_is_estimator(s, e)) return true;
    // 7. A single letter used as a name or label.
    if (one_letter && letter_is_label(s)) return true;
    const std::size_t p = positions_.at(s);
    // 8. A macro definition line.
    if (on_definition_line(p)) return true;
    // 9. Inside the body of a definition.
    if (const auto brace = innermost_open_brace(chars_, p)) {
      const std::size_t b = *brace;
      if (MACRO_DEF_HEAD_BEFORE_BRACE_RE->find(utf8_slice(chars_, b > 120 ? b - 120 : 0, b)))
        return true;
    }
    // 10. R\&D and the like.
    const std::size_t q = p + tok.size();
    if (q + 1 < chars_.size() && chars_[q] == U'\\' && chars_[q + 1] == U'&') return true;
    if (p >= 2 && chars_[p - 2] == U'\\' && chars_[p - 1] == U'&') return true;
    // 11. A lone letter in a table cell.
    if (one_letter && is_table_cell_letter(chars_, p, q)) return true;
    return false;
  }

  bool sandwich_is_estimator(std::size_t s, std::size_t e) const {
    const std::size_t blanks = blank_run_start(text_, s);
    const std::size_t window = floor_char_boundary(text_, blanks > 24 ? blanks - 24 : 0);
    if (OF_THE_RE->find(text_.substr(window, s - window))) return true;
    std::size_t k = e;
    while (k < text_.size()) {
      const char c = text_[k];
      if (c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != ' ' && c != '*' &&
          c != '_')
        break;
      ++k;
    }
    const std::string_view rest = text_.substr(k);
    const auto word = NEXT_WORD_RE->find(rest);
    if (!word) return false;
    return in_list(SANDWICH_FOLLOWERS, ascii_lower(rest.substr(word->start, word->size())));
  }

  bool letter_is_label(std::size_t s) {
    // Student's t
    const std::string_view before = trim_end_unicode_ws(text_.substr(0, s));
    const std::size_t tail = floor_char_boundary(before, before.size() > 8 ? before.size() - 8 : 0);
    if (POSSESSIVE_RE->find(before.substr(tail))) return true;
    // C index, F statistic
    if (EPONYM_FOLLOWERS_RE->find(text_.substr(s + 1))) return true;
    // panel C
    if (const auto caps = PREV_WORD_RE->captures(previous_word_window(text_, s))) {
      if (in_list(LABEL_WORDS, ascii_lower(caps->str(1)))) return true;
    }
    // groups A, B and C
    return in_labelled_enumeration(s);
  }

  bool in_labelled_enumeration(std::size_t s) {
    if (!enum_chains_) enum_chains_ = ENUM_CHAIN_RE->find_all(text_);
    // Matches do not overlap: the only one that can contain s is the first
    // that ends after it.
    const auto it = std::upper_bound(enum_chains_->begin(), enum_chains_->end(), s,
                                     [](std::size_t x, const Span& m) { return x < m.end; });
    if (it != enum_chains_->end()) {
      const Span& m = *it;
      if (m.start > s || m.start + 40 < s) return false;
      const std::size_t before = floor_char_boundary(text_, m.start > 24 ? m.start - 24 : 0);
      if (label_words_re().find(text_.substr(before, m.start - before))) return true;
      const std::size_t after = ceil_char_boundary(text_, std::min(m.end + 24, text_.size()));
      return label_words_re().find(text_.substr(m.end, after - m.end)).has_value();
    }
    return false;
  }

  bool on_definition_line(std::size_t p) {
    const std::size_t start = line_start(lines_, p);
    if (definition_line_start_ != start) {
      definition_line_start_ = start;
      // The pattern looks only at the indentation, the command word and the
      // character after it (the longest word has 20 letters).
      std::size_t k = start;
      while (k < chars_.size() && (chars_[k] == U' ' || chars_[k] == U'\t'))
        ++k;
      const std::size_t end = std::min(line_end(lines_, p, chars_.size()), k + 22);
      definition_line_ = MACRO_DEF_LINE_RE->find(utf8_slice(chars_, start, end)).has_value();
    }
    return definition_line_;
  }

  SiteId site_;
  std::string_view text_;
  CharView chars_;
  const LineIndex& lines_;
  const StringSet& terms_;
  const KeyFilter& filter_;
  TermMentions& mentions_;
  bool skip_initials_;
  bool in_bib_;
  BytePositions positions_;
  std::optional<std::vector<Span>> enum_chains_;
  std::optional<std::size_t> definition_line_start_;
  bool definition_line_ = false;
};

// The site's text is all the argument of a \texttt (blanks aside), so
// KVT-MARKUP-003 reports the \texttt itself.
bool is_whole_texttt_argument(const DocumentFacts& facts, SiteId id) {
  const Site& site = facts.site(id);
  const std::uint32_t group = site.frame;
  if (group == kNoSite || !facts.frame_node(group).is_group()) return false;
  const std::uint32_t macro = facts.frame_parent(group);
  if (macro == kNoSite || !facts.frame_node(macro).is_macro("texttt")) return false;
  const Node& argument = facts.frame_node(group);
  return std::all_of(argument.children.begin(), argument.children.end(), [&](const Node& child) {
    return &child == site.node() || child.is_comment();
  });
}

}  // namespace

// Flags a language or package name written bare in running text, where the
// class wants it marked up so it is typeset and indexed as a name.
//   We fit the model in R.           -> We fit the model in \proglang{R}.
//   R-based tools                    -> \proglang{R}-based tools
// Initials (R. J. Smith), paths (R/utils.R), listing options (language=R),
// eponyms (Student's t, C index), labels (panel C, groups A, B and C), table
// cells, R\&D, macro definitions, pieces of longer words, URLs, e-mail
// addresses, link targets, key chords (C-c) and the whole argument of a
// \texttt (KVT-MARKUP-003's) are left alone.
std::vector<Violation> check_bare_terms(const TexInput& input, const StringSet& terms,
                                        std::string_view rule_id, std::string_view macro,
                                        bool skip_initials) {
  std::vector<Violation> out;
  const std::string& path = input.path;
  const LineIndex& line_index = input.line_index();
  const CharView chars = input.tex.chars;
  const KeyFilter filter(terms);
  TermMentions mentions(input.facts);
  for (const SiteId id : input.facts.prose_runs()) {
    const Site& site = input.facts.site(id);
    const Node& node = *site.node();
    const bool in_bib = (site.ancestor_classes & kBibliographyEnvironment) != 0;
    // The whole argument of \texttt is KVT-MARKUP-003's: it rewrites the
    // \texttt, and a second fix here would nest the markup (\pkg{\pkg{xts}}).
    if (is_whole_texttt_argument(input.facts, id)) continue;
    BareTermScan scan(id, node, chars, line_index, terms, filter, mentions, skip_initials, in_bib);
    for_each_ascii_token(node.text(), continues_term_token, [&](Span m) {
      const auto hit = scan.token(m.start, m.end);
      if (!hit) return true;
      std::string suggestion =
          hit->hyphen
              ? fill_template(
                    "Wrap {quoted_term} in \\{macro}{{term}} (found bare in {quoted_token}).",
                    {{"term", hit->term}, {"macro", macro}, {"token", hit->token}})
              : fill_template("Wrap {quoted_term} in \\{macro}{{term}}.",
                              {{"term", hit->term}, {"macro", macro}});
      Fix fix{fill_template("\\{macro}{{term}}", {{"macro", macro}, {"term", hit->term}}),
              fill_template("wrap {term} in \\{macro}{}", {{"term", hit->term}, {"macro", macro}}),
              hit->pos, hit->pos + char_count(hit->term)};
      out.push_back(tex_violation_with_fix(path, line_index, hit->pos, rule_id,
                                           std::move(suggestion), std::move(fix)));
      return true;
    });
  }
  return out;
}

// Flags a programming-language name written bare in prose.
//   implemented in Python            -> implemented in \proglang{Python}
std::vector<Violation> check_markup_001(const TexInput& input) {
  return check_bare_terms(input, TERMS().languages, "KVT-MARKUP-001", "proglang", true);
}

// Flags an R package name written bare in prose, and a \title that opens with a
// bare package name.
//   fitted with quantreg             -> fitted with \pkg{quantreg}
//   \title{mypkg: Fast Fitting}      -> \title{\pkg{mypkg}: Fast Fitting}
std::vector<Violation> check_markup_002(const TexInput& input) {
  std::vector<Violation> out =
      check_bare_terms(input, TERMS().r_packages, "KVT-MARKUP-002", "pkg", false);
  std::vector<Violation> titles = check_title_package_idiom(input);
  out.insert(out.end(), std::make_move_iterator(titles.begin()),
             std::make_move_iterator(titles.end()));
  return out;
}

// Flags a \title whose text starts with a lower-case identifier followed by a
// colon, a dash or nothing: the package-name idiom of software papers, which
// the class wants as \pkg{}.
//   \title{mypkg: Fast Fitting}      -> \title{\pkg{mypkg}: Fast Fitting}
std::vector<Violation> check_title_package_idiom(const TexInput& input) {
  std::vector<Violation> out;
  const CharView chars = input.tex.chars;
  for (const SiteId id : input.facts.macros("title")) {
    const Node& node = *input.facts.site(id).node();
    const Node* group = first_group_arg(node);
    if (group == nullptr) continue;
    std::string title;
    for (const Node& child : group->children) {
      if (child.is_macro()) break;
      if (child.is_chars() || child.is_specials()) title += child.text();
    }
    const auto caps = TITLE_PKG_IDIOM_RE->captures(trim_start_unicode_ws(title));
    if (!caps) continue;
    if (TITLE_PKG_SOURCE_RE->find(utf8_slice(chars, node.pos, node.end()))) continue;
    out.push_back(tex_violation(
        input.path, input.line_index(), node.pos, "KVT-MARKUP-002",
        fill_template("Wrap the leading package name {quoted_name} in \\pkg{{name}} in the "
                      "\\title{} body.",
                      {{"name", caps->str(1)}})));
  }
  return out;
}

bool is_table_cell_letter(CharView chars, std::size_t start, std::size_t end) {
  // Only the characters next to the span matter, so look outwards from it
  // without slicing the whole line. A '\n' ends the line on either side.
  start = std::min(start, chars.size());
  end = std::min(std::max(end, start), chars.size());
  std::size_t b = start;
  while (b > 0 && chars[b - 1] != U'\n' && is_unicode_whitespace(chars[b - 1]))
    --b;
  while (b > 0 && chars[b - 1] == U'{')
    --b;
  if (b == 0 || chars[b - 1] != U'&') return false;
  std::size_t a = end;
  while (a < chars.size() && chars[a] != U'\n' && is_unicode_whitespace(chars[a]))
    ++a;
  while (a < chars.size() && chars[a] == U'}')
    ++a;
  if (a >= chars.size()) return false;
  return chars[a] == U'&' || (chars[a] == U'\\' && a + 1 < chars.size() && chars[a + 1] == U'\\');
}

}  // namespace kvt
