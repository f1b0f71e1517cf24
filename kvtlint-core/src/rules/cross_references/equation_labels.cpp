#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "base/text.hpp"
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

// Judged as a whole by check_single_row.
constexpr std::array<std::string_view, 2> SINGLE_ROW_ENVIRONMENTS = {"equation", "multline"};
// Split into rows by numbered_rows and judged by check_multi_row.
constexpr std::array<std::string_view, 3> MULTI_ROW_ENVIRONMENTS = {"align", "gather", "eqnarray"};

using LabelSet = std::unordered_set<std::string>;

// Comma-separated keys for messages: {"eq:a", "eq:b"} gives "eq:a, eq:b", and an empty list gives
// "".
std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    if (!out.empty()) out += ", ";
    out += key;
  }
  return out;
}

std::string unreferenced_labels_text(const std::vector<std::string>& keys) {
  return fill_template(
      "Equation label(s) {quoted_labels} are never referenced from the text. Either cite the "
      "equation via \\ref{} / \\eqref{} or suppress the number with \\nonumber.",
      {{"labels", joined(keys)}});
}

std::string unreferenced_label_text(std::string_view key) {
  return fill_template(
      "Equation label '{label}' is never referenced from the text. Either cite the equation via "
      "\\ref{} / \\eqref{} or suppress the number with \\nonumber.",
      {{"label", key}});
}

// An empty identifier drops the quoted name from the message instead of quoting ''.
std::string missing_label_text(const std::string& identifier) {
  if (identifier.empty())
    return "Add \\label{eq:<name>} inside the equation so it can be referenced from the text.";
  return fill_template(
      "Add \\label{eq:<name>} inside the equation '{identifier}' so it can be referenced from "
      "the text.",
      {{"identifier", identifier}});
}

std::string unlabelled_row_text(const std::string& identifier) {
  if (identifier.empty())
    return "A numbered equation row carries no \\label{} and can never be referenced. Add "
           "\\label{eq:<name>} to the row or suppress its number with \\nonumber.";
  return fill_template(
      "A numbered equation row of '{identifier}' carries no \\label{} and can never be "
      "referenced. Add \\label{eq:<name>} to the row or suppress its number with \\nonumber.",
      {{"identifier", identifier}});
}

bool any_referenced(const std::vector<PlacedLabel>& labels, const LabelSet& referenced) {
  return std::any_of(labels.begin(), labels.end(),
                     [&](const PlacedLabel& l) { return referenced.count(l.key) > 0; });
}

// The row separator \\ (with or without its star and spacing argument).
bool is_row_break(const Node& node, CharView chars) {
  // Any macro whose first two characters are two backslashes matches, so \\* and \\[2pt] also end
  // a row, while a control word such as \label starts with only one.
  return node.is_macro() && char_slice(chars, node.pos, node.pos + 2) == U"\\\\";
}

// Fixes the document so each finding gets its path and line index. out refers to the caller's
// vector, so a Reporter must not outlive it.
struct Reporter {
  const TexDocument& doc;
  std::vector<Violation>& out;

  void at(std::size_t pos, std::string suggestion) {
    out.push_back(tex_violation(doc.path(), doc.tex().line_index(), pos, "KVT-XREF-004",
                                std::move(suggestion)));
  }
};

void check_single_row(const Node& env, bool in_subequations, const LabelSet& referenced,
                      Reporter& report) {
  // Inside subequations a single-row environment is never reported.
  if (in_subequations) return;
  const std::vector<std::string> keys = label_keys(env.children);
  if (!keys.empty()) {
    // One referenced key is enough. Otherwise every key is listed in a single finding at the
    // environment.
    const bool used = std::any_of(keys.begin(), keys.end(),
                                  [&](const std::string& k) { return referenced.count(k) > 0; });
    if (!used) report.at(env.pos, unreferenced_labels_text(keys));
    return;
  }
  // There is no label and no \nonumber, so the finding asks for a label.
  if (!has_no_number(env.children))
    report.at(env.pos, missing_label_text(equation_identifier(env, report.doc.tex().chars)));
}

// One numbered row: its labels, those of the unnumbered rows right before it included.
using NumberedRow = std::vector<PlacedLabel>;

std::vector<NumberedRow> numbered_rows(const Node& env, CharView chars) {
  std::vector<NumberedRow> rows;
  std::vector<PlacedLabel> pending;
  const NodeList& children = env.children;
  std::size_t row_start = 0;
  for (std::size_t i = 0; i <= children.size(); ++i) {
    if (i < children.size() && !is_row_break(children[i], chars)) continue;
    std::vector<PlacedLabel> labels;
    bool unnumbered = false;
    for (std::size_t k = row_start; k < i; ++k) {
      collect_label_keys(children[k], labels);
      unnumbered = unnumbered || node_or_below(children[k], is_no_number_macro);
    }
    row_start = i + 1;
    // A \nonumber anywhere in the row, nested nodes included, makes it unnumbered, and its labels
    // wait for the next numbered row.
    if (unnumbered) {
      pending.insert(pending.end(), std::make_move_iterator(labels.begin()),
                     std::make_move_iterator(labels.end()));
      continue;
    }
    NumberedRow row = std::move(pending);
    // pending was moved from, so clear() puts it back into a known empty state for the next run of
    // rows.
    pending.clear();
    row.insert(row.end(), std::make_move_iterator(labels.begin()),
               std::make_move_iterator(labels.end()));
    rows.push_back(std::move(row));
  }
  // Labels of trailing \nonumber rows with no numbered row after them are absent from the result.
  return rows;
}

