// Character tests the BibTeX field searches share: field names are ASCII
// identifiers compared ignoring ASCII case.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text.hpp"

namespace kvt::bib_chars {

inline bool is_identifier_char(char32_t c) {
  return c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') ||
         (c >= U'A' && c <= U'Z');
}

inline char32_t ascii_lower_char(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

// chars[j..] starts with `name`, ignoring ASCII case; the caller keeps j + name.size() in range.
inline bool name_at(CharView chars, std::size_t j, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k)
    if (ascii_lower_char(chars[j + k]) != ascii_lower_char(static_cast<unsigned char>(name[k])))
      return false;
  return true;
}

}  // namespace kvt::bib_chars
