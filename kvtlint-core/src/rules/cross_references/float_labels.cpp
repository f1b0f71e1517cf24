#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/text.hpp"
#include "rules/cross_references/checks.hpp"
#include "rules/cross_references/labels.hpp"
#include "rules/support/rule_helpers.hpp"
#include "rules/support/tex_common.hpp"

namespace kvt {

namespace {

using LabelSet = std::unordered_set<std::string>;

struct ListingOptions {
  bool captioned = false;
  std::vector<std::string> labels;
};

CharView trim_blanks(CharView text) {
  while (!text.empty() && is_unicode_whitespace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_unicode_whitespace(text.back()))
    text.remove_suffix(1);
  return text;
}

// The caption and label options of \begin{lstlisting}[...], read from the
// source: the body is verbatim and the options are not part of the tree.
// Commas and the closing bracket count only outside braces, so
// caption={A, B} is one option.
ListingOptions listing_options(CharView chars, const Node& env) {
  ListingOptions options;
  const CharView source = char_slice(chars, env.pos, env.end());
  constexpr std::u32string_view kBegin = U"\\begin{lstlisting}";
  if (!source.starts_with(kBegin)) return options;
  std::size_t i = kBegin.size();
  while (i < source.size() && (source[i] == U' ' || source[i] == U'\t'))
    ++i;
  if (i >= source.size() || source[i] != U'[') return options;
  const std::size_t open = i;
  std::size_t depth = 0;
  std::size_t close = CharView::npos;
  std::vector<std::size_t> commas;
  for (std::size_t k = open + 1; k < source.size(); ++k) {
    const char32_t c = source[k];
    if (c == U'{') {
      ++depth;
    } else if (c == U'}') {
      if (depth > 0) --depth;
    } else if (depth == 0 && c == U',') {
      commas.push_back(k);
    } else if (depth == 0 && c == U']') {
      close = k;
      break;
    }
  }
  if (close == CharView::npos) return options;
  commas.push_back(close);
  std::size_t start = open + 1;
  for (const std::size_t end : commas) {
    const CharView piece = source.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = piece.find(U'=');
    if (eq == CharView::npos) continue;
    const std::string key = ascii_lower(encode_utf8(trim_blanks(piece.substr(0, eq))));
    if (key == "label") {
      CharView value = trim_blanks(piece.substr(eq + 1));
      while (!value.empty() && (value.front() == U'{' || value.front() == U'}'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == U'{' || value.back() == U'}'))
        value.remove_suffix(1);
      std::string label = norm_label_key(encode_utf8(value));
      if (!label.empty()) options.labels.push_back(std::move(label));
    } else if (key == "caption") {
      options.captioned = true;
    }
  }
  return options;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    if (!out.empty()) out += ", ";
    out += key;
  }
  return out;
}

// The finding for a captioned float or listing with these labels, if any.
std::optional<std::string> label_problem(const std::vector<std::string>& labels,
                                         const LabelSet& referenced, std::string_view no_label,
                                         std::string_view tail) {
  if (labels.empty()) return std::string(no_label);
  const bool used = std::any_of(labels.begin(), labels.end(),
                                [&](const std::string& l) { return referenced.count(l) > 0; });
  if (used) return std::nullopt;
  return fill_template("Float label(s) {quoted_labels} {tail}",
                       {{"labels", joined(labels)}, {"tail", tail}});
}

std::vector<SiteId> sites_named(const DocumentFacts& facts,
                                std::span<const std::string_view> names) {
  std::vector<SiteId> ids;
  for (std::string_view name : names)
    for (const SiteId id : facts.environments(name))
      ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// Flags captioned figures, tables and listings that carry no label, or whose
// labels no file of the run references: a float the text never calls out is
// easy to lose. "\begin{figure}...\caption{Fit.}\end{figure}" needs
// \label{fig:fit} and a Figure~\ref{fig:fit} somewhere in the prose; a
// listing takes label=lst:x among its options.
std::vector<Violation> check_xref_005(const SubmissionInput& input) {
  static constexpr std::string_view kNames[] = {"figure", "figure*", "table", "table*",
                                                "lstlisting"};
  std::vector<Violation> out;
  const LabelSet referenced = referenced_labels(input.submission);
  for (const TexDocument& doc : input.submission.documents()) {
    for (const SiteId id : sites_named(*doc.facts, kNames)) {
      const Node& env = *doc.facts->site(id).node();
      std::optional<std::string> problem;
      if (env.name() == "lstlisting") {
        const ListingOptions options = listing_options(doc.tex().chars, env);
        if (!options.captioned) continue;
        problem = label_problem(
            options.labels, referenced,
            "Add label=lst:<name> to the lstlisting options so it can be referenced from the text.",
            "are never referenced from the text. Add a Listing~\\ref{} callout in the prose.");
      } else {
        if (!body_has_caption(*doc.facts, env)) continue;
        problem = label_problem(
            body_label_keys(*doc.facts, env), referenced,
            "Add \\label{fig:<name>} / \\label{tab:<name>} to the float so it can be referenced "
            "from the text.",
            "are never referenced from the text. Add a Figure~\\ref{} / Table~\\ref{} callout in "
            "the prose.");
      }
      if (problem) {
        out.push_back(tex_violation(doc.path(), doc.tex().line_index(), env.pos, "KVT-XREF-005",
                                    std::move(*problem)));
      }
    }
  }
  return out;
}

// Flags figure and table floats without a caption: LaTeX numbers a float
// only through its caption, so the text cannot reference it. A float made of
// sub-floats (subfigure, minipage, ...) carries its captions there.
std::vector<Violation> check_xref_006(const TexInput& input) {
  std::vector<Violation> out;
  for (const SiteId id : sites_named(input.facts, float_environment_names())) {
    const Node& env = *input.facts.site(id).node();
    if (body_has_caption(input.facts, env) || body_has_sub_float(input.facts, env)) continue;
    const bool table = env.name() == "table" || env.name() == "table*";
    out.push_back(tex_violation(
        input.path, input.line_index(), env.pos, "KVT-XREF-006",
        fill_template("Add a \\caption{...} to the {kind} so it is numbered and can be referenced "
                      "from the text.",
                      {{"kind", table ? "table" : "figure"}})));
  }
  return out;
}

}  // namespace kvt
