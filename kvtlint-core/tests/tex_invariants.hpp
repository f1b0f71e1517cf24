// Structural checks over a parsed TeX tree, shared by the parser tests:
// tiling of every node list, containment of children and arguments, node
// texts that equal the characters they span, no two adjacent Chars nodes.
#pragma once

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "intake/tex/argspecs.hpp"
#include "intake/tex/node.hpp"

namespace kvt::testing {

// TreeChecker checks a parsed node tree against its own UTF-32 copy of the input, so node
// positions are code-point indexes. It records at most 20 problems. check() clears the problems
// and the depth, so one checker can be reused, and max_depth reports the deepest list nesting seen
// by the last check.
class TreeChecker {
 public:
  // Keeps its own decoded copy, so the check does not go through the parse's views.
  explicit TreeChecker(CharView chars) : chars_(chars.begin(), chars.end()) {}

  // Checks the top-level list; returns the problems found (empty when fine).
  std::vector<std::string> check(const NodeList& nodes) {
    problems_.clear();
    max_depth_ = 0;
    // The top-level list must cover the whole input with nothing left over, so it gets no closers.
    // Depth starts at 1.
    check_list(nodes, 0, chars_.size(), /*closers=*/{}, 1, "top");
    return problems_;
  }
  std::size_t max_depth() const { return max_depth_; }

 private:
  std::u32string_view slice(std::size_t a, std::size_t b) const {
    // Requires a <= b. std::u32string_view::substr throws if a is past the end and clamps a b that
    // is past the end; check_text guards both before calling.
    return std::u32string_view(chars_).substr(a, b - a);
  }

  void fail(const std::string& where, const std::string& what) {
    // The cap keeps a failure message short when one broken spot causes many later mismatches.
    if (problems_.size() < 20) problems_.push_back(where + ": " + what);
  }

  // `nodes` tile [start, x) and [x, end) is empty or one of `closers`.
  void check_list(const NodeList& nodes, std::size_t start, std::size_t end,
                  const std::vector<std::u32string>& closers, std::size_t depth,
                  const std::string& where) {
    if (depth > max_depth_) max_depth_ = depth;
    std::size_t p = start;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const Node& node = nodes[i];
      // Each child must start exactly where the previous one ended, and the first at start. After
      // a mismatch later positions mean nothing, so the rest of the list is skipped.
      if (node.pos != p) {
        std::ostringstream os;
        os << "gap or overlap at child " << i << ": expected pos " << p << ", got " << node.pos;
        fail(where, os.str());
        return;
      }
      // The parser must merge neighbouring character runs, so two Chars nodes in a row, or an
      // empty one, is a problem.
      if (i > 0 && node.is_chars() && nodes[i - 1].is_chars()) fail(where, "adjacent Chars");
      if (node.is_chars() && node.len == 0) fail(where, "empty Chars in a list");
      check_node(node, depth, where);
      p = node.end();
    }
    if (p > end) {
      fail(where, "children run past the parent");
      return;
    }
    // Children may end exactly at the parent's end, or stop short and leave text that must be one
    // of the closers.
    if (p == end) return;
    const std::u32string_view tail = slice(p, end);
    // For example, a group's children stop one code point before its '}', leaving the tail "}".
    for (const std::u32string& closer : closers) {
      if (tail == closer) return;
    }
    std::ostringstream os;
    os << "list ends at " << p << " but parent content ends at " << end;
    fail(where, os.str());
  }

  void check_text(const Node& node, std::size_t a, std::size_t b, const std::string& where) {
    if (b > chars_.size() || a > b) {
      fail(where, "text range out of bounds");
      return;
    }
    // Node texts are stored as UTF-8, so the spanned code points are encoded before the
    // comparison.
    if (node.text() != encode_utf8(slice(a, b))) fail(where, "text differs from its characters");
  }

