/*
 * Tests for the TeX preprocessing passes that mask characters before parsing.
 * neutralize_tex_special_chars turns '$' and '%' into '?'. The argument and environment passes
 * apply it inside \code{...}-style arguments and inside the bodies of verbatim-like environments.
 * The definition pass blanks the backslash of \begin or \end inside macro and environment
 * definition bodies. Each pass keeps byte length and character count, so positions still match the
 * source text. Random inputs check that only '$', '%' and '\' ever change, and straightforward
 * reference versions built on regexes and naive scans check the linear implementations.
 */
#include "intake/tex/neutralize.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>

#include "base/regex.hpp"
#include "base/text.hpp"

namespace kvt {
namespace {

// Masking swaps one ASCII byte for another, so both byte and code-point counts must match. Cases
// with 'é' check that multi-byte sequences survive.
void expect_same_shape(const std::string& input, const std::string& output) {
  EXPECT_EQ(output.size(), input.size()) << input;
  EXPECT_EQ(char_count(output), char_count(input)) << input;
}

struct Case {
  const char* input;
  const char* expected;
};

TEST(Neutralize, SpecialCharMasking) {
  // The backslash is left alone; only '$' and '%' become '?'.
  EXPECT_EQ(neutralize_tex_special_chars("a$b%c\\d"), "a?b?c\\d");
}

TEST(Neutralize, VerbatimArgs) {
  // Only a brace-free argument directly after an exact macro name is masked. A space, a longer or
  // capitalised name, an unclosed brace or a nested '{' leaves the text unchanged, yet the inner
  // \code{$} of a nested pair is still masked.
  const Case cases[] = {
      {"\\code{x$y%z}", "\\code{x?y?z}"},
      {"\\code{a{b}}", "\\code{a{b}}"},
      {"\\verb{$}", "\\verb{?}"},
      {"\\url{http://x/%20$}", "\\url{http://x/?20?}"},
      {"\\email{a%b}", "\\email{a?b}"},
      {"\\fct{$} \\pkg{%} \\proglang{$%}", "\\fct{?} \\pkg{?} \\proglang{??}"},
      {"\\codex{$}", "\\codex{$}"},
      {"\\code {$}", "\\code {$}"},
      {"\\Code{$}", "\\Code{$}"},
      {"\\code{$", "\\code{$"},
      {"\\code{$\n%}", "\\code{?\n?}"},
      {"\\code{\\code{$}}", "\\code{\\code{?}}"},
      {"\\code{$}$\\code{%}", "\\code{?}$\\code{?}"},
      {"\\code{é$}", "\\code{é?}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(neutralize_verbatim_args(c.input), c.expected) << c.input;
    // Shape is checked on every case, including those left unchanged.
    expect_same_shape(c.input, neutralize_verbatim_args(c.input));
  }
}

TEST(Neutralize, VerbatimEnvironments) {
  // Bodies are masked up to the first matching \end{name}, as the lstlisting case shows. Text is
  // left unchanged when the environment is unterminated or not verbatim-like, or when an unescaped
  // '%' precedes the \begin on its line. "100\%" shows that an escaped percent sign does not
  // count.
  const Case cases[] = {
      {"\\begin{Sinput}\n> a %% b $x\n\\end{Sinput}",
       "\\begin{Sinput}\n> a ?? b ?x\n\\end{Sinput}"},
      {"\\begin{Sinput}\n$x\n", "\\begin{Sinput}\n$x\n"},
      {"% \\begin{verbatim}\n$x\n\\end{verbatim} $y$",
       "% \\begin{verbatim}\n$x\n\\end{verbatim} $y$"},
      {"a % note \\begin{Code}$\\end{Code}", "a % note \\begin{Code}$\\end{Code}"},
      {"100\\% \\begin{Code}$\\end{Code}", "100\\% \\begin{Code}?\\end{Code}"},
      {"\\begin{itemize}$\\end{itemize}", "\\begin{itemize}$\\end{itemize}"},
      {"\\begin{Code}$\\end{Code}$\\begin{Code}%\\end{Code}",
       "\\begin{Code}?\\end{Code}$\\begin{Code}?\\end{Code}"},
      {"\\begin{verbatim*}$\\end{verbatim*}", "\\begin{verbatim*}?\\end{verbatim*}"},
      {"\\begin{lstlisting}$\\end{Code}$\\end{lstlisting}",
       "\\begin{lstlisting}?\\end{Code}?\\end{lstlisting}"},
      {"\\begin{tabbing}a $b\\end{tabbing}", "\\begin{tabbing}a ?b\\end{tabbing}"},
      {"\\begin{Code", "\\begin{Code"},
      {"\\begin{Code}é%\\end{Code}", "\\begin{Code}é?\\end{Code}"},
      // The commented-out test looks only at the line of \begin.
      {"%\n\\begin{Code}$\\end{Code}", "%\n\\begin{Code}?\\end{Code}"},
      {"\\begin{Code}$\\end{Code} % c\n\\begin{Code}$\\end{Code} % c \\begin{Code}$\\end{Code}",
       "\\begin{Code}?\\end{Code} % c\n\\begin{Code}?\\end{Code} % c \\begin{Code}$\\end{Code}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(neutralize_verbatim_envs(c.input), c.expected) << c.input;
    expect_same_shape(c.input, neutralize_verbatim_envs(c.input));
  }
}

TEST(Neutralize, MacroDefinitionBodies) {
  // In the first body of \newcommand, \renewcommand, \providecommand or \def, and in both bodies
  // of \newenvironment and \renewenvironment, the backslash of \begin or \end becomes a space when
  // '{' follows the word after optional whitespace. That is why \endgroup and \begingroup stay. A
  // head preceded by another backslash is still found, as the last case shows.
  const Case cases[] = {
      {"\\newenvironment{box}{\\begin{center}}{\\end{center}}",
       "\\newenvironment{box}{ begin{center}}{ end{center}}"},
      {"\\renewenvironment*{box}[1][x]{\\begin{a}}{\\end{a}}",
       "\\renewenvironment*{box}[1][x]{ begin{a}}{ end{a}}"},
      {"\\def\\x#1{\\begin {itemize}}", "\\def\\x#1{ begin {itemize}}"},
      {"\\def\\x#1#2{\\end\n{x}}", "\\def\\x#1#2{ end\n{x}}"},
      {"\\definecolor{c}{rgb}{1,0,0}", "\\definecolor{c}{rgb}{1,0,0}"},
      {"\\newcommand{\\x}[1][a]{\\end{y}}", "\\newcommand{\\x}[1][a]{ end{y}}"},
      {"\\newcommand\\x{\\endgroup\\begingroup}", "\\newcommand\\x{\\endgroup\\begingroup}"},
      {"\\providecommand*{\\x} [2] {\\begin{a}\\end{a}}",
       "\\providecommand*{\\x} [2] { begin{a} end{a}}"},
      {"\\renewcommand{\\x}{\\begin{a}}", "\\renewcommand{\\x}{ begin{a}}"},
      // The `{` must be inside the body.
      {"\\newcommand{\\x}{\\begin}{a}", "\\newcommand{\\x}{\\begin}{a}"},
      // An unclosed body resumes right after the head.
      {"\\newcommand{\\x}{\\begin{a}", "\\newcommand{\\x}{\\begin{a}"},
      {"\\def\\x{\\def\\y{\\begin{a}}", "\\def\\x{\\def\\y{ begin{a}}"},
      // Only the first body of a command; both bodies of an environment.
      {"\\newcommand{\\x}{a}{\\begin{b}}", "\\newcommand{\\x}{a}{\\begin{b}}"},
      {"\\newenvironment{e}{a}x{\\end{b}}", "\\newenvironment{e}{a}x{\\end{b}}"},
      // Escaped braces do not count; a bracket group ends outside braces.
      {"\\newcommand{\\x}[{]}]{\\}\\begin{a}}", "\\newcommand{\\x}[{]}]{\\} begin{a}}"},
      {"\\newcommand x{\\begin{a}}", "\\newcommand x{\\begin{a}}"},
      {"\\def x{\\begin{a}}", "\\def x{\\begin{a}}"},
      {"\\def\\x", "\\def\\x"},
      {"\\def", "\\def"},
      {"\\\\def\\x{\\begin{a}}", "\\\\def\\x{ begin{a}}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(neutralize_macro_definition_bodies(c.input), c.expected) << c.input;
    expect_same_shape(c.input, neutralize_macro_definition_bodies(c.input));
  }
}

TEST(Neutralize, PreprocessRunsTheThreePassesInOrder) {
  // The \begin inside the definition body is blanked and the \code argument is masked, in the same
  // string.
  EXPECT_EQ(preprocess("\\newcommand{\\s}{\\begin{Sinput}}\\code{$}"),
            "\\newcommand{\\s}{ begin{Sinput}}\\code{?}");
  EXPECT_EQ(preprocess("\\begin{Sinput}\\code{%}\\end{Sinput}"),
            "\\begin{Sinput}\\code{?}\\end{Sinput}");
}

TEST(Neutralize, VerbatimLikeNames) {
  for (const char* name :
       {"Code", "verbatim", "Verbatim", "verbatim*", "CodeInput", "CodeOutput", "CodeChunk",
        "lstlisting", "Sinput", "Soutput", "Schunk", "Scode", "alltt", "tabbing"}) {
    // Names are exact: "Verbatim" and "verbatim*" are verbatim-like, but "code", "sinput" and
    // "Verbatim*" are not.
    EXPECT_TRUE(is_verbatim_like_environment(name)) << name;
  }
  for (const char* name : {"code", "Verbatim*", "minted", "sinput", "", "itemize"})
    EXPECT_FALSE(is_verbatim_like_environment(name)) << name;
}

TEST(Neutralize, RandomInputsKeepLength) {
  // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
  std::mt19937 rng(5);
  // The pieces include a two-byte 'é' and a four-byte code point outside the basic plane, to catch
  // a mask that splits a UTF-8 sequence.
  const std::vector<std::string> pieces = {"\\def",
                                           "\\x",
                                           "\\newcommand",
                                           "\\newenvironment",
                                           "{",
                                           "}",
                                           "[",
                                           "]",
                                           "\\begin{",
                                           "\\end{",
                                           "Code}",
                                           "Sinput}",
                                           "x}",
                                           "$",
                                           "%",
                                           "\\",
                                           "\n",
                                           " ",
                                           "é",
                                           "\U0001F600",
                                           "\\code{",
                                           "#1",
                                           "*",
                                           "\\%"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> len(0, 50);
  for (int round = 0; round < 5000; ++round) {
    std::string input;
    const std::size_t n = len(rng);
    for (std::size_t i = 0; i < n; ++i)
      input += pieces[pick(rng)];
    const std::string output = preprocess(input);
    ASSERT_EQ(output.size(), input.size()) << input;
    ASSERT_EQ(char_count(output), char_count(input)) << input;
    ASSERT_TRUE(is_valid_utf8(output)) << input;
    // Every byte that differs must have been '$', '%' or '\' and must now be '?' or a space.
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] != output[i]) {
        ASSERT_TRUE(input[i] == '$' || input[i] == '%' || input[i] == '\\') << input;
        ASSERT_TRUE(output[i] == '?' || output[i] == ' ') << input;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Reference implementations written straight from the masking rules with the
// original patterns and naive scans, to check the linear implementations against.

const LazyRegex kMacroDefHead{
    R"(\\(?:(?P<env>(?:re)?newenvironment)|(?P<cmd>(?:re)?newcommand|providecommand)|(?P<def>def))\*?)"};
// Matches an exact macro name, then '{', a brace-free argument and '}'. Capture group 1 is the
// argument.
const LazyRegex kVerbatimArgMacros{R"(\\(?:code|verb|url|email|fct|pkg|proglang)\{([^{}]*)\})"};

bool ref_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Letters for control-sequence names, with '@' counted as a letter.
bool ref_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '@';
}

// For each regex head match, skips the defined name and any bracket groups, then masks \begin and
// \end in one body, or in two for environments. The search resumes after the last body, or after
// the head when a body is unclosed.
std::string ref_macro_defs(const std::string& t) {
  std::string out = t;
  const std::size_t n = t.size();
  auto skip_ws = [&](std::size_t p) {
    while (p < n && ref_ws(t[p]))
      ++p;
    return p;
  };
  auto read_cs = [&](std::size_t p) {
    // A trailing backslash consumes the rest of the text, and a non-letter after it makes a
    // two-byte control symbol. Otherwise the name runs over letters: for "\x#1" at p the result is
    // p + 2.
    if (p + 1 >= n) return n;
    if (!ref_letter(t[p + 1])) return p + 2;
    std::size_t q = p + 1;
    while (q < n && ref_letter(t[q]))
      ++q;
    return q;
  };
  // Returns the index of the '}' that closes the '{' at p, skipping each escaped byte, or nullopt
  // when the group never closes.
  auto match = [&](std::size_t p) -> std::optional<std::size_t> {
    int depth = 1;
    for (std::size_t i = p + 1; i < n; ++i) {
      if (t[i] == '\\') {
        ++i;
        continue;
      }
      if (t[i] == '{') ++depth;
      if (t[i] == '}' && --depth == 0) return i;
    }
    return std::nullopt;
  };
  std::size_t search = 0;
  while (true) {
    const auto caps = kMacroDefHead->captures(t, search);
    if (!caps) break;
    const std::size_t m = caps->whole().end;
    // Environments take two bodies, the begin code and the end code; commands and \def take one.
    const int bodies = caps->str("env").empty() ? 1 : 2;
    const bool is_def = !caps->str("def").empty();
    std::size_t p = skip_ws(m);
    if (p >= n) break;
    // \def needs a control sequence next. Its parameter text, such as "#1#2", is skipped by
    // jumping to the next '{' anywhere after the name.
    if (is_def) {
      if (t[p] != '\\') {
        search = m;
        continue;
      }
      const std::size_t b = t.find('{', read_cs(p));
      if (b == std::string::npos) {
        search = m;
        continue;
      }
      p = b;
    } else {
      if (t[p] == '\\') {
        p = read_cs(p);
      } else if (t[p] == '{') {
        const auto c = match(p);
        // An unclosed {name} group sets p to n, so the body loop finds no '{' and the search ends.
        p = c ? *c + 1 : n;
      } else {
        search = m;
        continue;
      }
      p = skip_ws(p);
      // Bracket groups such as "[1][x]" are skipped. A ']' ends a group only outside braces, so
      // "[{]}]" is one group.
      while (p < n && t[p] == '[') {
        int depth = 0;
        std::size_t i = p + 1;
        for (; i < n; ++i) {
          if (t[i] == '\\') {
            ++i;
            continue;
          }
          if (t[i] == '{')
            ++depth;
          else if (t[i] == '}') {
            if (depth > 0) --depth;
          } else if (t[i] == ']' && depth == 0)
            break;
        }
        p = skip_ws(i < n ? i + 1 : n);
      }
    }
    bool resumed = false;
    for (int body = 0; body < bodies; ++body) {
      p = skip_ws(p);
      // When no '{' stands where a body should be, the search resumes from that position rather
      // than from the head.
      if (p >= n || t[p] != '{') {
        search = p;
        resumed = true;
        break;
      }
      const auto close = match(p);
      if (!close) {
        // An unclosed body resumes right after the head, so a nested head inside it, as in
        // "\def\x{\def\y{", is still found.
        search = m;
        resumed = true;
        break;
      }
      for (std::size_t i = p + 1; i < *close; ++i) {
        if (t[i] != '\\') continue;
        for (std::string_view word : {std::string_view("begin"), std::string_view("end")}) {
          if (t.compare(i + 1, word.size(), word) != 0) continue;
          std::size_t j = i + 1 + word.size();
          while (j < *close && ref_ws(t[j]))
            ++j;
          // Only the backslash byte is replaced, and only when a '{' follows within the body.
          if (j < *close && t[j] == '{') out[i] = ' ';
        }
      }
      p = *close + 1;
    }
    if (!resumed) search = p;
    if (search >= n) break;
  }
  return out;
}

// Copies the text in order. For each \begin{name} with a verbatim-like name and a later
// \end{name}, it masks the body unless a '%' starts the line before the \begin or appears there
// not preceded by '\'. It stops at the first unterminated environment or at a "\begin{" with no
// '}', then copies the rest unchanged.
std::string ref_verbatim_envs(const std::string& t) {
  std::string out;
  std::size_t q = 0;
  while (true) {
    const std::size_t b = t.find("\\begin{", q);
    if (b == std::string::npos) break;
    const std::size_t k = t.find('}', b + 7);
    if (k == std::string::npos) break;
    const std::string name = t.substr(b + 7, k - b - 7);
    if (!is_verbatim_like_environment(name)) {
      out += t.substr(q, k + 1 - q);
      q = k + 1;
      continue;
    }
    const std::string tag = "\\end{" + name + "}";
    const std::size_t e = t.find(tag, k + 1);
    if (e == std::string::npos) break;
    // At b == 0 there is no earlier text. Otherwise rfind from b - 1 finds the newline that ends
    // the previous line.
    const std::size_t nl = b == 0 ? std::string::npos : t.rfind('\n', b - 1);
    const std::size_t line = nl == std::string::npos ? 0 : nl + 1;
    const std::string prefix = t.substr(line, b - line);
    bool commented = !prefix.empty() && prefix[0] == '%';
    for (std::size_t i = 1; i < prefix.size(); ++i)
      commented = commented || (prefix[i] == '%' && prefix[i - 1] != '\\');
    out += t.substr(q, k + 1 - q);
    const std::string body = t.substr(k + 1, e - k - 1);
    out += commented ? body : neutralize_tex_special_chars(body);
    out += tag;
    q = e + tag.size();
  }
  out += t.substr(std::min(q, t.size()));
  return out;
}

// Copies the text between matches and masks only each captured argument. The q bookkeeping assumes
// matches arrive left to right without overlap.
std::string ref_verbatim_args(const std::string& t) {
  std::string out;
  std::size_t q = 0;
  for (const Captures& caps : kVerbatimArgMacros->captures_all(t)) {
    const Span arg = *caps.span(1);
    out += t.substr(q, arg.start - q);
    out += neutralize_tex_special_chars(t.substr(arg.start, arg.size()));
    q = arg.end;
  }
  out += t.substr(q);
  return out;
}

TEST(Neutralize, MatchesReferenceImplementations) {
  // A different seed and a wider piece set, with escaped braces, tabs and bare \begin and \end,
  // reach more of the reference code's branches.
  std::mt19937 rng(11);
  const std::vector<std::string> pieces = {"\\def",
                                           "\\x",
                                           "\\newcommand",
                                           "\\renewenvironment",
                                           "\\newenvironment*",
                                           "\\providecommand",
                                           "{",
                                           "}",
                                           "[",
                                           "]",
                                           "\\begin{",
                                           "\\begin",
                                           "\\end{",
                                           "\\end",
                                           "Code}",
                                           "Sinput}",
                                           "verbatim}",
                                           "x}",
                                           "$",
                                           "%",
                                           "\\",
                                           "\\\\",
                                           "\n",
                                           " ",
                                           "\t",
                                           "é",
                                           "#1",
                                           "*",
                                           "\\%",
                                           "\\code{",
                                           "\\verb{",
                                           "\\url{",
                                           "\\{",
                                           "\\}",
                                           "a"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> len(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const std::size_t n = len(rng);
    for (std::size_t i = 0; i < n; ++i)
      input += pieces[pick(rng)];
    // Each pass is compared on the raw input on its own, not chained through preprocess.
    ASSERT_EQ(neutralize_macro_definition_bodies(input), ref_macro_defs(input)) << input;
    ASSERT_EQ(neutralize_verbatim_envs(input), ref_verbatim_envs(input)) << input;
    ASSERT_EQ(neutralize_verbatim_args(input), ref_verbatim_args(input)) << input;
  }
}

// Inputs that would make a naive implementation rescan the rest of the text
// once per candidate position: each is neutralized to the end, keeping its
// size. The hostile benchmark times the same inputs.
TEST(Neutralize, AdversarialInputs) {
  const auto expect_kept_size = [](const std::string& input) {
    EXPECT_EQ(preprocess(input).size(), input.size());
  };
  // Appends the piece `times` times: seven-byte "\def\x{" repeated 200000 times is 1.4 million
  // bytes.
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
      out += piece;
    return out;
  };
  // Unclosed definition bodies, each resuming right after its head.
  expect_kept_size(repeat("\\def\\x{", 200000));
  // Each repetition opens both environment bodies without closing the second.
  expect_kept_size(repeat("\\newenvironment{e}{}{", 100000));
  // \def heads far from any brace.
  expect_kept_size(repeat("\\def\\x#1", 200000) + "{");
  // Code arguments that never close.
  expect_kept_size(repeat("\\code{x ", 200000) + "{");
  // Many verbatim-like environments on one line after a comment sign.
  expect_kept_size("%" + repeat("\\begin{Code}$\\end{Code}", 100000));
  // The same environments without the leading '%', so every body is masked rather than skipped.
  expect_kept_size(repeat("\\begin{Code}$\\end{Code}", 100000));
  // Deep braces.
  expect_kept_size("\\newcommand{\\x}{" + repeat("{", 1000000));
  // A million nested '{' followed by a million '}', with no definition head at all.
  expect_kept_size(repeat("{", 1000000) + repeat("}", 1000000));
}

}  // namespace
}  // namespace kvt
