// A map from names (macro and environment names, mostly under a dozen
// letters) to small values, built once and then only read. The parser asks
// one for every control word of a manuscript, where a general hash map spent
// more on hashing and on the division that picks a bucket than on anything
// else: this one is open addressing over a power of two of slots, with a hash
// that reads a name eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt {

template <typename Value>
class NameTable {
 public:
  // The value of `name`, added as Value{} when absent. Names are kept as
  // views: they must outlive the table (the tables hold string literals).
  Value& operator[](std::string_view name) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::size_t slot = slot_of(name);
    if (slots_[slot] == 0) {
      entries_.emplace_back(name, Value{});
      slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    }
    return entries_[slots_[slot] - 1].second;
  }

  // The value of `name`, or nullptr.
  const Value* find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t held = slots_[slot_of(name)];
    return held == 0 ? nullptr : &entries_[held - 1].second;
  }

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::size_t size() const { return entries_.size(); }

 private:
  static std::uint64_t hash(std::string_view name) {
    std::uint64_t h = name.size() * 0x9E3779B97F4A7C15ull;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < 8; ++k)
        word |= std::uint64_t{static_cast<unsigned char>(name[at + k])} << (8 * k);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; at + k < name.size(); ++k)
      tail |= std::uint64_t{static_cast<unsigned char>(name[at + k])} << (8 * k);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  // The slot holding `name`, or the empty slot where it would go. At most
  // half the slots are in use, so a probe soon meets one or the other.
  std::size_t slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = slots_[slot];
      if (held == 0 || entries_[held - 1].first == name) return slot;
    }
  }

  void grow() {
    slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    for (std::size_t k = 0; k < entries_.size(); ++k)
      slots_[slot_of(entries_[k].first)] = static_cast<std::uint32_t>(k + 1);
  }

  std::vector<std::pair<std::string_view, Value>> entries_;
  std::vector<std::uint32_t> slots_;  // 1 + index into entries_; 0 is empty
};

}  // namespace kvt
