// The operator rules' functions and the helpers their tests reach; the engine
// knows the family through operators.hpp alone.
//
// kvt.cls provides \E, \VAR, \COV and \Prob; the house style writes $p$~value,
// X^\top and keeps display equations inside their paragraph. Math context
// comes from the parser's math nodes and environments (DocumentFacts sites).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/terms.hpp"
#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_oper_001(const TexInput& input);
std::vector<Violation> check_oper_002(const TexInput& input);
std::vector<Violation> check_oper_003(const TexInput& input);
std::vector<Violation> check_oper_004(const SubmissionInput& input);

// What a user macro's definition typesets by hand: a probability or an
// expectation operator.
enum class OperatorTarget { Prob, E };

struct ProbAlias {
  std::string name;  // without the backslash
  OperatorTarget target = OperatorTarget::Prob;
  std::size_t document = 0;  // index in SubmissionFacts::documents()
  std::size_t pos = 0;       // position of the defining macro
};

using ProbAliasMap = std::unordered_map<std::string, OperatorTarget, StringHash, std::equal_to<>>;

// The document uses \Prob, or defines a command through \Pr.
bool doc_uses_prob_macro(const DocumentFacts& facts);
// What a definition body typesets: the first Chars holding "Pr(" or
// \mathbb/\mathsf of a single P or E decides.
std::optional<OperatorTarget> resolve_prob_body(const Node& body);
// The aliases one document defines, appended to `aliases` and `map`.
void collect_prob_aliases(const DocumentFacts& facts, std::size_t document,
                          std::vector<ProbAlias>& aliases, ProbAliasMap& map);
// The per-document part of KVT-OPER-004: operators written by hand in math.
std::vector<Violation> check_oper_004_fragment(const std::string& path, const DocumentFacts& facts,
                                               bool uses_prob, const ProbAliasMap& map);

// The gap test between text and a display equation: one blank line counts,
// a run of two or more blank lines (what a removed code chunk leaves) does not.
bool gap_has_blank_line(std::string_view whitespace);

}  // namespace kvt
