// When a term found in prose is a mention of it, for every rule that reports
// or rewrites terms (language and package names, canonical spellings, R
// sentinels). The parse can cut words apart (a macro that takes one letter
// as its argument leaves "\exercise C" + "alculate"), and a URL or e-mail
// address is text nobody may rewrite, so both are read in the document's
// characters rather than in one text node:
// - a term is a whole word of the file: no letter or digit right before or
//   after it;
// - it is not part of a run without blanks (ties count as blanks) that holds
//   "://", "www." or "@" (http://www.R-project.org, name@R-project.org);
// - it is not inside the first argument of \href (the link target) or the key
//   of a \bibitem, nor in an argument of the paper's own sectioning or code
//   macros (\let\mysection=\subsubsection, whose [short title] counts too;
//   \newcommand{\class}[1]{`\code{#1}'}).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "analysis/document_facts.hpp"
#include "catalogue/terms.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

class TermMentions {
 public:
  explicit TermMentions(const DocumentFacts& facts) : facts_(facts) {}
  TermMentions(const TermMentions&) = delete;
  TermMentions& operator=(const TermMentions&) = delete;

  // chars[start, end) of the document, found in the Chars node of `site`, is
  // a mention of a term. Cheapest when asked in ascending positions.
  bool is_mention(SiteId site, std::size_t start, std::size_t end);

 private:
  bool whole_word(std::size_t start, std::size_t end) const;
  bool in_address(std::size_t start, std::size_t end);
  bool in_link_target(SiteId site);
  bool in_citation_key(SiteId site);
  bool in_own_title_or_code(SiteId site, std::size_t start);

  const DocumentFacts& facts_;
  // The last blank-free run looked at, [run_start_, run_end_), and its verdict.
  std::size_t run_start_ = 0;
  std::size_t run_end_ = 0;
  bool run_is_address_ = false;
  // The last site asked about and whether it lies in a link target.
  std::optional<SiteId> link_site_;
  bool link_target_ = false;
  // The same for the key of a \bibitem.
  std::optional<SiteId> key_site_;
  bool citation_key_ = false;
  // Built on first use: the names of the paper's own title and code macros,
  // and the answer for each ancestor frame.
  struct IsOwnMacro {
    const StringSet* names;
    bool operator()(std::string_view name) const { return names->contains(name); }
  };
  StringSet own_macros_;
  std::optional<MacroAncestorMemo<IsOwnMacro>> own_macro_ancestor_;
};

}  // namespace kvt
