#include <optional>

#include "base/regex.hpp"
#include "rules/structure/checks.hpp"
#include "rules/structure/skeleton.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

const LazyRegex SUMMARY_WORDS_RE{
    R"re(\b(summary|discussion|conclusion|conclusions|concluding|illustrations?|examples?|applications?|outlook)\b)re",
    Regex::kCaseInsensitive | Regex::kInterpreted};
const LazyRegex BACKMATTER_TITLE_RE{
    R"re(^\s*(acknowledg|funding?|session\s*info|computational\s*details|appendix|appendices|references|notation|glossar|nomenclature|list\s+of\s+(?:symbols|figures|tables)|code\s+for\s+section|derivation\s+of|proof\s+of|proofs))re",
    Regex::kCaseInsensitive | Regex::kInterpreted};

}  // namespace

// Flags the last real section before the bibliography when its title does not
// read as a closing summary: readers expect the paper to end by summing up.
// Back matter (acknowledgments, computational details, appendices, ...) after
// it is passed over.
//   \section{Methods} \section{Acknowledgments} \bibliography{refs}   -> at Methods
//   \section{Summary and discussion} \bibliography{refs}             -> accepted
std::vector<Violation> check_struct_001(const TexInput& input) {
  std::vector<Violation> out;
  const std::optional<std::size_t> bibliography = find_bibliography_pos(input.facts);
  if (!bibliography) return out;

  const std::vector<SiteId> headings = macro_sites(input.facts, TOP_HEADINGS);
  for (auto it = headings.rbegin(); it != headings.rend(); ++it) {
    const Site& site = input.facts.site(*it);
    if (site.node()->pos >= *bibliography) continue;
    const std::string title = heading_title(site);
    if (BACKMATTER_TITLE_RE->is_match(title)) continue;
    if (!SUMMARY_WORDS_RE->is_match(title)) {
      out.push_back(tex_violation(
          input.path, input.line_index(), site.node()->pos, "KVT-STRUCT-001",
          "Add a 'Summary and discussion' (or similar) section before the bibliography."));
    }
    break;
  }
  return out;
}

}  // namespace kvt
