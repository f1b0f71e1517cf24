// Small helpers more than one markup rule uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "rules/support/ascii_tokens.hpp"  // is_ascii_letter

namespace kvt {

// `name` is one of the words of `list`.
template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace kvt
