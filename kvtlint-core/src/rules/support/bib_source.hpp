// Entry and field-value spans for many entries of one .bib file.
//
// entry_source_span and field_value_span (rule_helpers.hpp) look at one entry
// and count lines from the start of the file on every call, which makes a rule
// that places a fix in every entry of a large library quadratic. BibSource
// answers the same questions with the same results for one file: it indexes
// the line starts once, and reads each entry's candidate values for one field
// name once, so a file with thousands of entries, or thousands of entries on
// one line, costs time in proportion to its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "intake/bib/model.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

class BibSource {
 public:
  explicit BibSource(CharView chars) : chars_(chars) {}

  // As entry_source_span(chars, entry).
  CharSpan entry_span(const Entry& entry) const;
  // As field_value_span(chars, entry, field_name, value).
  std::optional<CharSpan> field_value_span(const Entry& entry, std::string_view field_name,
                                           std::string_view value) const;

 private:
  // The values written for one field name inside one entry span, in the order
  // of the names' positions, with a hash of each for lookup by content.
  struct Candidates {
    std::vector<CharSpan> spans;
    std::unordered_multimap<std::uint64_t, std::uint32_t> by_hash;  // hash -> index into spans
  };

  void index_lines() const;
  Candidates scan(CharSpan span, std::string_view field_name) const;

  CharView chars_;
  mutable bool indexed_ = false;
  mutable std::vector<std::size_t> line_starts_;  // start of each line
  mutable std::vector<std::size_t> entry_heads_;  // each '@' that begins a line, after line 0
  mutable std::map<std::pair<std::size_t, std::string>, Candidates> candidates_;
};

}  // namespace kvt
