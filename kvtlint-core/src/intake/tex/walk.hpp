// Tree traversal: every node with its ancestors, or every node with its
// sibling slots. Recursion follows tree depth, which the parser's nesting
// guard bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "intake/tex/node.hpp"

namespace kvt {

// A read-only list of optional node slots: a macro's argument list (empty slots
// kept) or a plain node list (all slots filled). Never allocates.
class SlotView {
 public:
  SlotView() = default;
  SlotView(const NodeList& nodes)  // NOLINT: implicit by design
      : bits_(reinterpret_cast<std::uintptr_t>(&nodes)) {}
  SlotView(const SlotList& slots)  // NOLINT
      : bits_(reinterpret_cast<std::uintptr_t>(&slots) | kSlotsBit) {}

  std::size_t size() const {
    if (bits_ == 0) return 0;
    return is_slots() ? slots()->size() : nodes()->size();
  }
  bool empty() const { return size() == 0; }
  // The node in slot i, or nullptr for an empty slot or an index past the end.
  const Node* operator[](std::size_t i) const {
    if (bits_ == 0) return nullptr;
    if (!is_slots()) return i < nodes()->size() ? &(*nodes())[i] : nullptr;
    if (i < slots()->size() && (*slots())[i]) return &*(*slots())[i];
    return nullptr;
  }
  // The node in slot i, which must hold one.
  const Node& holding(std::size_t i) const { return is_slots() ? *(*slots())[i] : (*nodes())[i]; }

 private:
  // One word per view (the facts keep one per node): the list's address,
  // its lowest bit (always clear in a list's address) telling which kind.
  static constexpr std::uintptr_t kSlotsBit = 1;
  static_assert(alignof(NodeList) > 1 && alignof(SlotList) > 1);

  bool is_slots() const { return (bits_ & kSlotsBit) != 0; }
  const NodeList* nodes() const { return reinterpret_cast<const NodeList*>(bits_); }
  const SlotList* slots() const { return reinterpret_cast<const SlotList*>(bits_ & ~kSlotsBit); }

  std::uintptr_t bits_ = 0;
};

// Ancestors, outermost first; never contains the node being visited.
using Ancestors = std::vector<const Node*>;

// Macro -> its args; Group, Math -> children; Environment -> children only
// (never its args, so a verbatim body is never visited); leaves -> empty.
// Inline: every walk asks it of every node.
inline SlotView children_slots(const Node& node) {
  switch (node.kind) {
    case NodeKind::Macro:
      return SlotView(node.args);
    case NodeKind::Group:
    case NodeKind::Math:
    case NodeKind::Environment:  // the body only, never the arguments
      return SlotView(node.children);
    case NodeKind::Chars:
    case NodeKind::Comment:
    case NodeKind::Specials:
      break;
  }
  return SlotView();
}

// The Macro that the node in slots[i] is an argument of when it is a Group
// written right after a Macro sibling, or nullptr. Walks visit such a group's
// children with the macro and the group both among their ancestors.
inline const Node* macro_owning_group(SlotView slots, std::size_t i) {
  const Node* node = slots[i];
  if (i == 0 || node == nullptr || !node->is_group()) return nullptr;
  const Node* previous = slots[i - 1];
  return previous != nullptr && previous->is_macro() ? previous : nullptr;
}

// Depth-first pre-order over the filled slots. callback(node, ancestors, slots, index).
// A Group directly after a Macro sibling is visited as if it were that macro's
// argument: both are on the ancestor stack while its children are visited.
template <typename Fn>
void walk_with_context(SlotView slots, Ancestors& ancestors, Fn&& callback) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    callback(*node, static_cast<const Ancestors&>(ancestors), slots, i);
    const SlotView children = children_slots(*node);
    if (children.empty()) continue;
    if (const Node* macro = macro_owning_group(slots, i)) {
      ancestors.push_back(macro);
      ancestors.push_back(node);
      walk_with_context(children, ancestors, callback);
      ancestors.pop_back();
      ancestors.pop_back();
    } else {
      ancestors.push_back(node);
      walk_with_context(children, ancestors, callback);
      ancestors.pop_back();
    }
  }
}

// walk_with_context from the top with an empty stack; callback(node, ancestors).
template <typename Fn>
void walk(const NodeList& nodes, Fn&& callback) {
  Ancestors ancestors;
  walk_with_context(
      SlotView(nodes), ancestors,
      [&](const Node& node, const Ancestors& anc, SlotView, std::size_t) { callback(node, anc); });
}

// Pre-order over filled slots without ancestors: callback(context, slots, index, node).
template <typename Context, typename Fn>
void visit_seq(SlotView slots, Context& context, Fn&& callback) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    callback(context, slots, i, *node);
    visit_seq(children_slots(*node), context, callback);
  }
}

template <typename Context, typename Fn>
void iter_with_parent_visit(const NodeList& nodes, Context& context, Fn&& callback) {
  visit_seq(SlotView(nodes), context, callback);
}

}  // namespace kvt
