/*
 * Finds `kvt-lint: ignore` comments and maps them to line numbers per file. `directive_lines`
 * scans `%` comments line by line, and `html_directive_lines` reads R Markdown comment lines
 * already collected. `build_suppression_index` merges both per path, shifting TeX lines by each
 * document's line offset so the keys match the numbering of findings. `is_suppressed` then looks
 * up a finding's file and line and accepts "*" or its exact rule id.
 */
#include "engine/suppress.hpp"

#include "base/regex.hpp"
#include "base/text.hpp"

namespace kvt {

namespace {

// Group 1 is the run of '%' that opens the comment, and a backslash before it excludes an escaped
// `\%`. Group 2 is the rest of the line, where the rule ids are read.
const LazyRegex DIRECTIVE_RE{R"((?i)(?:^|[^\\])(%+)\s*kvt-lint:\s*ignore\b([^\n]*))"};
// Ids are upper-case words joined by at least one hyphen, e.g. KVT-PROJECT-001. Arguments are
// upper-cased first, so ids written in lower case still match.
const LazyRegex RULE_ID_RE{R"(\b[A-Z][A-Z0-9]*(?:-[A-Z0-9]+)+\b)"};
// The R Markdown form, `<!-- kvt-lint: ignore ... -->`, opened and closed on one line.
const LazyRegex HTML_DIRECTIVE_RE{R"((?i)<!--\s*kvt-lint:\s*ignore\b(.*?)-->)"};

// Sets are unioned, so several directives that land on the same line all apply.
void merge_into(DirectiveLines& target, const DirectiveLines& source, std::uint32_t shift) {
  for (const auto& [line, ids] : source)
    target[line + shift].insert(ids.begin(), ids.end());
}

}  // namespace

std::set<std::string> parse_directive_args(std::string_view args) {
  std::set<std::string> ids;
  RULE_ID_RE->for_each(args, [&](Span m) {
    ids.emplace(args.substr(m.start, m.size()));
    return true;
  });
  return ids;
}

namespace {

// Whether `text` holds "vt-lint" in any case of its ASCII letters, as every
// line DIRECTIVE_RE matches does (its "k" may also be the Kelvin sign). Most
// manuscripts hold no directive at all and are passed over at this one scan.
bool may_hold_directive(std::string_view text) {
  // `| 0x20` turns ASCII capitals into lower case. As a pre-filter, a false hit only costs a regex
  // pass.
  const auto folds_to = [&](std::size_t at, std::string_view lower) {
    if (at + lower.size() > text.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if ((text[at + k] | 0x20) != lower[k]) return false;
    }
    return true;
  };
  for (std::size_t dash = text.find('-'); dash != std::string_view::npos;
       dash = text.find('-', dash + 1)) {
    // `dash >= 2` guards the subtraction. In "% kvt-lint: ignore" the dash has "vt" just before it
    // and "lint" just after.
    if (dash >= 2 && folds_to(dash - 2, "vt") && folds_to(dash + 1, "lint")) return true;
  }
  return false;
}

}  // namespace

DirectiveLines directive_lines(std::string_view text) {
  DirectiveLines out;
  if (!may_hold_directive(text)) return out;
  std::uint32_t number = 0;
  std::size_t start = 0;
  // `<=` also visits the empty last line after a trailing '\n'. Empty text still runs the loop
  // once.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Incremented before use, so the first line is number 1.
    ++number;
    const std::string_view line = text.substr(start, end - start);
    // Cheap pre-test: a directive needs a '%'.
    if (line.find('%') != std::string_view::npos) {
      if (const auto caps = DIRECTIVE_RE->captures(line)) {
        std::set<std::string> ids = parse_directive_args(ascii_upper(caps->str(2)));
        // A directive naming no ids suppresses every rule.
        if (ids.empty()) ids.insert("*");
        const std::size_t percent = caps->span(1)->start;
        const bool stands_alone = trim_unicode_ws(line.substr(0, percent)).empty();
        out[number].insert(ids.begin(), ids.end());
        if (stands_alone) out[number + 1].insert(ids.begin(), ids.end());
      }
    }
    start = end + 1;
  }
  return out;
}

DirectiveLines html_directive_lines(const std::vector<RmdCommentLine>& lines) {
  DirectiveLines out;
  for (const RmdCommentLine& comment : lines) {
    const std::string_view line = comment.text;
    const auto caps = HTML_DIRECTIVE_RE->captures(line);
    if (!caps) continue;
    std::set<std::string> ids = parse_directive_args(ascii_upper(caps->str(1)));
    if (ids.empty()) ids.insert("*");
    const Span whole = *caps->span(0);
    // Here text after the comment must be blank too, since the HTML form closes on the same line.
    const bool stands_alone = trim_unicode_ws(line.substr(0, whole.start)).empty() &&
                              trim_unicode_ws(line.substr(whole.end)).empty();
    out[comment.line].insert(ids.begin(), ids.end());
    if (stands_alone) out[comment.line + 1].insert(ids.begin(), ids.end());
  }
  return out;
}

SuppressionIndex build_suppression_index(const ParsedDocument& document) {
  SuppressionIndex index;
  for (const ParsedTexFileDoc* doc : document.all_tex_like_docs()) {
    const DirectiveLines lines = directive_lines(doc->tex.source);
    if (!lines.empty()) merge_into(index[doc->path], lines, doc->tex.line_offset());
  }
  for (const ParsedRmdFileDoc& rmd : document.rmd_files) {
    const DirectiveLines lines = html_directive_lines(rmd.comment_lines);
    if (!lines.empty()) merge_into(index[rmd.path], lines, 0);
  }
  for (const ParsedBibFileDoc& bib : document.bib_files) {
    // Bib text is held as code points and re-encoded for the same scan, merged with no shift.
    const DirectiveLines lines = directive_lines(encode_utf8(bib.chars));
    if (!lines.empty()) merge_into(index[bib.path], lines, 0);
  }
  return index;
}

bool is_suppressed(const SuppressionIndex& index, const Violation& violation) {
  const auto file = index.find(violation.file);
  if (file == index.end()) return false;
  const auto line = file->second.find(violation.line);
  if (line == file->second.end()) return false;
  // Either a blanket "*" or the finding's own id on its exact line suppresses it.
  return line->second.count("*") > 0 || line->second.count(violation.rule_id) > 0;
}

}  // namespace kvt
