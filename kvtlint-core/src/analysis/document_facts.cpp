#include "analysis/document_facts.hpp"

#include <algorithm>

namespace kvt {

namespace {

// What the ancestors of a node say about it, carried down the tree so that
// each node costs the same however deep it sits. The answers are those of the
// predicates in intake/tex/prose.hpp over the ancestor list.
struct Context {
  std::uint32_t frame = kNoSite;  // innermost ancestor frame
  std::uint16_t classes = 0;      // NameClass bits of every ancestor
  bool math = false;              // some ancestor is math or a math environment
  bool cite = false;              // some ancestor is a citation macro
  const Node* group = nullptr;    // the innermost Group ancestor
  bool empty = true;              // no ancestor at all

  bool in_verbatim() const { return (classes & (kVerbatimEnvironment | kVerbOrCodeMacro)) != 0; }
  bool in_prose() const {
    if (empty) return true;
    constexpr std::uint16_t kNeverProse = kVerbatimEnvironment | kVerbOrCodeMacro |
                                          kMathEnvironment | kCodeMarkupMacro | kSectioningMacro |
                                          kMetadataMacro;
    if (math || (classes & kNeverProse)) return false;
    // A citation's brace group is its key list; its bracketed notes are prose.
    return !(cite && group != nullptr && !group->bracketed());
  }
};

// Mirrors walk_with_context, recording each ancestor push as a frame so that
// a site's ancestors can be rebuilt later without keeping a copy per node.
// Depth follows the tree, which the parser's nesting guard bounds.
template <typename Built, typename Frame>
class FactsBuilder {
 public:
  explicit FactsBuilder(Built& out) : out_(out) {}

  void visit(SlotView slots, const Context& context) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Node* node = slots[i];
      if (node == nullptr) continue;
      record(*node, slots, i, context);
      const SlotView children = children_slots(*node);
      if (children.empty()) continue;
      const Node* previous = i >= 1 ? slots[i - 1] : nullptr;
      Context inner = context;
      if (node->is_group() && previous != nullptr && previous->is_macro()) push(previous, inner);
      push(node, inner);
      visit(children, inner);
    }
  }

 private:
  void push(const Node* node, Context& context) {
    out_.frames.push_back(Frame{node, context.frame});
    context.frame = static_cast<std::uint32_t>(out_.frames.size() - 1);
    context.classes |= node->name_classes;
    context.math = context.math || node->is_math() || node->has_class(kMathEnvironment);
    context.cite = context.cite || node->has_class(kCiteMacro);
    if (node->is_group()) context.group = node;
    context.empty = false;
  }

  void record(const Node& node, SlotView slots, std::size_t index, const Context& context) {
    Site site;
    site.node = &node;
    site.siblings = slots;
    site.index = static_cast<std::uint32_t>(index);
    site.frame = context.frame;
    site.ancestor_classes = context.classes;
    site.in_math = context.math;
    site.in_verbatim = context.in_verbatim();
    site.in_prose = node.is_chars() && context.in_prose();
    const auto id = static_cast<SiteId>(out_.sites.size());
    out_.sites.push_back(site);
    if (node.is_macro()) {
      out_.macros[node.name()].push_back(id);
    } else if (node.is_environment()) {
      out_.environments[node.name()].push_back(id);
    } else if (site.in_prose) {
      out_.prose.push_back(id);
    }
  }

  Built& out_;
};

}  // namespace

const DocumentFacts::Built& DocumentFacts::built() const {
  std::call_once(once_, [this] {
    auto out = std::make_unique<Built>();
    FactsBuilder<Built, Frame> builder(*out);
    builder.visit(SlotView(tex_.nodes), Context{});
    built_ = std::move(out);
  });
  return *built_;
}

std::span<const SiteId> DocumentFacts::macros(std::string_view name) const {
  const Built& facts = built();
  const auto it = facts.macros.find(name);
  if (it == facts.macros.end()) return {};
  return it->second;
}

std::span<const SiteId> DocumentFacts::environments(std::string_view name) const {
  const Built& facts = built();
  const auto it = facts.environments.find(name);
  if (it == facts.environments.end()) return {};
  return it->second;
}

Ancestors DocumentFacts::ancestors(SiteId id) const {
  const Built& facts = built();
  Ancestors out;
  for (std::uint32_t frame = facts.sites[id].frame; frame != kNoSite;
       frame = facts.frames[frame].parent) {
    out.push_back(facts.frames[frame].node);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace kvt
