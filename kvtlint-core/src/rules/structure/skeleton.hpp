// What the structure rules share: the heading macros they look at, a heading's
// title, and where the bibliography, the appendix and page breaks are. All of
// it reads the document's facts, so no rule walks the whole tree itself.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/document_facts.hpp"

namespace kvt {

// \section and \chapter (starred or not): the headings that can close a paper.
inline constexpr std::array<std::string_view, 4> TOP_HEADINGS = {"section", "section*", "chapter",
                                                                 "chapter*"};
// The top headings plus \subsection.
inline constexpr std::array<std::string_view, 6> HEADINGS = {
    "section", "section*", "chapter", "chapter*", "subsection", "subsection*"};

// Sites of the macros named in `names`, in walk (= document) order.
std::vector<SiteId> macro_sites(const DocumentFacts& facts,
                                std::span<const std::string_view> names);

// A heading's title: the text of its first Group argument, else of a Group
// written right after it, else "".
std::string heading_title(const Site& site);

// Position of the first \bibliography macro or thebibliography environment.
std::optional<std::size_t> find_bibliography_pos(const DocumentFacts& facts);
// Position of the first \bibliography macro.
std::optional<std::size_t> find_bibliography_macro_pos(const DocumentFacts& facts);
// The first appendix environment, or nullptr.
const Node* find_first_appendix_env(const DocumentFacts& facts);
// Some \newpage, \clearpage, \pagebreak or \cleardoublepage lies strictly
// between positions a and b.
bool has_pagebreak_between(const DocumentFacts& facts, std::size_t a, std::size_t b);

}  // namespace kvt
