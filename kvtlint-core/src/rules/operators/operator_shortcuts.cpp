/*
 * Finds expectation, variance, covariance and probability operators typeset by hand in math where
 * kvt.cls offers \E, \VAR, \COV and \Prob. check_oper_004 first builds two pieces of state from
 * all documents together: whether any document uses \Prob (or defines a command through \Pr), and
 * a map of user macros whose definition bodies typeset P or E. It reports each such alias at its
 * definition. It then walks every document's math sites through check_oper_004_fragment, which
 * skips sites inside macro definitions and sends macro sites to check_math_macro and text sites to
 * check_math_text. Both pieces of state are complete before any document is walked, so an alias
 * defined in one file counts in every other.
 */
#include <algorithm>
#include <array>

#include "analysis/class_facts.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "rules/operators/checks.hpp"
#include "rules/support/ascii_tokens.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// Group 1 is the operator word and the match includes the opening bracket: "Var[X]" matches "Var["
// with group "Var".
const LazyRegex LITERAL_VARCOV_RE{R"re((var|cov|Var|Cov)(?:[(\[]))re"};
// The match is "P(" or "P[", so m.end - 1 is the bracket's byte, the `open` that
// closed_with_relation takes.
const LazyRegex LITERAL_PROB_RE{R"re(P(?:[(\[]))re"};
// A backslash alternative counts only when no letter follows the match (checked in ProbArguments),
// so \left, whose start matches \le, is not taken as a relation.
const LazyRegex PROB_ARG_RELATION_RE{
    R"re([=<>|]|\\(?:le|leq|ge|geq|in|mid|vert|neq|ne|leqslant|geqslant))re"};

// The definitions collect_prob_aliases reads; doc_uses_prob_macro keeps its own list, which leaves
// out \def.
constexpr std::array<std::string_view, 4> DEFINITION_MACROS = {"def", "newcommand", "renewcommand",
                                                               "providecommand"};
// check_math_macro reports one of these only when its argument text is exactly a word of
// OPERATOR_WORDS: \mathbb{E} and \text{Var} are reported, \mathbb{R} is not.
constexpr std::array<std::string_view, 6> OPERATOR_FONT_MACROS = {
    "text", "mathbb", "mathsf", "mathrm", "mathbf", "operatorname"};
constexpr std::array<std::string_view, 9> OPERATOR_WORDS = {"Prob", "Var", "VAR", "var", "Cov",
                                                            "COV",  "cov", "E",   "P"};
// An alias carrying one of these names is the class shortcut itself, so check_math_macro does not
// report its uses in math.
constexpr std::array<std::string_view, 4> CLASS_SHORTCUTS = {"Prob", "VAR", "COV", "E"};

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string_view shortcut(OperatorTarget target) {
  return target == OperatorTarget::Prob ? "\\Prob" : "\\E";
}

// ASCII only: the bytes of a multibyte UTF-8 character never count as letters, so a P right after
// such a character still matches as an operator.
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Some node in `slots`, at any depth (as walk descends), satisfies `pred`.
template <typename Pred>
const Node* find_in(SlotView slots, Pred&& pred) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    // Preorder: a node is tested before its children, so the outermost match is the one returned;
    // empty slots are passed over.
    if (pred(*node)) return node;
    if (const Node* found = find_in(children_slots(*node), pred)) return found;
  }
  return nullptr;
}

// The sites of the definition macros of one document, in document order.
std::vector<SiteId> definition_sites(const DocumentFacts& facts) {
  std::vector<SiteId> ids;
  for (const std::string_view name : DEFINITION_MACROS) {
    const std::span<const SiteId> found = facts.macros(name);
    ids.insert(ids.end(), found.begin(), found.end());
  }
  // Each name's sites come as a separate list, and concatenating them leaves them grouped by name;
  // the sort is what interleaves them into one ascending sequence.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Bracket pairs of one kind in a text: for each opening bracket (in order) the
// byte of the closing bracket that balances it, or npos.
struct BracketPairs {
  // Entries are appended in scanning order, so they are sorted by open byte, which the lower_bound
  // in close_of relies on.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (open, close), by open

  // The stack holds indices into `pairs` of openers not yet closed; a closer with an empty stack
  // is ignored. For "(a(b)", pairs is (0,npos),(2,4).
  BracketPairs(std::string_view text, char open, char close) {
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == open) {
        stack.push_back(pairs.size());
        pairs.emplace_back(i, std::string_view::npos);
      } else if (text[i] == close && !stack.empty()) {
        pairs[stack.back()].second = i;
        stack.pop_back();
      }
    }
  }
  std::size_t close_of(std::size_t open) const {
    const auto it =
        std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(open, std::size_t{0}));
    // Gives npos both when `open` is not an opening bracket of this kind and when that bracket is
    // never balanced.
    return it != pairs.end() && it->first == open ? it->second : std::string_view::npos;
  }
};

