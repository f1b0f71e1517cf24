/*
 * Decides whether a term hit at document characters [start, end) counts as a mention. Some checks
 * read the raw character array; others read the site's frame chain in DocumentFacts. Each check
 * caches its last answer: the last blank-free run, and the last site for links and for bibitem
 * keys. So callers moving through sites and positions in order rarely rescan. The own-macro name
 * set and its ancestor memo are built only on the first call that reaches that check.
 */
#include "rules/support/term_mentions.hpp"

#include <string_view>

#include "analysis/class_facts.hpp"
#include "base/text.hpp"

namespace kvt {

namespace {

// Ties count as blanks, so "R~project" splits into two runs for the address test.
bool is_blank(char32_t c) {
  return c == U'~' || is_unicode_whitespace(c);
}

// chars[at..] starts with the ASCII text `word`.
bool starts_with_at(CharView chars, std::size_t at, std::string_view word) {
  if (at + word.size() > chars.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (chars[at + k] != static_cast<char32_t>(word[k])) return false;
  return true;
}

}  // namespace

bool TermMentions::is_mention(SiteId site, std::size_t start, std::size_t end) {
  // The cheap character tests come first. Short-circuiting means the later checks, and their
  // caches, only see hits that passed the earlier ones.
  return whole_word(start, end) && !in_address(start, end) && !in_link_target(site) &&
         !in_citation_key(site) && !in_own_title_or_code(site, start);
}

bool TermMentions::in_own_title_or_code(SiteId site, std::size_t start) {
  if (!own_macro_ancestor_) {
    own_macros_ = title_and_code_macros(facts_);
    own_macro_ancestor_.emplace(facts_, IsOwnMacro{&own_macros_});
  }
  // With no own macros, no site can lie inside one, so both the memo and the bracket scan are
  // skipped.
  if (own_macros_.empty()) return false;
  if (own_macro_ancestor_->holds(site)) return true;
  // The parser knows no optional argument of the paper's own macros: their
  // "[short title]" is the text right after them, up to its ']'.
  const Site& at = facts_.site(site);
  const Node* before = at.index > 0 ? at.siblings[at.index - 1] : nullptr;
  const Node& node = *at.node();
  // The hit's Chars node must come right after an own macro among its siblings and must itself
  // begin with '['.
  if (before == nullptr || !before->is_macro() || !own_macros_.contains(before->name()) ||
      !node.text().starts_with('['))
    return false;
  const CharView chars = facts_.tex().chars;
  // A ']' between the node's '[' and the hit closes the short title. In "\mysection[R tools] with
  // R", the first R is excluded and the second is not.
  for (std::size_t i = node.pos + 1; i < start && i < chars.size(); ++i)
    if (chars[i] == U']') return false;
  return true;
}

bool TermMentions::whole_word(std::size_t start, std::size_t end) const {
  const CharView chars = facts_.tex().chars;
  // Only letters and digits block a word here, unlike the word-character test of term_matcher. The
  // start <= size test keeps start - 1 inside the array.
  if (start > 0 && start <= chars.size() && is_unicode_alnum(chars[start - 1])) return false;
  if (end < chars.size() && is_unicode_alnum(chars[end])) return false;
  return true;
}

bool TermMentions::in_address(std::size_t start, std::size_t end) {
  const CharView chars = facts_.tex().chars;
  end = std::min(end, chars.size());
  // A hit inside the cached run reuses its verdict. The run_end_ > run_start_ test stops the empty
  // initial run from matching a hit at position 0.
  if (start >= run_start_ && end <= run_end_ && run_end_ > run_start_) return run_is_address_;
  std::size_t left = start;
  while (left > 0 && !is_blank(chars[left - 1]))
    --left;
  std::size_t right = end;
  while (right < chars.size() && !is_blank(chars[right]))
    ++right;
  run_start_ = left;
  run_end_ = right;
  run_is_address_ = false;
  for (std::size_t i = left; i < right && !run_is_address_; ++i) {
    run_is_address_ = chars[i] == U'@' || (chars[i] == U':' && starts_with_at(chars, i, "://")) ||
                      (chars[i] == U'w' && starts_with_at(chars, i, "www."));
  }
  return run_is_address_;
}

bool TermMentions::in_citation_key(SiteId site) {
  if (key_site_ == site) return citation_key_;
  key_site_ = site;
  citation_key_ = false;
  const std::uint32_t frame = facts_.site(site).frame;
  // Only a site whose frame is a braced group can be a key. The search for \bibitem then goes
  // backward through the characters, not the tree.
  if (frame == kNoSite) return false;
  const Node& group = facts_.frame_node(frame);
  if (!group.is_group() || group.bracketed()) return false;
  // Back from the group over blanks and one [label] to the macro's name.
  const CharView chars = facts_.tex().chars;
  std::size_t k = std::min<std::size_t>(group.pos, chars.size());
  const auto skip_blanks = [&] {
    while (k > 0 && is_unicode_whitespace(chars[k - 1]))
      --k;
  };
  skip_blanks();
  if (k > 0 && chars[k - 1] == U']') {
    // The search for the label's '[' goes back at most 256 characters. A longer label, or no '['
    // at all, means the group is not treated as a key.
    const std::size_t floor = k > 256 ? k - 256 : 0;
    while (k > floor && chars[k - 1] != U'[')
      --k;
    if (k == floor) return false;
    --k;
    skip_blanks();
  }
  constexpr std::string_view kBibitem = "\\bibitem";
  // The name must end exactly at k, after the skipped blanks and the optional label.
  if (k < kBibitem.size()) return false;
  for (std::size_t i = 0; i < kBibitem.size(); ++i)
    if (chars[k - kBibitem.size() + i] != static_cast<char32_t>(kBibitem[i])) return false;
  citation_key_ = true;
  return true;
}

bool TermMentions::in_link_target(SiteId site) {
  if (link_site_ == site) return link_target_;
  link_site_ = site;
  link_target_ = false;
  const CharView chars = facts_.tex().chars;
  std::uint32_t inner = facts_.site(site).frame;
  // Walks up the frame chain, pairing each frame with its parent, to find a braced group whose
  // parent is \href.
  while (inner != kNoSite) {
    const std::uint32_t outer = facts_.frame_parent(inner);
    if (outer == kNoSite) break;
    const Node& group = facts_.frame_node(inner);
    const Node& macro = facts_.frame_node(outer);
    if (group.is_group() && !group.bracketed() && macro.is_macro("href")) {
      // The first brace group after \href: only blanks between them.
      bool first = group.pos >= macro.pos + 5;
      for (std::size_t k = macro.pos + 5; first && k < group.pos && k < chars.size(); ++k)
        first = is_unicode_whitespace(chars[k]);
      if (first) {
        link_target_ = true;
        break;
      }
    }
    inner = outer;
  }
  return link_target_;
}

}  // namespace kvt
