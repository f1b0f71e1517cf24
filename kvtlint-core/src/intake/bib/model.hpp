// Parsed BibTeX databases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

struct Field {
  std::string name;  // lower-cased
  std::string value;
};

// Where an entry stands in its file, in character positions: from the start
// of the line of its '@' to the next '@' that begins a line (or the end of
// the file). It can end inside the entry's own block, when a value has a line
// that begins with '@'.
struct EntrySourceSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const EntrySourceSpan&, const EntrySourceSpan&) = default;
};

struct Entry {
  std::string key;         // trimmed; may be empty
  std::string entry_type;  // lower-cased
  std::vector<Field> fields;
  std::uint32_t line = 0;  // 0-based line of the '@'
  // Recorded by the parser; absent on entries built by hand.
  std::optional<EntrySourceSpan> source_span;

  // First field whose name equals `name` ignoring ASCII case, or nullptr.
  const Field* field(std::string_view name) const;
};

struct DuplicateBlockKey {
  std::string key;
  Entry entry;
};

struct DuplicateFieldKey {
  std::vector<std::string> field_names;  // each repeated name once, byte order
  Entry entry;
};

struct Library {
  std::vector<Entry> entries;
  std::vector<DuplicateBlockKey> duplicate_block_keys;
  std::vector<DuplicateFieldKey> duplicate_field_keys;
};

// (field name -> value, entry type lower-cased) -> the entry's DOI, when one is known.
using DoiLookup = std::function<std::optional<std::string>(
    const std::map<std::string, std::string>& fields, std::string_view entry_type)>;

}  // namespace kvt
