#include "base/regex.hpp"
#include "intake/tex/walk.hpp"
#include "rules/structure/checks.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

const LazyRegex TEXT_AND_RE{R"re(\s+and\s+)re"};

// The \author argument: its first Group argument, else a Group written right after it.
const Node* author_group(const Site& site) {
  if (const Node* group = first_group_arg(*site.node())) return group;
  const Node* next = site.next_sibling();
  return next != nullptr && next->is_group() ? next : nullptr;
}

struct AndMacros {
  std::vector<const Node*> lowercase;  // every \and, in walk order
  bool any = false;                    // some \and, \And or \AND
};

AndMacros find_and_macros(const Node& group) {
  AndMacros found;
  walk(group.children, [&](const Node& node, const Ancestors&) {
    if (!node.is_macro()) return;
    if (node.name() == "and") found.lowercase.push_back(&node);
    if (node.name() == "and" || node.name() == "And" || node.name() == "AND") found.any = true;
  });
  return found;
}

}  // namespace

// Flags authors joined by lowercase \and or by the plain word "and": the class
// typesets its own \And (same line) and \AND (new line) separators.
//   \author{Jane Doe and John Smith}    -> "and" becomes \And
//   \author{Jane Doe \and John Smith}   -> \and becomes \And
//   \author{Jane Doe \And John Smith\\Dept. of Land and Sea}  -> accepted
// Text after the first \\ is the affiliation and may say "and" freely.
std::vector<Violation> check_struct_005(const TexInput& input) {
  std::vector<Violation> out;
  // An \author nested in another's argument is covered by the outer one.
  std::size_t covered_end = 0;
  for (const SiteId id : input.facts.macros("author")) {
    const Site& site = input.facts.site(id);
    if (site.node()->pos < covered_end) continue;
    const Node* group = author_group(site);
    if (group == nullptr) continue;
    covered_end = group->end();

    const AndMacros macros = find_and_macros(*group);
    for (const Node* lowercase : macros.lowercase) {
      out.push_back(tex_violation_with_fix(
          input.path, input.line_index(), lowercase->pos, "KVT-STRUCT-005",
          "Separate authors with \\And (inline) or \\AND (line break), not lowercase \\and.",
          Fix{"\\And",
              "Replace lowercase \\and with capitalised \\And \u2014 the KVT-canonical author "
              "separator.",
              lowercase->pos, lowercase->pos + 4}));
    }
    if (macros.any) continue;

    for (const Node& child : group->children) {
      if (child.is_macro("\\")) break;
      if (!child.is_chars()) continue;
      BytePositions positions(child);
      TEXT_AND_RE->for_each(child.text(), [&](Span m) {
        // The word starts after the match's leading white space.
        std::size_t word = m.start;
        const std::string_view text = child.text();
        const std::size_t and_at = text.find("and", m.start);
        if (and_at != std::string_view::npos && and_at < m.end) word = and_at;
        const std::size_t p = positions.at(word);
        out.push_back(tex_violation_with_fix(
            input.path, input.line_index(), p, "KVT-STRUCT-005",
            "Separate authors with \\And (inline) or \\AND (line break), not the literal word "
            "'and'.",
            Fix{"\\And",
                "Replace literal 'and' with \\And \u2014 the KVT-canonical author separator.", p,
                p + 3}));
        return true;
      });
    }
  }
  return out;
}

}  // namespace kvt
