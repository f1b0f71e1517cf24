/*
 * Looks up an entry's field by name ignoring ASCII case, returning the first match.
 */
#include "intake/bib/model.hpp"

#include "base/text.hpp"

namespace kvt {

const Field* Entry::field(std::string_view name) const {
  for (const Field& f : fields) {
    if (ascii_iequals(f.name, name)) return &f;
  }
  return nullptr;
}

}  // namespace kvt
