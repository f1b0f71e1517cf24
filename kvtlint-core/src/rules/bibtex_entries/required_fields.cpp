// KVT-BIBTEX-003: the fields each entry type needs.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "base/text.hpp"
#include "rules/bibtex_entries/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// One entry type's requirements; each group is satisfied by any of its
// alternatives ("author|editor").
struct Requirement {
  std::string_view entry_type;
  std::array<std::string_view, 5> groups;  // unused groups are empty
};

constexpr std::array<Requirement, 10> REQUIRED_FIELDS = {{
    {"article", {"author", "title", "journal", "year"}},
    {"book", {"author|editor", "title", "publisher", "year"}},
    {"inbook", {"author|editor", "title", "chapter|pages", "publisher", "year"}},
    {"incollection", {"author", "title", "booktitle", "publisher", "year"}},
    {"inproceedings", {"author", "title", "booktitle", "year"}},
    {"phdthesis", {"author", "title", "school", "year"}},
    {"mastersthesis", {"author", "title", "school", "year"}},
    {"techreport", {"author", "title", "institution", "year"}},
    {"manual", {"title"}},
    {"unpublished", {"author", "title", "note"}},
}};

const Requirement* requirement_for(std::string_view entry_type) {
  for (const Requirement& requirement : REQUIRED_FIELDS)
    if (requirement.entry_type == entry_type) return &requirement;
  return nullptr;
}

bool group_satisfied(std::string_view group, const std::unordered_set<std::string>& names) {
  while (true) {
    const std::size_t bar = group.find('|');
    if (names.contains(std::string(group.substr(0, bar)))) return true;
    if (bar == std::string_view::npos) return false;
    group.remove_prefix(bar + 1);
  }
}

bool is_ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The entry types as the file writes them (the parsed entries keep them
// lower-cased), found by reading each '@type{key' of the file once and
// looked up by the entry's line, type and key.
class WrittenTypes {
 public:
  explicit WrittenTypes(CharView chars) {
    std::uint32_t line = 0;
    std::size_t counted = 0;  // line feeds counted up to here
    for (std::size_t at = 0; at < chars.size(); ++at) {
      if (chars[at] != U'@') continue;
      for (; counted < at; ++counted)
        if (chars[counted] == U'\n') ++line;
      std::size_t i = at + 1;
      while (i < chars.size() && is_ascii_letter(chars[i]))
        ++i;
      const std::string written = encode_utf8(chars.substr(at + 1, i - at - 1));
      while (i < chars.size() && is_unicode_whitespace(chars[i]))
        ++i;
      if (written.empty() || i >= chars.size() || (chars[i] != U'{' && chars[i] != U'(')) continue;
      const char32_t closer = chars[i] == U'{' ? U'}' : U')';
      // The key ends where the parser's does, or earlier at a new entry or a
      // line end: a key holds neither, and stopping there keeps the scan
      // linear on a file without commas.
      ++i;
      while (i < chars.size() && is_unicode_whitespace(chars[i]))
        ++i;
      const std::size_t key_start = i;
      while (i < chars.size() && chars[i] != U',' && chars[i] != closer && chars[i] != U'@' &&
             chars[i] != U'\n')
        ++i;
      const std::string key(trim_unicode_ws(encode_utf8(chars.substr(key_start, i - key_start))));
      types_.emplace(std::make_tuple(line, ascii_lower(written), key), written);
      at = i - 1;
    }
  }

  std::string_view find(const Entry& entry) const {
    const auto found = types_.find(std::make_tuple(entry.line, entry.entry_type, entry.key));
    return found == types_.end() ? std::string_view(entry.entry_type) : found->second;
  }

 private:
  std::map<std::tuple<std::uint32_t, std::string, std::string>, std::string> types_;
};

}  // namespace

// Flags an entry that lacks a field its type needs, which leaves a gap in the
// formatted reference (no journal for an article, no publisher for a book).
//   @book{k, author = {A}, title = {T}, year = 2020}   -> add publisher = {...}
std::vector<Violation> check_bibtex_003(const BibInput& input) {
  std::vector<Violation> out;
  std::optional<WrittenTypes> written;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    const Requirement* requirement = requirement_for(ascii_lower(entry->entry_type));
    if (requirement == nullptr) continue;
    std::unordered_set<std::string> names;
    for (const Field& field : entry->fields)
      names.insert(ascii_lower(field.name));
    std::string missing;
    for (const std::string_view group : requirement->groups) {
      if (group.empty() || group_satisfied(group, names)) continue;
      if (!missing.empty()) missing += " / ";
      missing += group;
    }
    if (missing.empty()) continue;
    if (!written) written.emplace(input.chars);
    out.push_back(entry_violation(
        input.path, *entry, "KVT-BIBTEX-003",
        fill_template("Entry type {quoted_type} is missing required field(s): {missing}.",
                      {{"type", written->find(*entry)}, {"missing", missing}})));
  }
  return out;
}

}  // namespace kvt