  void check_node(const Node& node, std::size_t depth, const std::string& parent) {
    // Only the node itself and its depth are named: a full path would make
    // the check quadratic on deep trees.
    (void)parent;
    // Produces labels such as "Group@12 (depth 3)".
    const std::string where = std::string(node_kind_name(node.kind)) + "@" +
                              std::to_string(node.pos) + " (depth " + std::to_string(depth) + ")";
    // Stops before chars_ is indexed at node.pos or beyond the input.
    if (node.end() > chars_.size()) {
      fail(where, "span past the end of input");
      return;
    }
    switch (node.kind) {
      case NodeKind::Chars:
      case NodeKind::Specials:
        check_text(node, node.pos, node.end(), where);
        break;
      case NodeKind::Comment: {
        if (chars_[node.pos] != U'%') fail(where, "comment does not start with %");
        // The comment text excludes the '%'. For "%ab" at pos 0, the text "ab" is compared with
        // positions 1 to 3.
        check_text(node, node.pos + 1, node.pos + 1 + char_count(node.text()), where);
        break;
      }
      case NodeKind::Macro: {
        if (chars_[node.pos] != U'\\') fail(where, "macro does not start with a backslash");
        // The macro text is the name after the backslash, and an empty text skips the comparison.
        // Arguments may start right after the backslash.
        if (!node.text().empty())
          check_text(node, node.pos + 1, node.pos + 1 + char_count(node.text()), where);
        check_slots(node, node.args, node.pos + 1, depth, where);
        break;
      }
      case NodeKind::Group: {
        const bool bracketed = node.bracketed();
        if (chars_[node.pos] != (bracketed ? U'[' : U'{')) fail(where, "group opener");
        // The children run from just after the opener to the node's end, and the only leftover
        // allowed is the matching closer.
        check_list(node.children, node.pos + 1, node.end(), {bracketed ? U"]" : U"}"}, depth + 1,
                   where);
        break;
      }
      case NodeKind::Math: {
        // Two code points are enough to tell "$", "$$", "\[" and "\(" apart. The min call stops
        // the slice at the input's end.
        const std::u32string_view head = slice(node.pos, std::min(node.pos + 2, chars_.size()));
        std::size_t open = 1;
        std::u32string close = U"$";
        if (head == U"$$") {
          // Comma operator: both assignments in one statement.
          open = 2, close = U"$$";
        } else if (head == U"\\[") {
          open = 2, close = U"\\]";
        } else if (head == U"\\(") {
          open = 2, close = U"\\)";
        } else if (head.empty() || head[0] != U'$') {
          fail(where, "math opener");
        }
        // "$$" and "\[" must set display; "$" and "\(" must not.
        if (node.display() != (close == U"$$" || close == U"\\]")) fail(where, "display flag");
        check_list(node.children, node.pos + open, node.end(), {close}, depth + 1, where);
        break;
      }
      case NodeKind::Environment: {
        if (slice(node.pos, std::min(node.pos + 6, chars_.size())) != U"\\begin") {
          fail(where, "environment does not start with \\begin");
        }
        const std::u32string name32 = decode_utf8(node.text());
        // Body start: after `{name}` and the parsed arguments.
        std::size_t body = node.pos + 6;
        // Finds the '{' after \begin, then steps past the name and its '}'. For "\begin{tabular}"
        // at pos 0, the '{' is at 6, so the body starts at 6 + 1 + 7 + 1 = 15.
        while (body < chars_.size() && chars_[body] != U'{')
          ++body;
        body = std::min(chars_.size(), body + 1 + name32.size() + 1);
        if (node.text() == "verbatim") {
          if (!node.children.empty()) fail(where, "verbatim environment with children");
          // A verbatim environment keeps its raw content as a single Chars node in argument slot 0
          // and has no children.
          if (node.args.size() != 1 || !node.args[0] || !node.args[0]->is_chars()) {
            fail(where, "verbatim environment without its raw slot");
            break;
          }
          const Node& raw = *node.args[0];
          check_text(raw, raw.pos, raw.end(), where);
          const std::u32string tag = U"\\end{" + name32 + U"}";
          const std::u32string_view tail = slice(raw.end(), node.end());
          // An empty tail allows a verbatim body that runs to the end of the input without an end
          // tag.
          if (!tail.empty() && tail != tag) fail(where, "verbatim tail is not the end tag");
          break;
        }
        const std::optional<std::string_view> spec = environment_argspec(node.text());
        std::size_t slot = 0;
        // Walks the spec letters alongside the argument slots. Each filled slot can push the body
        // start past its end, and an empty required '{' slot moves the body start to the end of
        // the input.
        for (char letter : spec.value_or("")) {
          if (letter != '*' && letter != '[' && letter != '{') continue;
          if (slot >= node.args.size()) break;
          const std::optional<Node>& arg = node.args[slot++];
          if (arg) {
            body = std::max(body, arg->end());
          } else if (letter == '{') {
            body = chars_.size();
          }
        }
        check_slots(node, node.args, node.pos + 1, depth, where);
        // The children run from the body start to the node's end, and the only leftover allowed is
        // the matching "\end{name}".
        check_list(node.children, body, node.end(), {U"\\end{" + name32 + U"}"}, depth + 1, where);
        break;
      }
    }
  }

  void check_slots(const Node& owner, const SlotList& slots, std::size_t from, std::size_t depth,
                   const std::string& where) {
    // Arguments must come in order, none starting before `from` and none ending past the owner.
    // Empty optional slots are skipped. A violation is reported, and checking still goes on.
    std::size_t p = from;
    for (const std::optional<Node>& slot : slots) {
      if (!slot) continue;
      if (slot->pos < p || slot->end() > owner.end())
        fail(where, "argument outside its owner or out of order");
      check_node(*slot, depth, where);
      p = slot->end();
    }
  }

  // Const: the checker's copy of the input never changes after construction.
  const std::u32string chars_;
  std::vector<std::string> problems_;
  std::size_t max_depth_ = 0;
};

// One problem per line, ready to attach to a test failure.
inline std::string join_problems(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems)
    out += p + "\n";
  return out;
}

}  // namespace kvt::testing
