#include "analysis/document_facts.hpp"

#include <algorithm>
#include <exception>

#include "base/parallel.hpp"

#include "intake/tex/prose.hpp"

namespace kvt {

namespace {

// What one walk of the tree records: the sites and their frames, or the
// lists of sites by kind (macros and environments by name, prose runs), or
// both. The two halves need nothing from each other but the walk order, so a
// long document has them made by two walks side by side.
enum class Record { Sites = 1, Lists = 2, Both = 3 };

// Mirrors walk_with_context, recording each ancestor push as a frame so that
// a site's ancestors can be rebuilt later without keeping a copy per node, and
// carrying a summary of the ancestors down instead of rescanning them per node.
// Site ids count the nodes in walk order, whatever a walk records.
// Depth follows the tree, which the parser's nesting guard bounds.
template <typename Built, typename Frame, Record kRecord>
class FactsBuilder {
 public:
  static constexpr bool kSites = (static_cast<int>(kRecord) & 1) != 0;
  static constexpr bool kLists = (static_cast<int>(kRecord) & 2) != 0;

  explicit FactsBuilder(Built& out) : out_(out) {}

  // Sizes the site and frame lists before the walk fills them, to what the
  // parser counted: growing them by doubling would copy them and leave up
  // to half their memory unused.
  void reserve(const ParsedTex::WalkSize& size) {
    out_.sites.reserve(size.nodes);
    out_.frames.reserve(size.frames);
  }

  void visit(SlotView slots, std::uint32_t frame, const AncestorSummary& ancestors) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Node* node = slots[i];
      if (node == nullptr) continue;
      record(*node, slots, i, frame, ancestors);
      const SlotView children = children_slots(*node);
      if (children.empty()) continue;
      std::uint32_t inner = frame;
      AncestorSummary inner_ancestors = ancestors;
      if (const Node* macro = macro_owning_group(slots, i)) {
        inner = push(macro, inner);
        inner_ancestors = inner_ancestors.with(*macro);
      }
      inner = push(node, inner);
      inner_ancestors = inner_ancestors.with(*node);
      visit(children, inner, inner_ancestors);
    }
  }

 private:
  std::uint32_t push(const Node* node, std::uint32_t parent) {
    if constexpr (!kSites) return parent;
    out_.frames.push_back(Frame{node, parent});
    return static_cast<std::uint32_t>(out_.frames.size() - 1);
  }

  void record(const Node& node, SlotView slots, std::size_t index, std::uint32_t frame,
              const AncestorSummary& ancestors) {
    const auto id = static_cast<SiteId>(next_id_++);
    const bool in_prose = node.is_chars() && ancestors.in_prose_context();
    if constexpr (kSites) {
      Site site;
      site.siblings = slots;
      site.index = static_cast<std::uint32_t>(index);
      site.frame = frame;
      // The summary answers in constant time what a scan of the ancestors would.
      site.ancestor_classes = ancestors.classes;
      site.in_math = ancestors.inside_math();
      site.in_verbatim = ancestors.inside_verbatim();
      site.in_prose = in_prose;
      out_.sites.push_back(site);
    }
    if constexpr (kLists) {
      if (node.is_macro()) {
        out_.macros[node.name()].push_back(id);
      } else if (node.is_environment()) {
        out_.environments[node.name()].push_back(id);
      } else if (in_prose) {
        out_.prose.push_back(id);
      }
    }
  }

  Built& out_;
  std::size_t next_id_ = 0;
};

}  // namespace

const DocumentFacts::Built& DocumentFacts::build_once() const {
  std::call_once(once_, [this] {
    auto out = std::make_unique<Built>();
    const SlotView top(tex_.nodes);
    // Below this, handing half the walk to a helper costs more than it saves.
    constexpr std::size_t kTwoWalksFrom = std::size_t{1} << 15;
    if (tex_.walk_size.nodes >= kTwoWalksFrom && worker_threads() > 1) {
      // The site and frame lists are sized here and filled beside, so the
      // helper only fills room this thread's allocator gave: its own would
      // hold pages of its own for the rest of the run. The lists by name and
      // the prose runs, which grow as they go, are walked on this thread.
      FactsBuilder<Built, Frame, Record::Sites> sites(*out);
      sites.reserve(tex_.walk_size);
      run_beside(
          [&] {
            FactsBuilder<Built, Frame, Record::Lists>(*out).visit(top, kNoSite, AncestorSummary{});
          },
          [&] { sites.visit(top, kNoSite, AncestorSummary{}); });
    } else {
      FactsBuilder<Built, Frame, Record::Both> both(*out);
      both.reserve(tex_.walk_size);
      both.visit(top, kNoSite, AncestorSummary{});
    }
    built_ = std::move(out);
    ready_.store(built_.get(), std::memory_order_release);
  });
  return *built_;
}

std::span<const SiteId> DocumentFacts::macros(std::string_view name) const {
  const std::vector<SiteId>* sites = built().macros.find(name);
  if (sites == nullptr) return {};
  return *sites;
}

std::span<const SiteId> DocumentFacts::environments(std::string_view name) const {
  const std::vector<SiteId>* sites = built().environments.find(name);
  if (sites == nullptr) return {};
  return *sites;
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