// Findings of one environment, at most one per line.
struct LineOnce {
  Reporter& report;
  std::unordered_set<std::uint32_t> lines;

  void at(std::size_t pos, std::string suggestion) {
    // Findings are keyed by the source line of pos, so two labels on one line yield one finding.
    // Each LineOnce serves a single environment.
    const std::uint32_t line = report.doc.tex().line_index().lineno_colno(pos).first;
    if (lines.insert(line).second) report.at(pos, std::move(suggestion));
  }
};

void check_multi_row(const Node& env, bool in_subequations, const LabelSet& referenced,
                     Reporter& report) {
  const std::vector<NumberedRow> rows = numbered_rows(env, report.doc.tex().chars);
  if (rows.empty()) return;
  LineOnce once{report, {}};
  // Inside subequations only unreferenced labels are reported, each at its own position;
  // unlabelled rows are not.
  if (in_subequations) {
    for (const NumberedRow& row : rows)
      for (const PlacedLabel& label : row)
        if (!referenced.count(label.key)) once.at(label.pos, unreferenced_label_text(label.key));
    return;
  }
  const bool some_referenced = std::any_of(rows.begin(), rows.end(), [&](const NumberedRow& row) {
    return any_referenced(row, referenced);
  });
  // When no row is referenced, there is a single finding at the environment: it lists every label,
  // or asks for one when there are none.
  if (!some_referenced) {
    std::vector<std::string> keys;
    for (const NumberedRow& row : rows)
      for (const PlacedLabel& label : row)
        keys.push_back(label.key);
    if (keys.empty()) {
      once.at(env.pos, missing_label_text(equation_identifier(env, report.doc.tex().chars)));
    } else {
      once.at(env.pos, unreferenced_labels_text(keys));
    }
    return;
  }
  // Once some row is referenced, each unreferenced label is reported where it stands, and only the
  // first unlabelled row is reported, at the environment.
  bool unlabelled_reported = false;
  for (const NumberedRow& row : rows) {
    for (const PlacedLabel& label : row)
      if (!referenced.count(label.key)) once.at(label.pos, unreferenced_label_text(label.key));
    if (row.empty() && !unlabelled_reported) {
      unlabelled_reported = true;
      once.at(env.pos, unlabelled_row_text(equation_identifier(env, report.doc.tex().chars)));
    }
  }
}

bool inside_subequations(const DocumentFacts& facts, SiteId id) {
  const Ancestors ancestors = facts.ancestors(id);
  return has_environment_ancestor(ancestors, "subequations");
}

// The sites of the numbered equation environments of a document, in document order.
std::vector<SiteId> equation_sites(const DocumentFacts& facts) {
  std::vector<SiteId> ids;
  for (std::string_view name : SINGLE_ROW_ENVIRONMENTS)
    for (const SiteId id : facts.environments(name))
      ids.push_back(id);
  for (std::string_view name : MULTI_ROW_ENVIRONMENTS)
    for (const SiteId id : facts.environments(name))
      ids.push_back(id);
  // The names are gathered one list at a time, so sorting interleaves environments of different
  // names into document order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// Flags numbered equations that cannot be or are not referenced: a number
// nobody cites is noise. "\begin{equation} x = 1 \end{equation}" needs a
// \label{eq:x} that the text (of any file of the run) references, or
// \nonumber. In align, gather and eqnarray every numbered row counts; a
// label in a \nonumber row belongs to the next numbered row.
std::vector<Violation> check_xref_004(const SubmissionInput& input) {
  std::vector<Violation> out;
  // References come from the whole submission, so a \ref in one file satisfies a label in another.
  const LabelSet referenced = referenced_labels(input.submission);
  for (const TexDocument& doc : input.submission.documents()) {
    Reporter report{doc, out};
    for (const SiteId id : equation_sites(*doc.facts)) {
      const Node& env = *doc.facts->site(id).node();
      if (has_tag(env.children)) continue;
      // Any name not on the multi-row list is a single-row name, because equation_sites gathers
      // only those five.
      const bool multi_row = std::find(MULTI_ROW_ENVIRONMENTS.begin(), MULTI_ROW_ENVIRONMENTS.end(),
                                       env.name()) != MULTI_ROW_ENVIRONMENTS.end();
      const bool in_subequations = inside_subequations(*doc.facts, id);
      if (multi_row) {
        check_multi_row(env, in_subequations, referenced, report);
      } else {
        check_single_row(env, in_subequations, referenced, report);
      }
    }
  }
  return out;
}

}  // namespace kvt
