// Facts about one parsed TeX-like document that many rules ask for: every node
// with its place in the tree, macros and environments by name, and the prose
// runs. Built on first use (by two walks side by side for a long document)
// and immutable afterwards, so rules read them instead of walking the tree
// again, from any number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "base/name_table.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/position.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

using SiteId = std::uint32_t;
inline constexpr SiteId kNoSite = 0xFFFFFFFFu;

// One node as the tree walk meets it (the walk of walk_with_context: a Group
// written right after a Macro sibling counts as that macro's argument).
struct Site {
  SlotView siblings;                   // the slot list that holds the node
  std::uint32_t index = 0;             // its slot in `siblings`
  std::uint32_t frame = kNoSite;       // innermost ancestor frame (see DocumentFacts::ancestors)
  std::uint16_t ancestor_classes = 0;  // NameClass bits of every ancestor, or-ed
  bool in_math = false;                // is_inside_math(ancestors)
  bool in_verbatim = false;            // is_inside_verbatim(ancestors)
  bool in_prose = false;               // is_in_prose_context(ancestors)

  // The node itself: found through its list, which keeps a site at three
  // quarters of the size it would have with a pointer of its own.
  const Node* node() const { return &siblings.holding(index); }
  // The node in the slot after this one, or nullptr.
  const Node* next_sibling() const { return siblings[index + 1]; }
};
// One per node of the document.
static_assert(sizeof(Site) <= 24);

class DocumentFacts {
 public:
  explicit DocumentFacts(const ParsedTex& tex) : tex_(tex) {}
  DocumentFacts(const DocumentFacts&) = delete;
  DocumentFacts& operator=(const DocumentFacts&) = delete;

  const ParsedTex& tex() const { return tex_; }
  // Builds the facts now instead of on first use (the engine builds every
  // document's side by side before the rules run).
  void build() const { (void)built(); }
  const LineIndex& line_index() const { return tex_.line_index(); }

  // Every node in walk order (pre-order, document order).
  std::span<const Site> sites() const { return built().sites; }
  const Site& site(SiteId id) const { return built().sites[id]; }
  // Sites of the Macro nodes named `name` (exactly, without backslash), in document order.
  std::span<const SiteId> macros(std::string_view name) const;
  // Sites of the Environment nodes named `name`, in document order.
  std::span<const SiteId> environments(std::string_view name) const;
  // Sites of the Chars nodes in prose context, in document order.
  std::span<const SiteId> prose_runs() const { return built().prose; }
  // The ancestors of a site, outermost first, as walk_with_context passes them.
  Ancestors ancestors(SiteId id) const;

  // The ancestor frames themselves (a site's innermost is `Site::frame`), for
  // a rule that remembers an answer per frame instead of walking every site's
  // ancestors: a frame's parent comes before it, kNoSite above the outermost.
  std::size_t frame_count() const { return built().frames.size(); }
  const Node& frame_node(std::uint32_t frame) const { return *built().frames[frame].node; }
  std::uint32_t frame_parent(std::uint32_t frame) const { return built().frames[frame].parent; }

 private:
  struct Frame {
    const Node* node;
    std::uint32_t parent;
  };
  struct Built {
    std::vector<Site> sites;
    std::vector<Frame> frames;
    std::vector<SiteId> prose;
    NameTable<std::vector<SiteId>> macros;
    NameTable<std::vector<SiteId>> environments;
  };
  // Every query asks for the facts, so the built ones are one atomic load
  // away; the first query builds them.
  const Built& built() const {
    if (const Built* ready = ready_.load(std::memory_order_acquire)) return *ready;
    return build_once();
  }
  const Built& build_once() const;

  const ParsedTex& tex_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<const Built> built_;
  mutable std::atomic<const Built*> ready_{nullptr};  // built_, once it is complete
};

}  // namespace kvt
