// Where a node stands: in math, in verbatim material, or in running prose.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "intake/tex/walk.hpp"

namespace kvt {

bool is_verbatim_environment_name(std::string_view name);  // VERBATIM_ENVIRONMENTS (14)
bool is_math_environment_name(std::string_view name);      // MATH_ENVIRONMENTS, math, displaymath
bool is_code_markup_macro(std::string_view name);          // CODE_MARKUP_MACROS (29)
bool is_sectioning_macro(std::string_view name);           // SECTIONING_MACROS (10)
bool is_metadata_macro(std::string_view name);             // METADATA_MACROS (37)
bool is_cite_macro(std::string_view name);                 // CITE_MACROS (15)

// The lists themselves, for rules that look their members up in DocumentFacts.
std::span<const std::string_view> cite_macro_names();        // CITE_MACROS
std::span<const std::string_view> sectioning_macro_names();  // SECTIONING_MACROS
std::span<const std::string_view> math_environment_names();  // MATH_ENVIRONMENTS (10 display forms)

// Some ancestor belongs to one of the NameClass lists in `classes`.
bool any_ancestor_in(const Ancestors& ancestors, std::uint16_t classes);

bool is_inside_math(const Ancestors& ancestors);
bool is_inside_verbatim(const Ancestors& ancestors);
bool is_in_prose_context(const Ancestors& ancestors);

// What the three tests above read from a node's ancestors, kept up to date by a
// walk as it descends so that each node costs the same whatever its depth.
struct AncestorSummary {
  bool empty = true;                      // no ancestors at all
  std::uint16_t classes = 0;              // union of every ancestor's name classes
  bool math_node = false;                 // some ancestor is a math node
  const Node* innermost_group = nullptr;  // the nearest group ancestor

  // Inline: the document facts ask these of every node.

  // The summary of these ancestors with `node` appended as the innermost one.
  AncestorSummary with(const Node& node) const {
    AncestorSummary out = *this;
    out.empty = false;
    out.classes |= node.name_classes;
    out.math_node = out.math_node || node.is_math();
    if (node.is_group()) out.innermost_group = &node;
    return out;
  }

  bool inside_math() const { return math_node || (classes & kMathEnvironment) != 0; }

  bool inside_verbatim() const {
    return (classes & (kVerbatimEnvironment | kVerbOrCodeMacro)) != 0;
  }

  bool in_prose_context() const {
    if (empty) return true;
    // Verbatim or math material, and macros that never hold prose.
    constexpr std::uint16_t kNeverProse = kVerbatimEnvironment | kVerbOrCodeMacro |
                                          kMathEnvironment | kCodeMarkupMacro | kSectioningMacro |
                                          kMetadataMacro;
    if (math_node || (classes & kNeverProse) != 0) return false;
    // A citation's brace group is its key list; its bracketed notes are prose.
    const bool has_cite = (classes & kCiteMacro) != 0;
    return !(has_cite && innermost_group != nullptr && !innermost_group->bracketed());
  }
};

}  // namespace kvt
