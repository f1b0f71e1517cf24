#include "analysis/class_facts.hpp"

#include <algorithm>
#include <array>

#include "analysis/submission_facts.hpp"
#include "base/text.hpp"
#include "intake/tex/prose.hpp"

namespace kvt {

namespace {

constexpr std::string_view kJournalClass = "kvt";

constexpr std::array<std::string_view, 18> JOURNAL_CLASS_MACROS = {
    "proglang", "pkg",      "code",          "fct",        "And",         "AND",
    "Abstract", "Keywords", "Plainkeywords", "Plaintitle", "Plainauthor", "Shorttitle",
    "Address",  "E",        "VAR",           "COV",        "Prob",        "email"};

constexpr std::array<std::string_view, 15> NATBIB_MACROS = {
    "citep",    "Citep",       "citet",   "Citet",      "citealp",
    "Citealp",  "citealt",     "Citealt", "citeauthor", "Citeauthor",
    "citeyear", "citeyearpar", "citenum", "citetext",   "citepalias"};

// Macros that define the control word written as their first argument or
// right after them.
constexpr std::array<std::string_view, 20> DEFINING_MACROS = {"newcommand",
                                                              "renewcommand",
                                                              "providecommand",
                                                              "DeclareRobustCommand",
                                                              "def",
                                                              "gdef",
                                                              "edef",
                                                              "xdef",
                                                              "let",
                                                              "NewDocumentCommand",
                                                              "RenewDocumentCommand",
                                                              "ProvideDocumentCommand",
                                                              "DeclareDocumentCommand",
                                                              "newrobustcmd",
                                                              "renewrobustcmd",
                                                              "providerobustcmd",
                                                              "DeclareTextFontCommand",
                                                              "DeclareMathOperator",
                                                              "NewCommandCopy",
                                                              "DeclareOldFontCommand"};

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Appends the text of every Chars node reached through children_slots, at any depth and in
// document order, so macro names and braces drop out and a nested group's characters join its
// parent's.
void append_chars_text(SlotView slots, std::string& out) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Node* node = slots[i];
    if (node == nullptr) continue;
    if (node->is_chars()) out += node->text();
    append_chars_text(children_slots(*node), out);
  }
}

