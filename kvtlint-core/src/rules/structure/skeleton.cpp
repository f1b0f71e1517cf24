/*
 * Helpers the structure rules share, each answering from the document facts' per-name lists of
 * macro and environment sites rather than walking the tree. Smaller site ids stand for earlier
 * sites: macro_sites merges several names by sorting ids, and find_bibliography_pos compares ids
 * to pick the earlier site.
 */
#include "rules/structure/skeleton.hpp"

#include <algorithm>

#include "intake/tex/extract.hpp"

namespace kvt {

std::vector<SiteId> macro_sites(const DocumentFacts& facts,
                                std::span<const std::string_view> names) {
  std::vector<SiteId> out;
  for (const std::string_view name : names) {
    const auto ids = facts.macros(name);
    out.insert(out.end(), ids.begin(), ids.end());
  }
  // Site ids follow the walk, so sorting them restores the order of the visit.
  std::sort(out.begin(), out.end());
  return out;
}

std::string heading_title(const Site& site) {
  return macro_args_text(*site.node(), site.siblings, site.index);
}

namespace {

std::optional<SiteId> first_site(std::span<const SiteId> ids) {
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

}  // namespace

std::optional<std::size_t> find_bibliography_pos(const DocumentFacts& facts) {
  const std::optional<SiteId> macro = first_site(facts.macros("bibliography"));
  const std::optional<SiteId> env = first_site(facts.environments("thebibliography"));
  if (!macro && !env) return std::nullopt;
  // With both present, the smaller id is met first in the walk, so a thebibliography environment
  // before any \bibliography macro gives the environment's position.
  const SiteId first = macro && env ? std::min(*macro, *env) : macro ? *macro : *env;
  return facts.site(first).node()->pos;
}

std::optional<std::size_t> find_bibliography_macro_pos(const DocumentFacts& facts) {
  const std::optional<SiteId> macro = first_site(facts.macros("bibliography"));
  if (!macro) return std::nullopt;
  return facts.site(*macro).node()->pos;
}

const Node* find_first_appendix_env(const DocumentFacts& facts) {
  const std::optional<SiteId> env = first_site(facts.environments("appendix"));
  return env ? facts.site(*env).node() : nullptr;
}

// Both bounds are exclusive: a break at exactly a or b does not count.
bool has_pagebreak_between(const DocumentFacts& facts, std::size_t a, std::size_t b) {
  for (const std::string_view name : {"newpage", "clearpage", "pagebreak", "cleardoublepage"}) {
    for (const SiteId id : facts.macros(name)) {
      const std::size_t pos = facts.site(id).node()->pos;
      // Each name's sites are in document order, so the first at or past b ends that name's
      // search; the next name is still tried.
      if (pos >= b) break;  // sites come in document order
      if (pos > a) return true;
    }
  }
  return false;
}

}  // namespace kvt
