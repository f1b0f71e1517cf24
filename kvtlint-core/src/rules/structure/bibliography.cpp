#include <optional>

#include "rules/structure/checks.hpp"
#include "rules/structure/skeleton.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

// Flags a hand-written reference list: references must come from the BibTeX
// database so the journal's style formats them.
//   \begin{thebibliography}{9} \bibitem{a} ... \end{thebibliography}  -> flagged
//   \bibliography{refs}                                               -> accepted
std::vector<Violation> check_struct_004(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : input.facts.environments("thebibliography")) {
    out.push_back(tex_violation(input.path, input.line_index(), input.facts.site(id).node()->pos,
                                "KVT-STRUCT-004",
                                "Replace \\begin{thebibliography}...\\end{thebibliography} with "
                                "\\bibliography{<bib-file>}."));
  }
  return out;
}

// Flags an appendix environment that follows \bibliography{} on the same page:
// the appendix starts on a fresh page after the references. The fix inserts
// \newpage before it.
//   \bibliography{refs} \begin{appendix}             -> flagged
//   \bibliography{refs} \clearpage \begin{appendix}  -> accepted
std::vector<Violation> check_struct_006(const TexInput& input) {
  std::vector<Violation> out;
  const std::optional<std::size_t> bibliography = find_bibliography_macro_pos(input.facts);
  if (!bibliography) return out;
  const Node* appendix = find_first_appendix_env(input.facts);
  if (appendix == nullptr || appendix->pos <= *bibliography) return out;
  if (has_pagebreak_between(input.facts, *bibliography, appendix->pos)) return out;
  out.push_back(tex_violation_with_fix(
      input.path, input.line_index(), appendix->pos, "KVT-STRUCT-006",
      "Insert \\newpage (or \\clearpage) between \\bibliography{} and \\begin{appendix}.",
      Fix{"\\newpage\n", "insert \\newpage before \\appendix", appendix->pos, appendix->pos}));
  return out;
}

}  // namespace kvt
