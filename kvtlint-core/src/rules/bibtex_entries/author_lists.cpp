// KVT-BIBTEX-004: long author lists cited without \shortcites or the
// shortnames class option.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/citations.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "intake/tex/prose.hpp"
#include "rules/bibtex_entries/checks.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

const LazyRegex AND_SPLIT_RE{R"(\s+and\s+)"};

// More authors than this print as "First et al." only with \shortcites.
constexpr std::size_t kMaxFullAuthorList = 5;

std::string suggestion_for(std::string_view key) {
  return "Add the 'shortnames' option to \\documentclass{kvt}, or list this key in \\shortcites{" +
         std::string(key) + "}.";
}

// The document's first top-level \documentclass has shortnames among its options.
bool uses_shortnames(const TexDocument& doc) {
  for (const Node& node : doc.tex().nodes) {
    if (!node.is_macro("documentclass")) continue;
    return std::any_of(node.args.begin(), node.args.end(), [](const auto& slot) {
      return slot && slot->is_group() && group_text(*slot).find("shortnames") != std::string::npos;
    });
  }
  return false;
}

void add_short_cited(std::unordered_set<std::string>& keys, const DocumentFacts& facts) {
  for (const SiteId id : facts.macros("shortcites")) {
    const Site& site = facts.site(id);
    const std::string text = macro_args_text(*site.node(), site.siblings, site.index);
    std::string_view rest = text;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = trim_py_ws(rest.substr(0, comma));
      if (!piece.empty()) keys.emplace(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
}

}  // namespace

std::size_t author_count(const Entry& entry) {
  const Field* author = entry.field("author");
  if (author == nullptr) return 0;
  return AND_SPLIT_RE->count(trim_unicode_ws(author->value)) + 1;
}

// Flags the first citation of an entry with six or more authors when neither
// \shortcites lists it nor the class has the shortnames option: kvt.cls would
// print every name in each citation.
//   \citet{Big2020}            -> \shortcites{Big2020} in the preamble
std::vector<Violation> check_bibtex_004(const BibInput& input) {
  std::vector<Violation> out;
  const std::span<const TexDocument> docs = input.submission.documents();
  if (docs.empty()) {
    for (const Entry& entry : input.library.entries)
      if (author_count(entry) > kMaxFullAuthorList)
        out.push_back(
            entry_violation(input.path, entry, "KVT-BIBTEX-004", suggestion_for(entry.key)));
    return out;
  }
  if (std::any_of(docs.begin(), docs.end(), uses_shortnames)) return out;

  std::unordered_set<std::string> short_cited;
  for (const TexDocument& doc : docs)
    add_short_cited(short_cited, *doc.facts);
  std::unordered_map<std::string_view, const Entry*> by_key;
  for (const Entry& entry : input.library.entries)
    if (!entry.key.empty()) by_key.emplace(entry.key, &entry);

  std::unordered_set<std::string> reported;
  for (const TexDocument& doc : docs) {
    const DocumentFacts& facts = *doc.facts;
    std::vector<SiteId> sites;
    for (const std::string_view name : cite_macro_names()) {
      const std::span<const SiteId> ids = facts.macros(name);
      sites.insert(sites.end(), ids.begin(), ids.end());
    }
    std::sort(sites.begin(), sites.end());
    for (const SiteId id : sites) {
      const Site& site = facts.site(id);
      CitedKeys cited;
      collect_cited_keys(cited, site.siblings, site.index, *site.node());
      // One citation's keys in byte order, so its findings come out the same way every run.
      std::vector<std::string> keys(cited.keys.begin(), cited.keys.end());
      std::sort(keys.begin(), keys.end());
      for (std::string& key : keys) {
        if (short_cited.contains(key) || reported.contains(key)) continue;
        const auto entry = by_key.find(key);
        if (entry == by_key.end() || author_count(*entry->second) <= kMaxFullAuthorList) continue;
        out.push_back(tex_violation(doc.path(), doc.tex().line_index(), site.node()->pos,
                                    "KVT-BIBTEX-004", suggestion_for(key)));
        reported.insert(std::move(key));
      }
    }
  }
  return out;
}

}  // namespace kvt