// What one Chars node's P( / P[ arguments need: its bracket pairs and where
// relations start. Built on the first P( of a node that needs it.
struct ProbArguments {
  BracketPairs round;
  BracketPairs square;
  std::vector<std::size_t> relations;  // byte starts, ascending

  // Brackets of each kind are paired separately, and every relation start in the node is collected
  // once, whichever P( later asks.
  explicit ProbArguments(std::string_view text) : round(text, '(', ')'), square(text, '[', ']') {
    PROB_ARG_RELATION_RE->for_each(text, [&](Span m) {
      // For "\left(" the regex matches "\le" and 'f' follows, so that match is dropped.
      const bool command_prefix =
          text[m.start] == '\\' && m.end < text.size() && is_ascii_letter(text[m.end]);
      if (!command_prefix) relations.push_back(m.start);
      return true;
    });
  }

  // The argument opened at `open` is closed in this node and holds a relation.
  bool closed_with_relation(std::string_view text, std::size_t open) const {
    const std::size_t close = text[open] == '(' ? round.close_of(open) : square.close_of(open);
    // An argument left open in this node is treated as holding a relation, so its P( is reported.
    if (close == std::string_view::npos) return true;  // unclosed here: reported
    // The first relation after the bracket must lie before the closer: in "P(X = 1)" open is 1,
    // '=' is at 4 and close at 7, so it holds; "P(A)" holds no relation.
    const auto it = std::lower_bound(relations.begin(), relations.end(), open + 1);
    return it != relations.end() && *it < close;
  }
};

void check_math_macro(const std::string& path, const DocumentFacts& facts, const Site& site,
                      bool uses_prob, const ProbAliasMap& map, std::vector<Violation>& out) {
  const Node& macro = *site.node();
  const std::string_view name = macro.name();
  // Checked first, so an alias such as \PP is reported as an alias even when its name would also
  // pass the later tests.
  if (const auto alias = map.find(name); alias != map.end()) {
    if (in_list(CLASS_SHORTCUTS, name)) return;
    out.push_back(tex_violation(path, facts.line_index(), macro.pos, "KVT-OPER-004",
                                "'\\" + std::string(name) +
                                    "' aliases a probability/expectation operator; use kvt.cls " +
                                    std::string(shortcut(alias->second)) + "."));
    return;
  }
  if (name == "Pr") {
    // \Pr is reported only when the submission uses \Prob; without it, \Pr in math passes.
    if (uses_prob) {
      out.push_back(tex_violation(path, facts.line_index(), macro.pos, "KVT-OPER-004",
                                  "Use \\Prob from kvt.cls instead of \\Pr."));
    }
    return;
  }
  if (!in_list(OPERATOR_FONT_MACROS, name)) return;
  // The argument text is compared whole, so \mathbb{E} gives "E" and is reported, while
  // \mathbb{EX} is not.
  const std::string arg = macro_args_text(macro, site.siblings, site.index);
  if (!in_list(OPERATOR_WORDS, arg)) return;
  out.push_back(
      tex_violation(path, facts.line_index(), macro.pos, "KVT-OPER-004",
                    "Use the kvt.cls shortcut (\\E / \\VAR / \\COV / \\Prob) instead of \\" +
                        std::string(name) + "{" + arg + "}."));
}

// Whether some '(' or '[' in `text` follows an 'r', a 'v' or a 'P', as every
// match of LITERAL_VARCOV_RE (var, cov) and LITERAL_PROB_RE ends. Most
// brackets in math follow a function name or an operator.
bool may_hold_operator(std::string_view text) {
  // Only the byte before the bracket decides; the second character is ignored.
  const auto after_operator = [](char before, char) {
    return before == 'r' || before == 'v' || before == 'P';
  };
  return char_between(text, '(', after_operator) || char_between(text, '[', after_operator);
}

