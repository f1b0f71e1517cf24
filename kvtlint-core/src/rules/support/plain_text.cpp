#include "rules/support/plain_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/name_table.hpp"
#include "base/text.hpp"
#include "intake/tex/walk.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// Longer copies are no title or author list anyone wants in the metadata;
// the bound also caps the work on titles nested inside titles.
constexpr std::size_t kMaxPlainBytes = 4096;

enum class MacroRole : std::uint8_t {
  Escaped,     // \& \% \$ \# \_ \{ \}: kept as written
  Accent,      // \"o, \'{e}: kept as written with its letter
  Letter,      // \ss, \o, \AA: kept as written
  Space,       // control space, \quad, \hspace{x}, \includegraphics{x}: a blank
  Nothing,     // \/ \- \@ \!, font switches, \protect: print nothing
  LineBreak,   // \\, \newline, \linebreak: a blank (in an author list, the end of a name)
  Separator,   // \and, \And, \AND between authors
  Formatting,  // \emph{x}, \pkg{x}, \textbf{x}: print their brace arguments
  Code,        // \code{x}, \proglang{x}, \fct{x}: like Formatting, over masked text
  SkipFirst,   // \textcolor{red}{x}, \href{url}{x}, \texorpdfstring{tex}{pdf}
  Dropped,     // \label{x}, \thanks{x}, \index{x}: print nothing in the text
  Ellipsis,    // \dots, \ldots
};

struct RoleRow {
  MacroRole role;
  std::uint8_t arity;  // brace groups it takes when the parser left them beside it
  std::initializer_list<std::string_view> names;
};

const NameTable<std::pair<MacroRole, std::uint8_t>>& macro_roles() {
  static const auto* const kTable = [] {
    auto* table = new NameTable<std::pair<MacroRole, std::uint8_t>>();
    const std::initializer_list<RoleRow> rows = {
        {MacroRole::Escaped, 0, {"&", "%", "$", "#", "_", "{", "}"}},
        {MacroRole::Accent,
         1,
         {"'", "`", "\"", "^", "~", "=", ".", "u", "v", "H", "t", "c", "d", "b", "r", "k"}},
        {MacroRole::Letter,
         0,
         {"ss", "aa", "AA", "ae", "AE", "oe", "OE", "o", "O", "l", "L", "i", "j", "S", "P"}},
        {MacroRole::Space, 0, {" ", ",", ";", ":", "quad", "qquad", "enspace", "par"}},
        // Space, pictures and boxes of space: a blank, so the words around
        // them stay apart.
        {MacroRole::Space,
         1,
         {"hspace", "vspace", "phantom", "hphantom", "vphantom", "includegraphics"}},
        {MacroRole::Nothing, 0, {"/",          "-",
                                 "@",          "!",
                                 "protect",    "relax",
                                 "noindent",   "ignorespaces",
                                 "null",       "strut",
                                 "nobreak",    "leavevmode",
                                 "unskip",     "bf",
                                 "it",         "em",
                                 "sc",         "sf",
                                 "tt",         "rm",
                                 "sl",         "up",
                                 "md",         "bfseries",
                                 "mdseries",   "itshape",
                                 "slshape",    "scshape",
                                 "upshape",    "rmfamily",
                                 "sffamily",   "ttfamily",
                                 "normalfont", "tiny",
                                 "scriptsize", "footnotesize",
                                 "small",      "normalsize",
                                 "large",      "Large",
                                 "LARGE",      "huge",
                                 "Huge",       "boldmath",
                                 "unboldmath", "footnotemark",
                                 "hfill",      "hfil"}},
        {MacroRole::LineBreak, 0, {"\\", "newline", "linebreak"}},
        {MacroRole::Separator, 0, {"and", "And", "AND"}},
        {MacroRole::Formatting,
         1,
         {"emph", "textbf", "textit", "textsl", "textsc", "textsf", "texttt", "textrm", "textup",
          "textmd", "textnormal", "underline", "mbox", "text"}},
        {MacroRole::Code, 1, {"code", "pkg", "proglang", "fct"}},
        {MacroRole::SkipFirst, 2, {"textcolor", "colorbox", "href", "texorpdfstring"}},
        {MacroRole::Dropped,
         1,
         {"label", "index", "nocite", "thanks", "footnote", "color", "glossary", "glsadd",
          "nomenclature", "markright"}},
        {MacroRole::Ellipsis, 0, {"dots", "ldots", "textellipsis"}},
    };
    for (const RoleRow& row : rows)
      for (const std::string_view name : row.names)
        (*table)[name] = {row.role, row.arity};
    return table;
  }();
  return *kTable;
}

