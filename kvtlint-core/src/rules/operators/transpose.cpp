#include <array>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "rules/operators/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex CARET_T_RE{R"re(\^\s*T)re"};
const LazyRegex SUBSCRIPT_TOKEN_RE{R"re(^_[A-Za-z0-9]$)re"};

constexpr std::array<std::string_view, 16> BIG_OPERATORS = {
    "sum",    "int",    "prod",    "iint",     "oint",     "iiint",    "coprod",   "bigcup",
    "bigcap", "bigvee", "bigodot", "bigwedge", "bigoplus", "biguplus", "bigsqcup", "bigotimes"};

bool is_big_operator(std::string_view name) {
  return std::find(BIG_OPERATORS.begin(), BIG_OPERATORS.end(), name) != BIG_OPERATORS.end();
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// `text` without its trailing Python white space; only the trailing run is read.
std::string_view trim_end_py(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && !is_char_boundary(text, start))
      --start;
    std::size_t k = start;
    if (!is_py_whitespace(decode_utf8_at(text, k))) break;
    end = start;
  }
  return text.substr(0, end);
}

// Where a subscript `_x` or `_{...}` ends `before` (already trimmed), if one
// does. Anchored at the end, so only the subscript itself is read.
std::optional<std::size_t> subscript_tail_start(std::string_view before) {
  const std::size_t n = before.size();
  if (n >= 2 && is_ascii_alnum(before[n - 1]) && before[n - 2] == '_') return n - 2;
  if (n >= 3 && before[n - 1] == '}') {
    std::size_t k = n - 1;
    while (k > 0 && before[k - 1] != '{' && before[k - 1] != '}')
      --k;
    if (k >= 2 && before[k - 1] == '{' && before[k - 2] == '_') return k - 2;
  }
  return std::nullopt;
}

// Whether the '^T' at the start of slot `index` of `slots` is the upper limit
// of a big operator written just before it (\sum_{i=1}^T, \int_0^T).
bool is_big_operator_limit(SlotView slots, std::size_t index) {
  bool subscript_seen = false;
  bool group_seen = false;
  for (std::size_t i = index; i-- > 0;) {
    const Node* node = slots[i];
    if (node == nullptr) return false;
    if (node->is_chars()) {
      const std::string_view t = trim_unicode_ws(node->text());
      if (t.empty() || t == "_") continue;
      if (!subscript_seen && (t.ends_with('_') || SUBSCRIPT_TOKEN_RE->is_match(t))) {
        subscript_seen = true;
        continue;
      }
      return false;
    }
    if (node->is_group()) {
      if (group_seen) return false;
      group_seen = true;
      continue;
    }
    return node->is_macro() && is_big_operator(node->name());
  }
  return false;
}

}  // namespace

// KVT-OPER-002: a transpose written with a literal T in math. The house style
// sets it with \top so it cannot be read as a power or a variable T:
//   $X^T X$  ->  $X^\top X$
// $X^TX$, ^{T} and the upper limit of a big operator ($\sum_{t=1}^T x_t$) pass.
std::vector<Violation> check_oper_002(const TexInput& input) {
  std::vector<Violation> out;
  for (const Site& site : input.facts.sites()) {
    if (!site.in_math || !site.node()->is_chars()) continue;
    const Node& node = *site.node();
    const std::string_view text = node.text();
    if (text.find('^') == std::string_view::npos) continue;
    BytePositions positions(node);
    // The walk back depends on the node's place only, so it is done once.
    std::optional<bool> limit_of_big_operator;
    CARET_T_RE->for_each(text, [&](Span m) {
      if (m.end < text.size() && is_ascii_letter(text[m.end])) return true;
      const std::string_view before = trim_end_py(text.substr(0, m.start));
      std::string_view base;
      bool report = false;
      if (const auto tail = subscript_tail_start(before)) {
        base = before.substr(0, *tail);
      } else if (before.empty()) {
        base = before;
      } else if (before.ends_with('_')) {
        base = before.substr(0, before.size() - 1);
      } else {
        report = true;
      }
      if (!report && !trim_end_py(base).empty()) report = true;
      if (!report) {
        if (!limit_of_big_operator)
          limit_of_big_operator = is_big_operator_limit(site.siblings, site.index);
        report = !*limit_of_big_operator;
      }
      if (report) {
        out.push_back(tex_violation(input.path, input.line_index(), positions.at(m.start),
                                    "KVT-OPER-002",
                                    "Use '\\top' for transpose: e.g., 'X^\\top X'."));
      }
      return true;
    });
  }
  return out;
}

}  // namespace kvt