void check_math_text(const std::string& path, const DocumentFacts& facts, const Node& node,
                     bool uses_prob, std::vector<Violation>& out) {
  const std::string_view text = node.text();
  // If no bracket follows an r, a v or a P, neither regex can match, so the node is left before
  // either of them runs.
  if (!may_hold_operator(text)) return;
  BytePositions positions(node);
  for (const Captures& m : LITERAL_VARCOV_RE->captures_all(text)) {
    const Span whole = m.whole();
    // A preceding letter or backslash means the word belongs to something longer: "logvar(x)" and
    // "\var(" are skipped.
    if (whole.start > 0 &&
        (is_ascii_letter(text[whole.start - 1]) || text[whole.start - 1] == '\\'))
      continue;
    const std::string_view word = m.str(1);
    // The first letter picks the shortcut: var and Var give \VAR, cov and Cov give \COV.
    const std::string_view cut = (word[0] == 'V' || word[0] == 'v') ? "\\VAR" : "\\COV";
    out.push_back(tex_violation(path, facts.line_index(), positions.at(whole.start), "KVT-OPER-004",
                                "Use the kvt.cls shortcut " + std::string(cut) +
                                    " instead of a bare '" + std::string(word) + "(' operator."));
  }
  // Built at most once per node, and only for a P( that passes the preceding-character test while
  // \Prob is in use.
  std::optional<ProbArguments> arguments;
  LITERAL_PROB_RE->for_each(text, [&](Span m) {
    if (m.start > 0) {
      const char before = text[m.start - 1];
      // A letter, a backslash or '_' before P means a longer name, a command or a subscript, as in
      // X_P(t), so nothing is reported.
      if (is_ascii_letter(before) || before == '\\' || before == '_') return true;
    }
    // With \Prob in use, a P( is reported only when its argument holds a relation, as in P(X = 1),
    // and P(A) passes; without \Prob every P( that passes the preceding-character test is
    // reported.
    if (uses_prob) {
      if (!arguments) arguments.emplace(text);
      if (!arguments->closed_with_relation(text, m.end - 1)) return true;
    }
    out.push_back(tex_violation(
        path, facts.line_index(), positions.at(m.start), "KVT-OPER-004",
        "Use the kvt.cls shortcut \\Prob instead of a bare 'P(' probability operator."));
    return true;
  });
}

}  // namespace

bool doc_uses_prob_macro(const DocumentFacts& facts) {
  if (!facts.macros("Prob").empty()) return true;
  for (const std::string_view name : {"newcommand", "renewcommand", "providecommand"}) {
    for (const SiteId id : facts.macros(name)) {
      const Node& definition = *facts.site(id).node();
      // \Pr anywhere in the arguments, name or body, counts, so \newcommand{\Prob}{\Pr} makes the
      // document count as using \Prob.
      if (find_in(SlotView(definition.args), [](const Node& n) { return n.is_macro("Pr"); }))
        return true;
    }
  }
  return false;
}

std::optional<OperatorTarget> resolve_prob_body(const Node& body) {
  std::optional<OperatorTarget> target;
  // find_in is used for its side effect: the predicate turns true once a target is set, so the
  // first decisive node wins, while a \mathbb{Q} leaves the target unset and the search goes on.
  find_in(SlotView(body.children), [&](const Node& node) {
    if (node.is_chars()) {
      if (node.text().find("Pr(") != std::string::npos) target = OperatorTarget::Prob;
    } else if (node.is_macro("mathbb") || node.is_macro("mathsf")) {
      if (const Node* group = first_group_arg(node)) {
        const std::string letter = group_text(*group);
        if (letter == "P") target = OperatorTarget::Prob;
        if (letter == "E") target = OperatorTarget::E;
      }
    }
    return target.has_value();
  });
  return target;
}