// Splits at every comma, trims each item and drops empty ones: " a, ,b " gives {"a", "b"}, and an
// empty text gives an empty list.
std::vector<std::string> comma_list(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trim_unicode_ws(text.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// The control word a definition macro defines: \newcommand{\x}, \newcommand\x,
// \def\x, \let\x, \DeclareRobustCommand{\x} (whose group the parser leaves
// beside the macro).
const Node* defined_control_word(const Site& site) {
  const Node& macro = *site.node();
  // The defined word is the node itself when it is a macro, or the first macro directly inside a
  // group such as {\x}; anything else reads as unknown.
  const auto name_in = [](const Node* node) -> const Node* {
    if (node == nullptr) return nullptr;
    if (node->is_macro()) return node;
    if (node->is_group()) {
      for (const Node& child : node->children)
        if (child.is_macro()) return &child;
    }
    return nullptr;
  };
  // Only the first argument that is not a star counts, so \newcommand*{\x} reads \x; a first
  // argument holding no macro gives nullptr without looking at siblings.
  for (const auto& slot : macro.args) {
    if (!slot || (slot->is_chars() && slot->text() == "*")) continue;
    return name_in(&*slot);
  }
  // With no usable argument, the name is sought in the next two sibling slots, skipping blank
  // characters and a star, so \def \x finds \x.
  for (std::size_t k = 1; k <= 2; ++k) {
    const Node* next = site.siblings[site.index + k];
    if (next == nullptr) break;
    if (next->is_chars() && is_blank_unicode(next->text())) continue;
    if (next->is_chars() && next->text() == "*") continue;
    return name_in(next);
  }
  return nullptr;
}

// Where the definition at `site` ends: with its arguments when the parser
// read them (\newcommand{\x}[1]{...}), else at the first brace group beside
// it that is not the defined name alone (\def\x#1{...}, \DeclareRobustCommand{\x}{...}).
std::size_t definition_end(const Site& site) {
  const Node& macro = *site.node();
  const bool has_args = std::any_of(macro.args.begin(), macro.args.end(),
                                    [](const auto& slot) { return slot.has_value(); });
  // \let and \NewCommandCopy copy a meaning: they have no body.
  if (has_args || macro.name() == "let" || macro.name() == "NewCommandCopy") return macro.end();
  // A group holding just one macro is taken for the defined name only until a name has been seen,
  // so in \DeclareRobustCommand{\x}{\y} the second group is the body.
  bool named = false;  // the defined name has been passed
  // At most six siblings are examined; a body lying further away leaves the definition ending at
  // the macro itself.
  for (std::size_t k = 1; k <= 6; ++k) {
    const Node* next = site.siblings[site.index + k];
    if (next == nullptr) break;
    if (next->is_macro()) named = true;
    if (!next->is_group() || next->bracketed()) continue;
    const bool name_alone = next->children.size() == 1 && next->children.front().is_macro();
    if (!named && name_alone) {
      named = true;
      continue;
    }
    return std::max(macro.end(), next->end());
  }
  return macro.end();
}

// Definitions whose name cannot be read add nothing to the set.
void add_definitions(const DocumentFacts& facts, StringSet& defined) {
  for (const std::string_view definer : DEFINING_MACROS) {
    for (const SiteId id : facts.macros(definer)) {
      if (const Node* word = defined_control_word(facts.site(id))) defined.emplace(word->name());
    }
  }
}

bool loads_natbib(const DocumentFacts& facts) {
  for (const std::string_view loader : {"usepackage", "RequirePackage"}) {
    for (const SiteId id : facts.macros(loader)) {
      const Node& macro = *facts.site(id).node();
      std::vector<std::string> packages;
      std::vector<std::string> options;
      for (const auto& slot : macro.args) {
        if (!slot || !slot->is_group()) continue;
        std::string text;
        append_chars_text(SlotView(slot->children), text);
        (slot->bracketed() ? options : packages) = comma_list(text);
      }
      for (const std::string& package : packages) {
        if (package == "natbib") return true;
        if (package == "biblatex" &&
            std::any_of(options.begin(), options.end(),
                        [](const std::string& o) { return o.starts_with("natbib"); }))
          return true;
      }
    }
  }
  return false;
}

}  // namespace

// Only the first \documentclass counts. The last braced group sets the class and the last
// bracketed group sets the options, so \documentclass[a4paper, ]{article} gives class "article"
// and options {"a4paper"}.
std::optional<ClassRecord> class_and_options(const DocumentFacts& facts) {
  const std::span<const SiteId> ids = facts.macros("documentclass");
  if (ids.empty()) return std::nullopt;
  ClassRecord record;
  record.macro = facts.site(ids.front()).node();
  for (const auto& slot : record.macro->args) {
    if (!slot || !slot->is_group()) continue;
    std::string text;
    append_chars_text(SlotView(slot->children), text);
    if (slot->bracketed()) {
      record.options = comma_list(text);
    } else {
      record.class_name = std::string(trim_unicode_ws(text));
    }
  }
  return record;
}

std::vector<MacroDefinition> macro_definitions(const DocumentFacts& facts) {
  std::vector<MacroDefinition> out;
  for (const std::string_view definer : DEFINING_MACROS) {
    for (const SiteId id : facts.macros(definer)) {
      const Site& site = facts.site(id);
      // A definition whose name is unreadable is still kept, with an empty name, so that its span
      // is recorded; title_and_code_macros skips it.
      const Node* word = defined_control_word(site);
      out.push_back({word != nullptr ? word->name() : std::string_view(), site.node()->pos,
                     definition_end(site)});
    }
  }
  // Each definer's sites come in their own list, so sorting by start merges them into one document
  // order.
  std::sort(out.begin(), out.end(),
            [](const MacroDefinition& a, const MacroDefinition& b) { return a.start < b.start; });
  return out;
}

StringSet title_and_code_macros(const DocumentFacts& facts) {
  static constexpr std::array<std::string_view, 6> kCodeMacros = {"code",      "texttt", "verb",
                                                                  "lstinline", "url",    "path"};
  const auto is_title_or_code = [](std::string_view name) {
    return is_sectioning_macro(name) || in_list(kCodeMacros, name);
  };
  StringSet out;
  for (const SiteId id : facts.macros("let")) {
    const Site& site = facts.site(id);
    const Node* word = defined_control_word(site);
    if (word == nullptr) continue;
    // \let\x=\y or \let\x\y: the meaning is the next control word.
    for (std::size_t k = 1; k <= 4; ++k) {
      // The first macro within four slots after the defined word is taken as its meaning.
      // \let\mysection=\subsubsection skips the "=" characters and marks \mysection; a first macro
      // that is not a title or code macro ends the search.
      const Node* next = site.siblings[site.index + k];
      if (next == nullptr) break;
      if (next == word || !next->is_macro()) continue;
      if (is_title_or_code(next->name())) out.emplace(word->name());
      break;
    }
  }
  const std::vector<MacroDefinition> definitions = macro_definitions(facts);
  if (definitions.empty()) return out;
  // Binary-searches the name's sites, which are in document order, for the first one at or after
  // the definition's start, and reports whether it begins before the definition's end.
  const auto calls_inside = [&](std::string_view name, const MacroDefinition& definition) {
    const std::span<const SiteId> ids = facts.macros(name);
    const auto it = std::lower_bound(
        ids.begin(), ids.end(), definition.start,
        [&](SiteId id, std::size_t pos) { return facts.site(id).node()->pos < pos; });
    return it != ids.end() && facts.site(*it).node()->pos < definition.end;
  };
  for (const MacroDefinition& definition : definitions) {
    if (definition.name.empty()) continue;
    bool found = false;
    for (const std::string_view name : sectioning_macro_names())
      found = found || calls_inside(name, definition);
    for (const std::string_view name : kCodeMacros)
      found = found || calls_inside(name, definition);
    if (found) out.emplace(definition.name);
  }
  return out;
}

bool is_journal_class_macro(std::string_view name) {
  return in_list(JOURNAL_CLASS_MACROS, name);
}

bool is_natbib_macro(std::string_view name) {
  return in_list(NATBIB_MACROS, name);
}

bool ClassFacts::provides(std::string_view name, bool in_rmd) const {
  // The flag is chosen by where the macro would go: R Markdown fragments follow the R Markdown
  // files' class, TeX follows the TeX files' class.
  const bool journal_class = in_rmd ? rmd_journal_class : tex_journal_class;
  if (is_journal_class_macro(name)) return journal_class || defined.contains(name);
  if (is_natbib_macro(name)) return journal_class || natbib || defined.contains(name);
  // Macros on neither list are assumed available.
  return true;
}

ClassFacts build_class_facts(std::span<const TexDocument> tex_files,
                             std::span<const TexDocument> rmd_fragments,
                             std::span<const ParsedRmdFileDoc> rmd_files) {
  ClassFacts out;
  bool names_a_class = false;
  bool names_journal_class = false;
  for (const TexDocument& document : tex_files) {
    if (const auto record = class_and_options(*document.facts)) {
      names_a_class = true;
      if (record->class_name == kJournalClass) names_journal_class = true;
    }
    out.natbib = out.natbib || loads_natbib(*document.facts);
    add_definitions(*document.facts, out.defined);
  }
  // When no file has a \documentclass, the files count as written for the journal class; one file
  // naming it is enough, even if other files name other classes.
  out.tex_journal_class = names_journal_class || !names_a_class;
  // R Markdown fragments contribute their definitions but take no part in the class and natbib
  // checks.
  for (const TexDocument& fragment : rmd_fragments)
    add_definitions(*fragment.facts, out.defined);
  // all_of over no files is true, so a submission without R Markdown files keeps rmd_journal_class
  // true.
  out.rmd_journal_class =
      std::all_of(rmd_files.begin(), rmd_files.end(),
                  [](const ParsedRmdFileDoc& rmd) { return rmd.journal_class; });
  return out;
}

}  // namespace kvt
