/*
 * Word-level helpers for the capitalization rules: fixed word lists merged with the language and
 * R-package terms, ASCII letter filters, and tests for small words, abbreviations and code
 * identifiers. Node lists are turned into plain text (code-markup arguments left out), rough
 * markup source, or just the title's opening, and these feed the after-colon test.
 * check_sentence_style splits the plain text into tokens and hyphen pieces, marks sentence starts
 * found by regex, and follows runs of capitalised words through a Run record, reporting at most
 * one KVT-CAP-002 finding per call.
 */
#include "rules/capitalization/words.hpp"

#include <algorithm>
#include <array>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/prose.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt::caps {

namespace {

// Splits on runs of white space and hyphens, so "Time-Series Model" gives three words.
const LazyRegex SPLIT_RE{R"re([\s\-]+)re"};
const LazyRegex AFTER_COLON_TOKEN_RE{R"re(:\s*(\S+))re"};
// (?s) lets the rest after the colon run across line breaks.
const LazyRegex AFTER_COLON_REST_RE{R"re((?s):\s*(.+))re"};
// Matched against markup_source output, where a macro reads as backslash, name and a space, so \b
// ends the name.
const LazyRegex COLON_MARKUP_RE{
    R"re(^\\(?:pkg|proglang|code|fct|verb|class|texttt|ttfamily|tt)\b)re", Regex::kInterpreted};
// Enumeration labels such as (1), 2., [a] or (iv) that may open a sentence.
#define KVT_LIST_NUMBERING R"re((?:[(\[]\d+[)\]]|\d+[).]|[(\[][a-z][)\]]|[(\[][ivx]{1,4}[)\]]))re"
// Group 1 is the first non-space character after sentence punctuation, past an optional
// enumeration label: in "Fit. (2) Plot" it is the "P"; a colon counts as a boundary too.
const LazyRegex SENTENCE_BOUNDARY_RE{R"re([.:?!]\s+(?:)re" KVT_LIST_NUMBERING R"re(\s+)?(\S))re",
                                     Regex::kInterpreted};
// A label opening the text makes the following word a sentence start: "(a) Model" captures the
// "M".
const LazyRegex CAPTION_LEADING_LABEL_RE{R"re(^\s*)re" KVT_LIST_NUMBERING R"re(\s+(\S))re",
                                         Regex::kInterpreted};
#undef KVT_LIST_NUMBERING
const LazyRegex NON_SPACE_RE{R"re(\S+)re"};

// Stored lower-case and none longer than four letters, which is what lets is_small_word reject
// longer words before lowering them.
constexpr std::array<std::string_view, 22> SMALL_WORDS = {
    "a",  "an", "or", "so",  "at",  "by",  "in",  "of",  "on",  "to",  "up",
    "as", "is", "vs", "the", "and", "but", "nor", "for", "yet", "via", "with"};

// Looked up with exact case through proper_nouns and lower-cased through proper_nouns_lower;
// "Monte" and "Carlo" are listed apart because words are tested one at a time.
constexpr std::array<std::string_view, 92> NAMES = {
    "American",      "Asian",     "Australian", "Austrian",  "Belgian",  "British",    "Canadian",
    "Chinese",       "Czech",     "Dutch",      "English",   "European", "Finnish",    "French",
    "German",        "Greek",     "Indian",     "Iranian",   "Irish",    "Italian",    "Japanese",
    "Korean",        "Latin",     "Mexican",    "Norwegian", "Polish",   "Portuguese", "Russian",
    "Scottish",      "Spanish",   "Swedish",    "Swiss",     "Turkish",  "Welsh",      "Bayes",
    "Bayesian",      "Bernoulli", "Boole",      "Boolean",   "Cauchy",   "Cholesky",   "Clayton",
    "Cox",           "Dirichlet", "Euclidean",  "Fisher",    "Frank",    "Gauss",      "Gaussian",
    "Gumbel",        "Lagrange",  "Laplace",    "Markov",    "Maxwell",  "Monte",      "Carlo",
    "Newton",        "Pareto",    "Pearson",    "Poisson",   "Riemann",  "Shannon",    "Wald",
    "Weibull",       "Wishart",   "Apple",      "Google",    "Linux",    "Microsoft",  "Oracle",
    "Unix",          "Windows",   "Beijing",    "Berlin",    "Bavaria",  "Boston",     "China",
    "Germany",       "Ireland",   "Spain",      "Innsbruck", "Vienna",   "Wien",       "Alzheimer",
    "Campylobacter", "Faithful",  "Indians",    "Listeria",  "Moby",     "Newport",    "Pima",
    "Salmonella"};

// These test ASCII only, so bytes of non-ASCII UTF-8 letters never count as letters or digits
// here.
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// What removing every match of ^[^A-Za-z0-9]+|[^A-Za-z0-9]+$ leaves of a
// piece without white space: the piece from its first to its last ASCII
// letter or digit. Written as a loop because the pattern's second branch
// retries from every byte of a long run of punctuation.
std::string_view trim_to_alnum(std::string_view piece) {
  std::size_t s = 0;
  std::size_t e = piece.size();
  // All-punctuation input leaves s equal to e and returns an empty view; "(Model)," gives "Model".
  while (s < e && !is_ascii_alnum(piece[s]))
    ++s;
  while (e > s && !is_ascii_alnum(piece[e - 1]))
    --e;
  return piece.substr(s, e - s);
}

}  // namespace

