/*
 * Gathers every \caption from the document facts with its slot list, slot index and innermost
 * enclosing float, optionally leaving out captions under a sub-float, and lists a caption group's
 * children without labels or blank text. The typography checks build on these lists.
 */
#include "rules/typography/captions.hpp"

#include "base/text.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

const Node* CaptionSite::group() const {
  if (const Node* arg = first_group_arg(*macro)) return arg;
  // With no argument group, fall back to the slot right after the macro, and take it only if it is
  // a Group.
  const Node* next = siblings[index + 1];
  return next != nullptr && next->is_group() ? next : nullptr;
}

std::vector<CaptionSite> iter_captions(const DocumentFacts& facts, bool skip_sub_floats) {
  std::vector<CaptionSite> out;
  for (const SiteId id : facts.macros("caption")) {
    const Site& site = facts.site(id);
    const Ancestors ancestors = facts.ancestors(id);
    if (skip_sub_floats && any_environment_ancestor(ancestors, is_sub_float_environment)) continue;
    const Node* float_env = nullptr;
    // Walking the ancestors in reverse means the first float found is the one closest to the
    // caption.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      if ((*it)->is_environment() && is_float_environment((*it)->name())) {
        float_env = *it;
        break;
      }
    }
    out.push_back(CaptionSite{site.siblings, site.node(), site.index, float_env});
  }
  return out;
}

std::vector<const Node*> group_visible_children(const Node& group) {
  std::vector<const Node*> out;
  for (const Node& child : group.children) {
    if (child.is_macro("label")) continue;
    if (child.is_chars() && is_blank_unicode(child.text())) continue;
    out.push_back(&child);
  }
  return out;
}

}  // namespace kvt
