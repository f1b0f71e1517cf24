#include <algorithm>
#include <string>

#include "base/text.hpp"
#include "rules/structure/checks.hpp"
#include "rules/structure/skeleton.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

bool is_bare_appendix_title(std::string_view title) {
  const std::string lowered = ascii_lower(trim_py_ws(title));
  return lowered == "appendix" || lowered == "appendices";
}

}  // namespace

// Flags a heading inside the appendix environment titled only "Appendix" (or
// "Appendices"): the class numbers appendices itself, so the title should say
// what the section holds. Headings outside the environment are not examined.
//   \begin{appendix} \section{Appendix}              -> flagged
//   \begin{appendix} \section{Appendix: Proofs}      -> accepted
std::vector<Violation> check_struct_003(const TexInput& input) {
  std::vector<Violation> out;
  const std::span<const SiteId> appendices = input.facts.environments("appendix");
  if (appendices.empty()) return out;
  const std::vector<SiteId> headings = macro_sites(input.facts, HEADINGS);

  // Headings and environments both come in document order, so one pass pairs
  // them. An appendix nested in another is covered by the outer one: each
  // heading is reported once.
  auto heading = headings.begin();
  std::size_t covered_end = 0;
  for (const SiteId env_id : appendices) {
    const Node& env = *input.facts.site(env_id).node();
    if (env.pos < covered_end) continue;
    covered_end = env.end();
    heading = std::lower_bound(heading, headings.end(), env.pos, [&](SiteId id, std::size_t pos) {
      return input.facts.site(id).node()->pos <= pos;
    });
    for (; heading != headings.end(); ++heading) {
      const Site& site = input.facts.site(*heading);
      if (site.node()->pos >= env.end()) break;
      if (!is_bare_appendix_title(heading_title(site))) continue;
      out.push_back(tex_violation(input.path, input.line_index(), site.node()->pos,
                                  "KVT-STRUCT-003",
                                  "Give the appendix section a descriptive title (e.g., 'More "
                                  "technical details'), not a bare 'Appendix'."));
    }
  }
  return out;
}

}  // namespace kvt