// Case-insensitive: "The" and "WITH" match.
bool is_small_word(std::string_view word) {
  if (word.size() > 4) return false;
  const std::string lower = ascii_lower(word);
  return std::find(SMALL_WORDS.begin(), SMALL_WORDS.end(), lower) != SMALL_WORDS.end();
}

const StringSet& proper_nouns() {
  // Built once on first use and held through a pointer that is never deleted, so it stays usable
  // during static destruction; holds NAMES plus every language and R-package term, with their case
  // kept.
  static const StringSet* const kSet = [] {
    auto* set = new StringSet();
    for (const std::string_view name : NAMES)
      set->emplace(name);
    set->insert(TERMS().languages.begin(), TERMS().languages.end());
    set->insert(TERMS().r_packages.begin(), TERMS().r_packages.end());
    return set;
  }();
  return *kSet;
}

const StringSet& proper_nouns_lower() {
  // Lower-cased copies of proper_nouns, built from it on first use.
  static const StringSet* const kSet = [] {
    auto* set = new StringSet();
    for (const std::string& name : proper_nouns())
      set->insert(unicode_lower(name));
    return set;
  }();
  return *kSet;
}

const StringSet& lowercase_canonical_terms() {
  static const StringSet* const kSet = [] {
    // Keeps only terms whose first code point is lower-case, stored as their pkg_token, so such a
    // term is not flagged when it follows a colon in lower case.
    auto* set = new StringSet();
    for (const StringSet* terms : {&TERMS().languages, &TERMS().r_packages}) {
      for (const std::string& term : *terms) {
        if (term.empty()) continue;
        std::size_t i = 0;
        if (!is_unicode_lower(decode_utf8_at(term, i))) continue;
        std::string token = pkg_token(term);
        if (!token.empty()) set->insert(std::move(token));
      }
    }
    return set;
  }();
  return *kSet;
}

// Keeps ASCII letters, digits and dots, strips dots at both ends, then lower-cases:
// "{Data.Table}." gives "data.table"; input without letters or digits gives "".
std::string pkg_token(std::string_view s) {
  std::string kept;
  for (const char c : s)
    if (is_ascii_alnum(c) || c == '.') kept.push_back(c);
  std::size_t a = 0;
  std::size_t b = kept.size();
  while (a < b && kept[a] == '.')
    ++a;
  while (b > a && kept[b - 1] == '.')
    --b;
  return ascii_lower(std::string_view(kept).substr(a, b - a));
}

