#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "rules/capitalization/checks.hpp"
#include "rules/capitalization/words.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex TITLE_LEADING_MARKUP_RE{R"re(^\{?\s*\\(pkg|proglang|code|fct|verb)\b)re"};
const LazyRegex FUNCTION_CALL_RE{R"re(^[A-Za-z][A-Za-z0-9_.]*\(\)?$)re"};

// pkg_token of every \pkg{} argument in the submission, lower case.
StringSet document_package_names(const SubmissionFacts& submission) {
  StringSet names;
  for (const TexDocument& doc : submission.documents()) {
    for (const SiteId id : doc.facts->macros("pkg")) {
      const Site& site = doc.facts->site(id);
      const Node* group = first_group_arg(*site.node());
      if (group == nullptr) {
        const Node* next = site.next_sibling();
        if (next == nullptr || !next->is_group()) continue;
        group = next;
      }
      std::string token = caps::pkg_token(group_text(*group));
      if (!token.empty()) names.insert(std::move(token));
    }
  }
  return names;
}

// The finding text for one title, if it is not in title style.
std::optional<std::string> title_style_problem(const NodeList& children,
                                               const StringSet& package_names) {
  using namespace caps;
  const std::string text = group_plain_text(children);
  const std::vector<std::string_view> w = words(text);
  if (w.empty()) return std::nullopt;
  // "\pkg{foo} - A Package for Bar": a package named first, then a dash.
  if (trim_start_unicode_ws(text).starts_with('-') &&
      TITLE_LEADING_MARKUP_RE->is_match(title_source(children)))
    return std::nullopt;
  const bool has_principal = std::any_of(w.begin(), w.end(), [](std::string_view word) {
    const std::string letters = word_letters_lower(word);
    return !letters.empty() && !is_small_word(letters);
  });
  if (!has_principal) return std::nullopt;

  const std::string_view first = w.front();
  const bool first_is_name = proper_nouns_lower().contains(word_letters_lower(first)) ||
                             package_names.contains(pkg_token(first)) ||
                             FUNCTION_CALL_RE->is_match(first);
  if (!first_is_name &&
      (!is_capitalised_word(first) || std::all_of(w.begin(), w.end(), is_unicode_lower_cased)))
    return "Use title style: capitalise principal words in the title.";
  if (lowercase_after_colon_offender(children))
    return "Use title style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} "
           "if it is a code identifier or package name).";
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::string letters = word_letters_lower(w[i]);
    if (letters.size() < 4 || !is_unicode_lower_cased(w[i]) || is_small_word(letters) ||
        proper_nouns_lower().contains(letters) || package_names.contains(letters))
      continue;
    return "Use title style: capitalise principal words in the title (found lowercase " +
           py_repr(w[i]) + ").";
  }
  return std::nullopt;
}

}  // namespace

// Flags a \title{} that is not in title style: a lower-case first word, a
// title written all in lower case, a lower-case word after the colon, or a
// principal word of four letters or more left in lower case. Package names
// marked up with \pkg{} anywhere in the submission, lexicon names and
// proper names keep their own case.
//   \title{Modelling count data: a tutorial}
//       -> \title{Modelling Count Data: A Tutorial}
std::vector<Violation> check_cap_001(const SubmissionInput& input) {
  std::vector<Violation> out;
  const StringSet package_names = document_package_names(input.submission);
  for (const TexDocument& doc : input.submission.documents()) {
    for (const SiteId id : doc.facts->macros("title")) {
      const Site& site = doc.facts->site(id);
      const Node* group = caps::heading_argument(*site.node(), site.siblings, site.index);
      if (group == nullptr) continue;
      if (auto problem = title_style_problem(group->children, package_names)) {
        out.push_back(tex_violation(doc.path(), doc.tex().line_index(), site.node()->pos,
                                    "KVT-CAP-001", std::move(*problem)));
      }
    }
  }
  return out;
}

}  // namespace kvt
