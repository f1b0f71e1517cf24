// The terms lexicon: programming languages, R packages, canonical spellings of
// language names, and canonical publisher and journal names. The lexicon is the
// JSON document terms.json, compiled into the library as text and read once,
// on first use, into the process-wide `Terms`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvt {

// Hashing that lets the sets and maps be searched with a string_view.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// Turns away, by its first byte and its length, a text that no key of a set
// or map can equal, before it is hashed. The lexicon's sets are small and
// rules look up every word of running text in them, nearly all in vain.
class KeyFilter {
 public:
  explicit KeyFilter(const StringSet& keys) {
    for (const std::string& key : keys)
      add(key);
  }
  explicit KeyFilter(const StringMap& keys) {
    for (const auto& entry : keys)
      add(entry.first);
  }
  // False only when no key equals `text`.
  bool may_hold(std::string_view text) const {
    if (text.empty()) return holds_empty_;
    return ((lengths_[static_cast<unsigned char>(text[0])] >> length_bit(text.size())) & 1) != 0;
  }
  // False only when no key equals a non-empty proper prefix of `text`.
  bool may_hold_prefix_of(std::string_view text) const {
    if (text.size() < 2) return false;
    // The bits of the lengths 1 to size - 1; past 63 bytes, every bit (the
    // last one stands for all longer keys).
    const std::uint64_t shorter =
        text.size() > 63 ? ~std::uint64_t{1} : (std::uint64_t{1} << text.size()) - 2;
    return (lengths_[static_cast<unsigned char>(text[0])] & shorter) != 0;
  }

 private:
  static std::size_t length_bit(std::size_t length) { return length < 63 ? length : 63; }
  void add(std::string_view key) {
    if (key.empty()) {
      holds_empty_ = true;
    } else {
      lengths_[static_cast<unsigned char>(key[0])] |= std::uint64_t{1} << length_bit(key.size());
    }
  }

  std::array<std::uint64_t, 256> lengths_{};  // by first byte: a bit per length (63: longer)
  bool holds_empty_ = false;
};

// Every lookup is exact and case-sensitive; the maps list the case variants
// they accept as separate keys.
struct Terms {
  StringSet languages;
  StringSet r_packages;
  StringMap canonical;
  StringMap publisher_canonical;
  StringMap journal_canonical;
  std::vector<std::pair<std::string, std::string>> publisher_prefix_canonical;  // in order
};

// The embedded terms.json text.
std::string_view terms_json_text();

// Reads a terms document. Exactly the six members must be present, each once
// and of its type; other members are ignored. Throws InternalError when the
// document is not valid.
Terms parse_terms(std::string_view json_text);

// The process-wide lexicon, built from the embedded document on first use
// (thread-safe) and read-only afterwards.
const Terms& TERMS();

}  // namespace kvt
