// Small helpers more than one markup rule uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kvt {

inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `name` is one of the words of `list`.
template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace kvt
