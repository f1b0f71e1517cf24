#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/code_style/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex CODE_ENV_COMMENT_RE{R"re(#[^\n]*)re"};
const LazyRegex SCIENTIFIC_NOTATION_RE{R"re(\b\d+(?:\.\d+)?[eE][-+]?\d+\b)re"};
const LazyRegex CODE_ENV_STRING_RE{R"re("[^"\n]*"|'[^'\n]*')re"};
const LazyRegex STRING_LITERAL_RE{R"re("[^"\n]*"|'[^'\n]*')re"};
const LazyRegex CODE_ENV_MISSING_COMMA_SPACE_RE{R"re(,[A-Za-z0-9_.(\["'])re"};
const LazyRegex MISSING_SPACES_RE{
    R"re((?:[A-Za-z0-9_.)\]](?:<<-|<-|->|==|!=|<=|>=)[A-Za-z0-9_.(\[])|(?:[A-Za-z0-9_.)\]][=+\-*/][A-Za-z0-9_.(\[])|(?:,[A-Za-z0-9_.(\[]))re"};
const LazyRegex IDENTIFIER_ONLY_RE{R"re(^[A-Za-z][A-Za-z0-9_.\-]*$)re"};
const LazyRegex VERSION_OR_LABEL_RE{
    R"re(^(?:[0-9][\w.\-]*|[A-Za-z][\w.\-]*\s*\\?%[\w.\-\s\\]*)$)re"};
const LazyRegex PATH_LIKE_RE{R"re(^[A-Za-z0-9_.\-]+(?:/[A-Za-z0-9_.\-]*)+/?$)re"};
const LazyRegex NAME_LIKE_TOKEN_RE{
    R"re(^(?:--?|\.)?[A-Za-z][A-Za-z0-9_.\-]*$|^[A-Za-z0-9_.\-]+(?:/[A-Za-z0-9_.\-]*)+/?$)re"};

constexpr std::string_view ENV_PREFIX =
    "Add spaces around operators and after commas in the code sample (e.g., 'f(x = 1, y = 2)' "
    "rather than 'f(x=1,y=2)')";
constexpr std::string_view INLINE_PREFIX =
    "Add spaces around operators and after commas in the code sample (e.g., 'y = a + b * x')";

std::string suggestion(std::string_view prefix, std::string_view excerpt) {
  std::string out(prefix);
  out += ": '";
  out += excerpt;
  out += "'.";
  return out;
}

// The text of a \code argument as it prints: plain text, special tokens and
// the escaped characters (\_ reads '_', \$ reads '$'), with where each of its
// characters stands in the document, so that a quote can be taken from the
// file as written.
struct InlineCode {
  std::string text;
  std::vector<std::size_t> starts;  // per character of `text`: its first position
  std::vector<std::size_t> ends;    // ... and the position after it
};

InlineCode inline_code_text(const ParsedTex& tex, const Node& group) {
  InlineCode code;
  for (const Node& child : group.children) {
    if (child.is_chars() || child.is_specials()) {
      code.text += child.text();
      for (std::size_t i = 0; i < child.len; ++i) {
        code.starts.push_back(child.pos + i);
        code.ends.push_back(child.pos + i + 1);
      }
    } else if (child.is_macro() && child.name().size() == 1) {
      // The escaped character as written: a masked `\$` or `\%` reads `?` here.
      const char32_t c = tex.written_char(child.pos + 1);
      if (c < 0x80 &&
          std::string_view("%&_#${}\\").find(static_cast<char>(c)) != std::string_view::npos) {
        code.text += static_cast<char>(c);
        code.starts.push_back(child.pos);
        code.ends.push_back(child.end());
      }
    }
  }
  return code;
}

// Up to eight characters on each side of the masked text's bytes [start, end)
// (as `fragment`), taken from the file as written: `\$` where it has `\$`.
// `lead` is the number of characters trimmed from the front of `code.text`.
std::string written_fragment(const ParsedTex& tex, const InlineCode& code, std::size_t lead,
                             std::string_view masked, std::size_t start, std::size_t end) {
  start = std::min(start, masked.size());
  end = std::clamp(end, start, masked.size());
  const std::size_t a = char_count(masked.substr(0, start));
  const std::size_t b = char_count(masked.substr(start, end - start));
  const std::size_t total = char_count(masked);
  const std::size_t first = lead + (a >= 8 ? a - 8 : 0);
  const std::size_t last = lead + std::min(a + b + 8, total);
  if (first >= last || last > code.ends.size()) return identifier("", 40);
  return identifier(tex.written_text(code.starts[first], code.ends[last - 1]), 40);
}

// Names, versions, labels, paths and command lines are not code to space out.
bool is_name_like(std::string_view text) {
  if (IDENTIFIER_ONLY_RE->is_match(text) || VERSION_OR_LABEL_RE->is_match(text) ||
      PATH_LIKE_RE->is_match(text)) {
    return true;
  }
  std::size_t i = 0;
  bool any = false;
  while (i < text.size()) {
    std::size_t k = i;
    const char32_t c = decode_utf8_at(text, k);
    if (is_py_whitespace(c)) {
      i = k;
      continue;
    }
    std::size_t end = i;
    while (end < text.size()) {
      std::size_t next = end;
      if (is_py_whitespace(decode_utf8_at(text, next))) break;
      end = next;
    }
    if (!NAME_LIKE_TOKEN_RE->is_match(text.substr(i, end - i))) return false;
    any = true;
    i = end;
  }
  return any;
}

const Node* code_argument(const Site& site) {
  if (const Node* group = first_group_arg(*site.node())) return group;
  const Node* next = site.next_sibling();
  return next != nullptr && next->is_group() ? next : nullptr;
}

}  // namespace

// KVT-CODE-003: code written without spaces around operators or after commas.
// The journal's listings and inline code are spaced like running R code:
//   f(x=1,y=2)   ->  f(x = 1, y = 2)
//   \code{y<-a+b*x}  ->  \code{y <- a + b * x}
// Comments, strings and numbers such as 1e-5 are masked before the search;
// one finding per environment (at the environment) and per \code (at the
// macro), quoting the spot with a few characters around it.
std::vector<Violation> check_code_003(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : environment_sites(input.facts, code_style_environment_names())) {
    const Node& env = *input.facts.site(id).node();
    for (const Node& child : env.children) {
      if (!child.is_chars()) continue;
      const std::string_view text = child.text();
      const std::string m3 =
          mask(mask(mask(text, *CODE_ENV_COMMENT_RE, ' '), *SCIENTIFIC_NOTATION_RE, ' '),
               *CODE_ENV_STRING_RE, 'S');
      std::optional<Span> hit = CODE_ENV_MISSING_COMMA_SPACE_RE->find(m3);
      if (!hit) hit = MISSING_SPACES_RE->find(m3);
      if (!hit) continue;
      // Quoted as the file has it: the listing's '$' and '%' were masked.
      const std::string written = input.tex.written_text(child.pos, child.end());
      out.push_back(
          tex_violation(input.path, input.line_index(), env.pos, "KVT-CODE-003",
                        suggestion(ENV_PREFIX, fragment(written, m3, hit->start, hit->end))));
      break;
    }
  }

  for (const SiteId id : input.facts.macros("code")) {
    const Site& site = input.facts.site(id);
    const Node* group = code_argument(site);
    if (group == nullptr) continue;
    const InlineCode code = inline_code_text(input.tex, *group);
    const std::string_view text = trim_unicode_ws(code.text);
    if (text.empty() || is_name_like(text)) continue;
    const std::string m2 = mask(mask(text, *SCIENTIFIC_NOTATION_RE, ' '), *STRING_LITERAL_RE, 'S');
    const std::optional<Span> hit = MISSING_SPACES_RE->find(m2);
    if (!hit) continue;
    const std::size_t lead =
        char_count(std::string_view(code.text).substr(0, text.data() - code.text.data()));
    out.push_back(tex_violation(
        input.path, input.line_index(), site.node()->pos, "KVT-CODE-003",
        suggestion(INLINE_PREFIX,
                   written_fragment(input.tex, code, lead, m2, hit->start, hit->end))));
  }
  return out;
}

}  // namespace kvt