bool is_markup_char(char c) {
  return c == '\\' || c == '{' || c == '}' || c == '$' || c == '&' || c == '#' || c == '^' ||
         c == '_' || c == '%' || c == '~';
}

bool is_plain_symbol(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
  });
}

bool has_filled_slot(const Node& macro) {
  return std::any_of(macro.args.begin(), macro.args.end(), [](const auto& slot) {
    return slot.has_value() && !(slot->is_chars() && slot->text() == "*");
  });
}

class PlainWriter {
 public:
  PlainWriter(CharView chars, PlainTextUse use) : chars_(chars), use_(use) {}

  // False when the nodes print something no plain copy can say.
  bool write(SlotView slots, bool in_code) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Node* node = slots[i];
      if (node == nullptr) continue;
      if (!write_node(*node, slots, i, in_code)) return false;
      if (current_.size() > kMaxPlainBytes) return false;
    }
    return true;
  }

  std::optional<std::string> finish() {
    if (use_ == PlainTextUse::AuthorList) {
      next_author();
      std::string out;
      for (const std::string& name : authors_) {
        if (!out.empty()) out += ", ";
        out += name;
      }
      return out;
    }
    std::string out = identifier(current_, kUnlimited);
    if (use_ == PlainTextUse::SectionTitle && out.find(']') != std::string::npos)
      return std::nullopt;  // it would end the optional argument
    return out;
  }

 private:
  bool metadata() const { return use_ != PlainTextUse::SectionTitle; }

  void next_author() {
    // Commas written around a separator ("Jane Doe, \And John") are the
    // list's own, which the copy writes itself.
    std::string_view name = trim_unicode_ws(current_);
    while (!name.empty() && (name.back() == ',' || is_unicode_whitespace(name.back())))
      name.remove_suffix(1);
    while (!name.empty() && (name.front() == ',' || is_unicode_whitespace(name.front())))
      name.remove_prefix(1);
    if (!name.empty()) authors_.push_back(identifier(name, kUnlimited));
    current_.clear();
    in_affiliation_ = false;
  }

  bool write_node(const Node& node, SlotView slots, std::size_t& i, bool in_code) {
    const bool eat_space = eat_space_;
    eat_space_ = false;
    // After a line break in an author list comes the affiliation, up to the
    // next separator: nothing of it is copied, whatever it holds.
    if (in_affiliation_) {
      if (node.is_macro()) {
        const auto* role = macro_roles().find(node.name());
        if (role != nullptr && role->first == MacroRole::Separator) next_author();
        return true;
      }
      return write(children_slots(node), in_code);
    }
    switch (node.kind) {
      case NodeKind::Chars: {
        const std::string_view text = node.text();
        // Code arguments are read with '$' and '%' masked as '?'; any other
        // special character means the text is not written as TeX reads prose.
        if (in_code && text.find('?') != std::string_view::npos) return false;
        if (std::any_of(text.begin(), text.end(), is_markup_char)) return false;
        current_ += eat_space ? trim_start_unicode_ws(text) : text;
        return true;
      }
      case NodeKind::Comment:
        return true;
      case NodeKind::Specials:
        if (node.text() == "~") {
          current_ += ' ';
          return true;
        }
        if (node.text() == "&" || metadata()) return false;
        current_ += node.text();
        return true;
      case NodeKind::Group:
        return write(SlotView(node.children), in_code);
      case NodeKind::Math: {
        // A plain symbol ($J$-class) reads as its letters; other math has no plain copy.
        if (node.children.empty()) return true;
        if (node.children.size() != 1 || !node.children.front().is_chars() ||
            !is_plain_symbol(node.children.front().text()))
          return false;
        current_ += node.children.front().text();
        return true;
      }
      case NodeKind::Environment:
        return false;
      case NodeKind::Macro: {
        const std::size_t at = i;
        if (!write_macro(node, slots, i, in_code)) return false;
        // TeX skips the blanks after a control word written without arguments
        // (Stra\ss e); the copy, which ends it with {}, must not keep them.
        const std::string_view name = node.name();
        eat_space_ =
            i == at && !name.empty() &&
            std::all_of(name.begin(), name.end(),
                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }) &&
            node.len == name.size() + 1;
        return true;
      }
    }
    return false;
  }

  bool write_macro(const Node& macro, SlotView slots, std::size_t& i, bool in_code) {
    const auto* found = macro_roles().find(macro.name());
    if (found == nullptr) return false;
    const auto [role, arity] = *found;
    switch (role) {
      case MacroRole::Escaped:
        current_ += '\\';
        current_ += macro.name();
        return true;
      case MacroRole::Accent:
        // Its letter must be its own argument: "\t{oo}" copied without the
        // group would put the accent on the wrong letters.
        if (!has_filled_slot(macro)) return false;
        current_ += utf8_slice(chars_, macro.pos, macro.end());
        return true;
      case MacroRole::Letter:
        current_ += '\\';
        current_ += macro.name();
        current_ += "{}";
        return true;
      case MacroRole::Space:
        current_ += ' ';
        if (!has_filled_slot(macro)) skip_groups(slots, i, arity);
        return true;
      case MacroRole::Nothing:
        return true;
      case MacroRole::Ellipsis:
        current_ += "...";
        return true;
      case MacroRole::LineBreak:
        if (use_ == PlainTextUse::AuthorList) {
          in_affiliation_ = true;
        } else {
          current_ += ' ';
        }
        return true;
      case MacroRole::Separator:
        if (use_ == PlainTextUse::AuthorList) {
          next_author();
        } else {
          current_ += ", ";
        }
        return true;
      case MacroRole::Formatting:
      case MacroRole::Code: {
        const bool code = in_code || role == MacroRole::Code;
        if (has_filled_slot(macro)) return write_arguments(macro, 0, code);
        // The argument the parser left beside the macro is read the same way.
        const Node* next = slots[i + 1];
        if (next == nullptr || !next->is_group() || next->bracketed()) return true;
        ++i;
        return write(SlotView(next->children), code);
      }
      case MacroRole::SkipFirst:
        if (has_filled_slot(macro)) return write_arguments(macro, 1, in_code);
        // Arguments the parser left beside the macro: skip the first group.
        skip_groups(slots, i, 1);
        return true;
      case MacroRole::Dropped:
        if (!has_filled_slot(macro)) skip_groups(slots, i, arity);
        return true;
    }
    return false;
  }

  // The macro's brace arguments after the first `skip` of them.
  bool write_arguments(const Node& macro, std::size_t skip, bool in_code) {
    for (const auto& slot : macro.args) {
      if (!slot || !slot->is_group() || slot->bracketed()) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      if (!write(SlotView(slot->children), in_code)) return false;
    }
    return true;
  }

  // Moves `i` past the next `count` brace groups beside the macro at `i`
  // (and the bracketed ones before them).
  static void skip_groups(SlotView slots, std::size_t& i, std::size_t count) {
    while (count > 0) {
      const Node* next = slots[i + 1];
      if (next == nullptr || !next->is_group()) return;
      ++i;
      if (!next->bracketed()) --count;
    }
  }

  CharView chars_;
  PlainTextUse use_;
  std::string current_;
  std::vector<std::string> authors_;
  bool in_affiliation_ = false;
  bool eat_space_ = false;  // the last node was a control word without arguments
};

}  // namespace

std::optional<std::string> printed_plain_text(const NodeList& nodes, CharView chars,
                                              PlainTextUse use) {
  PlainWriter writer(chars, use);
  if (!writer.write(SlotView(nodes), false)) return std::nullopt;
  return writer.finish();
}

}  // namespace kvt
