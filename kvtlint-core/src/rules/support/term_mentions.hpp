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
// - it is not inside the first argument of \href (the link target).
#pragma once

#include <cstddef>
#include <optional>

#include "analysis/document_facts.hpp"

namespace kvt {

class TermMentions {
 public:
  explicit TermMentions(const DocumentFacts& facts) : facts_(facts) {}

  // chars[start, end) of the document, found in the Chars node of `site`, is
  // a mention of a term. Cheapest when asked in ascending positions.
  bool is_mention(SiteId site, std::size_t start, std::size_t end);

 private:
  bool whole_word(std::size_t start, std::size_t end) const;
  bool in_address(std::size_t start, std::size_t end);
  bool in_link_target(SiteId site);

  const DocumentFacts& facts_;
  // The last blank-free run looked at, [run_start_, run_end_), and its verdict.
  std::size_t run_start_ = 0;
  std::size_t run_end_ = 0;
  bool run_is_address_ = false;
  // The last site asked about and whether it lies in a link target.
  std::optional<SiteId> link_site_;
  bool link_target_ = false;
};

}  // namespace kvt