void collect_prob_aliases(const DocumentFacts& facts, std::size_t document,
                          std::vector<ProbAlias>& aliases, ProbAliasMap& map) {
  for (const SiteId id : definition_sites(facts)) {
    const Site& site = facts.site(id);
    const Node& macro = *site.node();
    std::vector<const Node*> groups;
    for (const auto& slot : macro.args)
      if (slot && slot->is_group()) groups.push_back(&*slot);
    std::string name;
    const Node* body = nullptr;
    // With fewer than two group arguments, the name and body are read from the next three
    // siblings: the first macro before the body is the name and the first group is the body, as in
    // \def\PP{\mathbb{P}}.
    if (groups.size() < 2) {
      for (std::size_t k = 1; k <= 3; ++k) {
        const Node* next = site.siblings[site.index + k];
        if (next == nullptr) continue;
        if (next->is_macro() && name.empty()) name = next->name();
        if (next->is_group()) {
          body = next;
          break;
        }
      }
    } else {
      // With two or more groups, the name is the first macro in the first group and the body the
      // last group: \newcommand{\PP}[1]{\mathbb{P}(#1)} gives \PP and {\mathbb{P}(#1)}.
      for (const Node& child : groups.front()->children) {
        if (child.is_macro()) {
          name = child.name();
          break;
        }
      }
      body = groups.back();
    }
    if (body == nullptr) continue;
    const std::optional<OperatorTarget> target = resolve_prob_body(*body);
    if (!target || name.empty() || name == "Pr") continue;
    // A name defined twice overwrites its map entry but is appended to `aliases` each time, so
    // each definition gets its own finding.
    map[name] = *target;
    aliases.push_back(ProbAlias{name, *target, document, macro.pos});
  }
}

std::vector<Violation> check_oper_004_fragment(const std::string& path, const DocumentFacts& facts,
                                               bool uses_prob, const ProbAliasMap& map) {
  std::vector<Violation> out;
  // What a shortcut's own definition holds is what the shortcut stands for
  // (\newcommand{\VAR}{\mathsf{VAR}}), never a finding.
  const std::vector<MacroDefinition> definitions = macro_definitions(facts);
  std::size_t next_definition = 0;
  std::size_t definition_end = 0;  // end of the definitions begun so far
  // This sweep expects the definitions ordered by start and the sites visited by ascending
  // position: definition_end is the furthest end of every definition begun at or before pos. With
  // definitions [10,40) and [20,30), pos 25 is skipped and pos 45 is checked.
  for (const Site& site : facts.sites()) {
    if (!site.in_math) continue;
    const std::size_t pos = site.node()->pos;
    while (next_definition < definitions.size() && definitions[next_definition].start <= pos)
      definition_end = std::max(definition_end, definitions[next_definition++].end);
    if (pos < definition_end) continue;
    if (site.node()->is_macro()) {
      check_math_macro(path, facts, site, uses_prob, map, out);
    } else if (site.node()->is_chars()) {
      check_math_text(path, facts, *site.node(), uses_prob, out);
    }
  }
  return out;
}

// KVT-OPER-004: expectation, variance, covariance or probability typeset by
// hand instead of with kvt.cls's \E, \VAR, \COV and \Prob, so the journal's
// notation stays uniform across papers:
//   $\mathbb{E}[X]$, $var(X)$, $P(X = 1)$, \newcommand{\PP}{\mathbb{P}}
//   ->  $\E[X]$, $\VAR(X)$, $\Prob(X = 1)$
// Runs over all documents at once: a \Prob anywhere, or an alias defined in
// one file and used in another, changes what the others report.
std::vector<Violation> check_oper_004(const SubmissionInput& input) {
  const std::span<const TexDocument> documents = input.submission.documents();
  // One document using \Prob is enough to change how bare P( and \Pr are judged in every document.
  const bool uses_prob = std::any_of(documents.begin(), documents.end(), [](const TexDocument& d) {
    return doc_uses_prob_macro(*d.facts);
  });
  std::vector<ProbAlias> aliases;
  ProbAliasMap map;
  for (std::size_t i = 0; i < documents.size(); ++i)
    collect_prob_aliases(*documents[i].facts, i, aliases, map);

  std::vector<Violation> out;
  for (const ProbAlias& alias : aliases) {
    const TexDocument& doc = documents[alias.document];
    // Alias findings are reported at the definition, with the column shifted up by one before the
    // violation is built.
    const auto [line, column] = doc.tex().line_index().lineno_colno(alias.pos);
    out.push_back(make_violation(
        doc.path(), line, column + 1, "KVT-OPER-004",
        "'\\" + alias.name +
            "' redefines a probability/expectation operator as a raw glyph; use kvt.cls " +
            std::string(shortcut(alias.target)) + ".",
        std::nullopt));
  }
  // Per-document math findings follow all alias findings, grouped by document in the order
  // documents() gives.
  for (const TexDocument& doc : documents) {
    std::vector<Violation> found = check_oper_004_fragment(doc.path(), *doc.facts, uses_prob, map);
    out.insert(out.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
  }
  return out;
}

}  // namespace kvt