std::string word_letters_lower(std::string_view s) {
  return ascii_lower(ascii_letters(s));
}

// Drops digits, punctuation and non-ASCII bytes: "GLMs2" gives "GLMs".
std::string ascii_letters(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (is_ascii_letter(c)) out.push_back(c);
  return out;
}

bool is_capitalised_word(std::string_view s) {
  // The first letter that has a case decides, whatever its script: "Über"
  // and "Élan" open a title as capitals do.
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = decode_utf8_at(s, i);
    if (is_unicode_upper(c)) return true;
    if (is_unicode_lower(c)) return false;
  }
  // A word with no cased letter at all, such as "2024", counts as capitalised.
  return true;
}

// True for any ASCII digit or any upper-case letter after the first code point: "ggplot2",
// "tidyVerse" and also "GLMs".
bool is_code_identifier(std::string_view s) {
  if (std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  std::size_t i = 0;
  if (i < s.size()) decode_utf8_at(s, i);
  while (i < s.size())
    if (is_unicode_upper(decode_utf8_at(s, i))) return true;
  return false;
}

// Three shapes count: two to six capitals ("GLM"), three to seven capitals ending in one
// lower-case letter ("GLMs"), or any lower-case letter followed by a capital ("iPhone"); a single
// letter never does.
bool looks_like_abbrev(std::string_view s) {
  const std::string letters = ascii_letters(s);
  const std::size_t n = letters.size();
  if (n <= 1) return false;
  if (n <= 6 && std::all_of(letters.begin(), letters.end(), is_ascii_upper)) return true;
  if (n >= 3 && n <= 7 && is_ascii_lower(letters.back()) &&
      std::all_of(letters.begin(), letters.end() - 1, is_ascii_upper))
    return true;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (is_ascii_lower(letters[i]) && is_ascii_upper(letters[i + 1])) return true;
  return false;
}

// At least two ASCII letters, the first a capital, and not a code identifier: "Model" qualifies,
// "A" and "R2" do not.
bool is_run_eligible(std::string_view s) {
  std::size_t count = 0;
  bool first_upper = false;
  for (const char c : s) {
    if (!is_ascii_letter(c)) continue;
    if (count++ == 0) first_upper = is_ascii_upper(c);
  }
  return count >= 2 && first_upper && !is_code_identifier(s);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  // Empty pieces, such as the one a leading hyphen leaves, are dropped.
  for (const std::string_view piece : SPLIT_RE->split(trim_py_ws(text)))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

// Text from \code-style arguments would otherwise read as prose, so a group right after a macro
// that is_code_markup_macro accepts is left out; any character text in between clears that, \label
// leaves it unchanged, and math adds nothing.
std::string group_plain_text(const NodeList& children) {
  std::string out;
  bool skip_next_group = false;
  for (const Node& child : children) {
    switch (child.kind) {
      case NodeKind::Chars:
        out += child.text();
        skip_next_group = false;
        break;
      case NodeKind::Macro:
        if (child.name() != "label") skip_next_group = is_code_markup_macro(child.name());
        break;
      case NodeKind::Group:
        if (!skip_next_group) out += group_plain_text(child.children);
        skip_next_group = false;
        break;
      default:
        break;
    }
  }
  return out;
}

// Each macro becomes backslash, name and a space, each group keeps its braces, each math node
// becomes a single "$", and \label is dropped: "Setup: \pkg{foo}" gives "Setup: \pkg {foo}".
std::string markup_source(const NodeList& children) {
  std::string out;
  for (const Node& child : children) {
    switch (child.kind) {
      case NodeKind::Chars:
        out += child.text();
        break;
      case NodeKind::Macro:
        if (child.name() == "label") break;
        out += '\\';
        out += child.name();
        out += ' ';
        break;
      case NodeKind::Group:
        out += '{';
        out += markup_source(child.children);
        out += '}';
        break;
      case NodeKind::Math:
        out += '$';
        break;
      default:
        break;
    }
  }
  return out;
}

// Only the opening is rebuilt: leading blank text, then the first non-blank text, macro name or
// group opening, with no closing brace; "{\pkg{foo}} - ..." gives "{\pkg".
std::string title_source(const NodeList& children) {
  std::string out;
  for (const Node& child : children) {
    if (child.is_chars()) {
      out += child.text();
      if (!is_blank_unicode(child.text())) break;
    } else if (child.is_macro()) {
      out += '\\';
      out += child.name();
      break;
    } else if (child.is_group()) {
      out += '{';
      out += title_source(child.children);
      break;
    }
  }
  return out;
}

bool lowercase_after_colon_offender(const NodeList& children) {
  // The token after a colon comes from plain text, while the markup exemptions read the source
  // after a colon.
  const std::string text = group_plain_text(children);
  const auto token_match = AFTER_COLON_TOKEN_RE->captures(text);
  if (!token_match) return false;
  const std::string_view token = token_match->str(1);
  std::size_t i = 0;
  // A token that does not open with a letter, such as "2" or "(", is never flagged.
  if (token.empty() || !is_unicode_alpha(decode_utf8_at(token, i))) return false;
  if (lowercase_canonical_terms().contains(pkg_token(token))) return false;
  const std::string source = markup_source(children);
  if (const auto rest_match = AFTER_COLON_REST_RE->captures(source)) {
    std::string_view rest = rest_match->str(1);
    while (true) {
      // Opening braces and white space are skipped so "{\code{x}}" and "$x$" are seen as what
      // follows the colon.
      rest = trim_start_unicode_ws(rest);
      if (!rest.starts_with('{')) break;
      rest.remove_prefix(1);
    }
    if (!rest.empty()) {
      if (rest.front() == '$') return false;
      if (COLON_MARKUP_RE->is_match(rest)) return false;
    }
  }
  // The first ASCII letter decides: "Setup: preparing data" yields "preparing", and its lower-case
  // "p" flags it.
  for (const char c : token)
    if (is_ascii_letter(c)) return is_ascii_lower(c);
  return false;
}

// The first unbracketed group among the parsed arguments wins, so \section[short]{Long} gives
// "Long"; otherwise the sibling slot after the macro is used if it is a group.
const Node* heading_argument(const Node& macro, SlotView slots, std::size_t index) {
  for (const auto& slot : macro.args)
    if (slot && slot->is_group() && !slot->bracketed()) return &*slot;
  const Node* next = slots[index + 1];
  return next != nullptr && next->is_group() ? next : nullptr;
}

namespace {

// The state of one run of capitalised words while the words stream past.
struct Run {
  bool active = false;
  bool first = false;  // the run opens the heading or a sentence
  std::size_t count = 0;
  // Stays true for a one-word run, which is then judged by word_offender alone.
  bool all_continuations = true;  // every word after the first followed a hyphen
  bool excused = false;           // some word is a name or an abbreviation
  bool has_small = false;
  bool word_offender = false;  // some word tested on its own offends

  // Whether the finished run holds an offender.
  bool offends() const {
    // Two or three hyphen-joined capitalised words without a small word ("Model-Based" mid-title)
    // offend unless a name or abbreviation excuses them or the run opens the heading or a
    // sentence; any other run offends only through a word tested on its own.
    if (all_continuations && (count == 2 || count == 3) && !has_small) return !(excused || first);
    return word_offender;
  }
};

// A word tested on its own: capitalised, not code, not a name, not small, not an abbreviation.
bool capitalised_offender(std::string_view word) {
  // "Fitting" is an offender; "Markov", "GLM", "ggplot2" and "The" are not.
  const std::string letters = ascii_letters(word);
  return letters.size() >= 2 && is_ascii_upper(letters.front()) && !is_code_identifier(word) &&
         !proper_nouns().contains(letters) && !is_small_word(letters) &&
         !looks_like_abbrev(letters);
}

}  // namespace

// suggestion is moved into the single violation added when any run offends; no finding leaves out
// untouched.
void check_sentence_style(std::string_view path, const LineIndex& line_index, std::size_t pos,
                          const NodeList& children, std::string suggestion,
                          std::vector<Violation>& out) {
  const std::string text = group_plain_text(children);

  // Sentence starts, in ascending byte order.
  std::vector<std::size_t> starts;
  if (const auto label = CAPTION_LEADING_LABEL_RE->captures(text))
    starts.push_back(label->span(1)->start);
  for (std::size_t at = 0; at < text.size();) {
    const auto boundary = SENTENCE_BOUNDARY_RE->captures(text, at);
    if (!boundary) break;
    starts.push_back(boundary->span(1)->start);
    at = boundary->whole().end;
  }
  // Sorted so the cursor below can walk the starts alongside tokens, which arrive in ascending
  // order.
  std::sort(starts.begin(), starts.end());
  std::size_t next_start = 0;

  Run run;
  bool found = false;
  std::size_t word_index = 0;
  auto close_run = [&] {
    if (run.active && run.offends()) found = true;
    run = Run{};
  };
  // A sentence start or a word that cannot join a run closes the open run; continuation means the
  // piece followed a hyphen inside the same token.
  auto add_word = [&](std::string_view word, bool sentence_start, bool continuation) {
    const bool first = word_index++ == 0 || sentence_start;
    const bool eligible = is_run_eligible(word);
    if (run.active && (sentence_start || !eligible)) close_run();
    if (!eligible) return;
    const std::size_t k = run.count;
    if (!run.active) {
      run.active = true;
      run.first = first;
    } else if (!continuation) {
      run.all_continuations = false;
    }
    ++run.count;
    if (proper_nouns().contains(word) || looks_like_abbrev(word)) run.excused = true;
    if (is_small_word(word)) run.has_small = true;
    // The run's first word is tested alone unless it opens the heading or a sentence; later words
    // only when not hyphen-joined. For "Model Fitting", "Model" is skipped and "Fitting" offends.
    const bool tested = k == 0 ? !run.first : !continuation;
    if (tested && capitalised_offender(word)) run.word_offender = true;
  };

  // The callback yields !found, so the walk can stop at the first offender.
  NON_SPACE_RE->for_each(text, [&](Span token_span) {
    while (next_start < starts.size() && starts[next_start] < token_span.start)
      ++next_start;
    const bool starts_sentence =
        next_start < starts.size() && starts[next_start] == token_span.start;
    const std::string_view token =
        std::string_view(text).substr(token_span.start, token_span.size());
    std::size_t piece_number = 0;
    std::size_t i = 0;
    while (true) {
      const std::size_t dash = token.find('-', i);
      const std::size_t end = dash == std::string_view::npos ? token.size() : dash;
      const std::string_view piece = trim_to_alnum(token.substr(i, end - i));
      // Only the first piece of a token can start a sentence; "Model--Based" gives "Model", then
      // "Based" as a continuation.
      if (!piece.empty()) add_word(piece, piece_number == 0 && starts_sentence, piece_number > 0);
      if (dash == std::string_view::npos) break;
      ++piece_number;
      i = dash;
      while (i < token.size() && token[i] == '-')
        ++i;
      if (i == token.size()) break;  // a trailing run of hyphens leaves one empty piece
    }
    return !found;
  });
  // The last run has no following word to close it.
  close_run();
  if (found)
    out.push_back(tex_violation(path, line_index, pos, "KVT-CAP-002", std::move(suggestion)));
}

}  // namespace kvt::caps
