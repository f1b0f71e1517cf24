// Captions as the typography rules see them: each \caption with the slot list
// it stands in and the float around it, and the visible content of a caption.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/document_facts.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

struct CaptionSite {
  SlotView siblings;                // the slot list holding the caption macro
  const Node* macro = nullptr;      // the \caption
  std::size_t index = 0;            // its slot in `siblings`
  const Node* float_env = nullptr;  // innermost figure/table around it, or nullptr

  // The caption's text group: the macro's first Group argument, else the
  // Group written right after it; nullptr when there is neither.
  const Node* group() const;
};

// Every \caption of the document in document order. With `skip_sub_floats`,
// captions inside a sub-float (subfigure, minipage, ...) are left out.
std::vector<CaptionSite> iter_captions(const DocumentFacts& facts, bool skip_sub_floats);

// The group's children without \label macros and without white-space text,
// in order; comments and everything else stay.
std::vector<const Node*> group_visible_children(const Node& group);

}  // namespace kvt
