#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "catalogue/terms.hpp"
#include "rules/naming/checks.hpp"
#include "rules/support/bib_source.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

// The trimmed value of the entry's field, or nothing when it is missing or empty.
std::optional<std::string_view> field_text(const Entry& entry, std::string_view name) {
  const Field* field = entry.field(name);
  if (field == nullptr) return std::nullopt;
  const std::string_view value = trim_unicode_ws(field->value);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string_view> canonical_publisher(std::string_view value) {
  const Terms& terms = TERMS();
  if (const auto hit = terms.publisher_canonical.find(value);
      hit != terms.publisher_canonical.end())
    return hit->second;
  for (const auto& [prefix, canonical] : terms.publisher_prefix_canonical) {
    if (value == prefix) return canonical;
    if (value.size() > prefix.size() && value.starts_with(prefix) &&
        (value[prefix.size()] == ' ' || value[prefix.size()] == ','))
      return canonical;
  }
  return std::nullopt;
}

// A finding whose fix writes `canonical` over the whole value, when the value
// is written as one piece in the entry's source. The value is TeX: the fix
// writes `John Wiley \& Sons`, since a bare `&` stops the bibliography from
// compiling; the description keeps the name as it reads.
Violation name_violation(const BibInput& input, const BibSource& source, const Entry& entry,
                         std::string_view field_name, std::string_view value,
                         std::string_view canonical, std::string suggestion) {
  if (const auto span = source.field_value_span(entry, field_name, value)) {
    Fix fix{tex_escape(canonical),
            fill_template("use canonical form {quoted_name}", {{"name", canonical}}), span->start,
            span->end};
    return entry_violation_with_fix(input.path, entry, "KVT-NAME-002", std::move(suggestion),
                                    std::move(fix));
  }
  return entry_violation(input.path, entry, "KVT-NAME-002", std::move(suggestion));
}

}  // namespace

// Flags publisher and journal names of cited entries that differ from the
// journal's canonical form, with a fix that replaces the whole value.
//   publisher = {Springer, New York}  -> publisher = {Springer-Verlag}
//   journal = {JASA}  -> journal = {Journal of the American Statistical Association}
// A value assembled from @string abbreviations or '#' pieces is reported
// without a fix, since no single span of the source holds it.
std::vector<Violation> check_name_002(const BibInput& input) {
  std::vector<Violation> out;
  const BibSource source(input.chars);
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {
    if (const auto value = field_text(*entry, "publisher")) {
      const auto canonical = canonical_publisher(*value);
      if (canonical && *canonical != *value) {
        out.push_back(name_violation(
            input, source, *entry, "publisher", *value, *canonical,
            fill_template("Replace publisher {quoted_found} with {quoted_canonical}.",
                          {{"found", *value}, {"canonical", *canonical}})));
      }
    }
    if (const auto value = field_text(*entry, "journal")) {
      const StringMap& journals = TERMS().journal_canonical;
      if (const auto hit = journals.find(*value); hit != journals.end()) {
        out.push_back(
            name_violation(input, source, *entry, "journal", *value, hit->second,
                           fill_template("Replace journal {quoted_found} with {quoted_canonical}.",
                                         {{"found", *value}, {"canonical", hit->second}})));
      }
    }
  }
  return out;
}

}  // namespace kvt
