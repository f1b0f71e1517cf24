#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "intake/tex/extract.hpp"
#include "rules/house_style/checks.hpp"
#include "rules/preamble/preamble_reading.hpp"
#include "rules/support/rule_helpers.hpp"

namespace kvt {

namespace {

constexpr std::array<std::string_view, 5> CLASS_LOADED_PACKAGES = {"graphicx", "xcolor", "ae",
                                                                   "fancyvrb", "hyperref"};

bool is_class_loaded(std::string_view package) {
  return std::find(CLASS_LOADED_PACKAGES.begin(), CLASS_LOADED_PACKAGES.end(), package) !=
         CLASS_LOADED_PACKAGES.end();
}

// The package name: the first brace argument, else the group written after
// the macro.
std::optional<std::string> package_argument(const MacroSite& found) {
  for (const auto& slot : found.macro->args)
    if (slot && slot->is_group() && !slot->bracketed()) return group_text(*slot);
  const Node* next = found.site->next_sibling();
  if (next != nullptr && next->is_group()) return group_text(*next);
  return std::nullopt;
}

std::string package_options(const Node& macro) {
  for (const auto& slot : macro.args)
    if (slot && slot->bracketed()) return group_text(*slot);
  return std::string();
}

// The span of the line holding chars[start, end), its '\n' included, when
// nothing but white space shares the line with it. Both scans stop at the
// first other character, so many macros on one long line cost each blank
// between them at most twice.
std::optional<std::pair<std::size_t, std::size_t>> lone_line_span(CharView chars, std::size_t start,
                                                                  std::size_t end) {
  start = std::min(start, chars.size());
  end = std::min(std::max(start, end), chars.size());
  std::size_t from = start;
  while (from > 0 && chars[from - 1] != U'\n') {
    if (!is_py_whitespace(chars[from - 1])) return std::nullopt;
    --from;
  }
  std::size_t to = end;
  while (to < chars.size() && chars[to] != U'\n') {
    if (!is_py_whitespace(chars[to])) return std::nullopt;
    ++to;
  }
  if (to < chars.size()) ++to;  // the line's '\n'
  return std::make_pair(from, to);
}

}  // namespace

// Flags \usepackage of a package that kvt.cls loads already: a second load is
// at best redundant and, with options, an option clash.
//   \usepackage{hyperref}            -> (delete the line)
//   \usepackage[hidelinks]{hyperref} -> \PassOptionsToPackage{hidelinks}{hyperref}
//                                       before \documentclass
std::vector<Violation> check_house_003(const TexInput& input) {
  if (!has_kvt_class(input.facts)) return {};
  std::vector<Violation> out;
  for (const MacroSite& found : iter_macros(input.facts, "usepackage")) {
    const auto package = package_argument(found);
    if (!package || !is_class_loaded(*package)) continue;
    const Node& macro = *found.macro;
    const std::string options = package_options(macro);
    if (!options.empty()) {
      out.push_back(tex_violation(
          input.path, input.line_index(), macro.pos, "KVT-HOUSE-003",
          fill_template("Move the options to \\PassOptionsToPackage{{options}}{{pkg}} before "
                        "\\documentclass \u2014 kvt.cls already loads {pkg} (re-loading it with "
                        "options is an option clash).",
                        {{"options", options}, {"pkg", *package}})));
      continue;
    }
    std::string suggestion = fill_template(
        "Remove \\usepackage{{pkg}} \u2014 kvt.cls already loads it.", {{"pkg", *package}});
    const auto line = lone_line_span(input.tex.chars, macro.pos, macro.end());
    if (!line) {
      out.push_back(tex_violation(input.path, input.line_index(), macro.pos, "KVT-HOUSE-003",
                                  std::move(suggestion)));
      continue;
    }
    Fix fix{std::string(),
            fill_template("delete redundant \\usepackage{{pkg}}", {{"pkg", *package}}), line->first,
            line->second};
    out.push_back(tex_violation_with_fix(input.path, input.line_index(), macro.pos, "KVT-HOUSE-003",
                                         std::move(suggestion), std::move(fix)));
  }
  return out;
}

}  // namespace kvt
