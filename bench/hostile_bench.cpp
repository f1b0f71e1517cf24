// Times the hostile inputs of the unit tests: texts built so that a careless
// scan would rescan the rest of the input per candidate and run for minutes.
// The unit tests only check that each input is handled to the end with the
// right results; how long that takes is reported here, input by input.
//
// Rule inputs are parsed once (intake and the document facts, timed apart),
// then the rules the unit test runs on them are timed together, once each, so
// that facts built lazily on first use count. The slowest rule is named.
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/submission_facts.hpp"
#include "base/text.hpp"
#include "engine/registry.hpp"
#include "intake/bib/parser.hpp"
#include "intake/document.hpp"
#include "intake/tex/neutralize.hpp"
#include "rules/support/bib_source.hpp"

// Defined in rules_bench.cpp; time_rules adds its return value to the findings count of every rule
// it times.
std::size_t run_rule_row(const kvt::RuleRow& row,
                         const kvt::SubmissionFacts& facts);  // rules_bench.cpp

namespace {

// Every timed lambda here adds a size or count into this namespace-wide total, so the work it
// times has a visible effect.
std::size_t sink = 0;  // keeps results alive

// Times a single call of fn on the monotonic steady_clock, in seconds. Nothing is repeated, so
// each figure is one run and includes any first-use costs.
double seconds_of(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Binary megabytes: 1,048,576 bytes gives 1.00, and 10u << 20 gives 10.00.
double mb(std::size_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The reserve is the exact final size, so the loop never reallocates. For example, repeat("ab", 3)
// is "ababab", and times 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Sums the byte sizes of the contents, not characters, so UTF-8 text counts every byte.
std::size_t total_bytes(const std::vector<kvt::SourceFile>& files) {
  std::size_t bytes = 0;
  for (const kvt::SourceFile& file : files)
    bytes += file.contents.size();
  return bytes;
}

// Intake of `files`, then the registered rules named in `ids` over them.
void time_rules(const char* label, const std::vector<kvt::SourceFile>& files,
                std::initializer_list<std::string_view> ids) {
  // Declared outside the timed lambda so the parsed document and facts outlive it and the rule
  // runs below use them.
  std::unique_ptr<kvt::ParsedDocument> document;
  std::unique_ptr<kvt::SubmissionFacts> facts;
  const double intake = seconds_of([&] {
    // If from_sources yields the variant's other alternative, std::get throws
    // std::bad_variant_access and the bench stops here.
    document = std::make_unique<kvt::ParsedDocument>(
        std::get<kvt::ParsedDocument>(kvt::ParsedDocument::from_sources(files)));
    facts = std::make_unique<kvt::SubmissionFacts>(*document);
    // Asking each TeX document for its sites here puts whatever that costs into the intake figure,
    // not into the first rule timed.
    for (const kvt::TexDocument& doc : facts->documents())
      sink += doc.facts->sites().size();
  });
  double rules = 0;
  double slowest = 0;
  std::string_view slowest_id = "-";
  std::size_t findings = 0;
  // Each id scans the whole registry. Rules run in the order of ids, an id listed twice runs
  // twice, and an id with no registered row runs nothing and reports no error.
  for (const std::string_view id : ids) {
    for (const kvt::RuleRow& row : kvt::registered_rules()) {
      if (row.rule_id != id) continue;
      const double spent = seconds_of([&] { findings += run_rule_row(row, *facts); });
      rules += spent;
      // With >= a tie goes to the later rule, for example 0.2 s then 0.2 s names the second. If no
      // id matched, slowest_id stays "-" and slowest 0.
      if (spent >= slowest) {
        slowest = spent;
        slowest_id = id;
      }
    }
  }
  std::printf(
      "  %-44s %6.2f MB  intake %7.3f s  rules %7.3f s  (slowest %s %.3f s, %zu findings)\n", label,
      mb(total_bytes(files)), intake, rules, std::string(slowest_id).c_str(), slowest, findings);
}

void time_tex_rules(const char* label, const std::string& text,
                    std::initializer_list<std::string_view> ids) {
  // Wraps the text as the one source file paper.tex.
  time_rules(label, {{"paper.tex", text}}, ids);
}

void time_preprocess(const char* label, const std::string& text) {
  // Only preprocess is timed; the size of its output goes into sink.
  const double s = seconds_of([&] { sink += kvt::preprocess(text).size(); });
  std::printf("  %-44s %6.2f MB  %7.3f s\n", label, mb(text.size()), s);
}

// BibSource::field_value_span of every entry; parsing is not timed.
void time_bib_source(const char* label, const std::string& text, const char* field,
                     const char* value) {
  // Decoding and parsing happen before timing; the BibSource scans the decoded code points, while
  // parse_bibtex reads the UTF-8 text.
  const std::u32string chars = kvt::decode_utf8(text);
  const kvt::Library library = kvt::parse_bibtex(text);
  std::size_t found = 0;
  const double s = seconds_of([&] {
    // Built inside the timed lambda, so any work its constructor does counts in the figure.
    const kvt::BibSource source(chars);
    for (const kvt::Entry& entry : library.entries)
      if (source.field_value_span(entry, field, value)) ++found;
  });
  sink += found;
  std::printf("  %-44s %6.2f MB  %7.3f s  (%zu found)\n", label, mb(text.size()), s, found);
}

void neutralization() {
  std::printf(" neutralization (preprocess)\n");
  // Each piece opens a body that never closes: 200,000 copies of the 7-byte \def\x{ make 1,400,000
  // bytes, about 1.34 MB.
  time_preprocess("200k unclosed \\def bodies", repeat("\\def\\x{", 200000));
  time_preprocess("100k unclosed \\newenvironment bodies",
                  repeat("\\newenvironment{e}{}{", 100000));
  // 200,000 heads of 8 bytes each (1.6 MB) and a single brace as the last byte, so every head is
  // followed by the whole rest of the input before a brace.
  time_preprocess("200k \\def heads far from a brace", repeat("\\def\\x#1", 200000) + "{");
  time_preprocess("200k unclosed \\code arguments", repeat("\\code{x ", 200000) + "{");
  std::string commented = "%";  // (built in two steps: GCC 12 warns falsely on "%" + string)
  commented += repeat("\\begin{Code}$\\end{Code}", 100000);
  // The leading % puts all 100,000 environments on a TeX comment line; the next input is the same
  // line without it.
  time_preprocess("100k Code envs on one commented line", commented);
  time_preprocess("100k Code envs on one line", repeat("\\begin{Code}$\\end{Code}", 100000));
  time_preprocess("\\newcommand body of 1M open braces",
                  "\\newcommand{\\x}{" + repeat("{", 1000000));
  // Depth 1,000,000: 2 MB, all opening braces before any closing one.
  time_preprocess("1M nested braces", repeat("{", 1000000) + repeat("}", 1000000));
}

void bib_source() {
  std::printf(" BibSource field value spans\n");
  std::string many;
  // Three lines per entry, keys k0 to k19999, all with publisher Wiley.
  for (int i = 0; i < 20000; ++i)
    many += "@book{k" + std::to_string(i) + ",\n  publisher = {Wiley},\n  year = 2001}\n";
  time_bib_source("20k entries", many, "publisher", "Wiley");
  std::string one_line;
  for (int i = 0; i < 20000; ++i)
    one_line += "@book{k" + std::to_string(i) + ", publisher = {P" + std::to_string(i) + "}} ";
  // All entries on one line; only the last one, k19999, has the value P19999.
  time_bib_source("20k entries on one line", one_line, "publisher", "P19999");
  std::string nested = "@misc{n, note = {";
  for (int i = 0; i < 100000; ++i)
    nested += "note = {";
  // The entry brace, the outer note brace and 100,000 inner ones make 100,002 openings. The
  // 100,001 braces plus the final one close them all.
  nested += "x" + std::string(100001, '}') + "}\n";
  time_bib_source("field name nested 100k times", nested, "note", "x");
}

// The body sits between its own newlines, so it starts and ends on lines of its own inside the
// environment.
std::string sinput(std::string_view body) {
  return "\\begin{Sinput}\n" + std::string(body) + "\n\\end{Sinput}\n";
}

void code_and_operators() {
  std::printf(" code style, code width and operators\n");
  // n is 10,485,760 bytes. The 20-byte code unit fills it exactly in 524,288 copies; the math line
  // stops at the first whole unit past n.
  const std::size_t n = 10u << 20;
  std::string code;
  while (code.size() < n)
    code += "####library(aaaa\"x#'";
  std::string math = "$";
  while (math.size() < n)
    math += "P(P[^ ^T_{_";
  math += "$";
  // The same 10 MB line appears twice, inside Sinput and as a \code argument, so the file is about
  // 20 MB.
  time_rules("10 MB code line, in Sinput and \\code",
             {{"code.tex", sinput(code) + "\\code{" + code + "}"}},
             {"KVT-CODE-001", "KVT-CODE-002", "KVT-CODE-003", "KVT-WIDTH-001"});
  time_tex_rules("10 MB math line", math, {"KVT-OPER-002", "KVT-OPER-004", "KVT-OPER-001"});
  // The same math line after a separate $\Prob$ span; only KVT-OPER-004 runs on it.
  time_tex_rules("10 MB math line after \\Prob", "$\\Prob$" + math, {"KVT-OPER-004"});
  time_tex_rules("100k displays",
                 repeat("a\n\n\\begin{equation}x_i^T = P(y)\\end{equation}\n", 100000),
                 {"KVT-OPER-003", "KVT-OPER-002", "KVT-OPER-004"});
  // 1,000,000 lines of 20 bytes: 20 MB inside one Sinput block.
  time_tex_rules("1M-line code block", sinput(repeat("x <- f(a, b) # note\n", 1000000)),
                 {"KVT-CODE-001", "KVT-CODE-003", "KVT-WIDTH-001", "KVT-CODE-002"});
}

void cross_references() {
  std::printf(" cross-references\n");
  // All 100,000 figure labels are fig:a and all 100,000 equation labels are eq:x. Each of the
  // 50,000 reference lines adds four references, one of them to eq:y, which is never labelled.
  const std::string labels =
      repeat("\\begin{figure}\\caption{A}\\label{fig:a}\\end{figure}\n", 100000) +
      repeat("\\begin{equation}x\\label{eq:x}\\end{equation}\n", 100000) +
      repeat("Eq.~\\ref{eq:x} (\\ref{eq:x}) Fig.~\\ref{fig:a} \\eqref{eq:y}\n", 50000);
  time_tex_rules("200k labels, 200k references", labels,
                 {"KVT-XREF-001", "KVT-XREF-002", "KVT-XREF-003", "KVT-XREF-004", "KVT-XREF-005",
                  "KVT-XREF-006", "KVT-XREF-007"});
  // The 44-byte phrase times 250,000 is 11,000,000 bytes, plus 1,000,000 spaces between the two
  // references: about 12 MB on one line.
  const std::string line = repeat("Figure 1 in Subsection 2 of Eq. Subsections ", 250000) +
                           "Eq.~\\ref{eq:a}" + repeat(" ", 1000000) + "(\\ref{eq:b})";
  time_tex_rules("12 MB line of reference nouns", line,
                 {"KVT-XREF-001", "KVT-XREF-002", "KVT-XREF-003", "KVT-XREF-007"});
  time_tex_rules(
      "100k align rows with labels",
      "\\begin{align}" + repeat("a \\nonumber \\label{eq:p} \\\\ ", 100000) + "\\end{align}",
      {"KVT-XREF-004"});
  time_tex_rules("4 MB listing caption",
                 "\\begin{lstlisting}[caption={" + repeat("a,", 2000000) + "}]\n\\end{lstlisting}",
                 {"KVT-XREF-005"});
}

void reference_list() {
  std::printf(" reference list\n");
  const std::initializer_list<std::string_view> rules = {"KVT-REFS-001", "KVT-REFS-003",
                                                         "KVT-REFS-004", "KVT-REFS-005",
                                                         "KVT-REFS-006", "KVT-REFS-007"};
  // 1,000,000 \pkg{ groups of 5 bytes each; the closing braces plus "}}" also close the title and
  // the entry.
  std::string nested = "@article{n, title = {Title ";
  for (int i = 0; i < 1000000; ++i)
    nested += "\\pkg{";
  nested += "x" + std::string(1000000, '}') + "}}\n";
  time_rules("title of 1M nested \\pkg groups", {{"refs.bib", nested}}, rules);
  // Each field holds 2,000,001 bytes: a million braces deep around a single letter.
  const std::string braces = "@article{b, title = {" + std::string(1000000, '{') + "x" +
                             std::string(1000000, '}') + "}, journal = {" +
                             std::string(1000000, '{') + "j" + std::string(1000000, '}') + "}}\n";
  time_rules("title and journal of 1M nested braces", {{"refs.bib", braces}}, rules);
  // A 5 MB title of 1,000,000 "Word " and a 5 MB journal of dots make about 10 MB on one line.
  std::string line = "@article{l, title = {";
  for (int i = 0; i < 1000000; ++i)
    line += "Word ";
  line += "}, journal = {" + std::string(5000000, '.') + "a}}\n";
  time_rules("10 MB entry on one line", {{"refs.bib", line}}, rules);
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "@article{k" + std::to_string(i) +
            ", title = {a title in R}, journal = {J. Stat}, note = {Python}}\n";
  time_rules("20k entries", {{"refs.bib", many}}, rules);
}

void structure() {
  std::printf(" structure\n");
  const std::initializer_list<std::string_view> rules = {"KVT-STRUCT-001", "KVT-STRUCT-002",
                                                         "KVT-STRUCT-003", "KVT-STRUCT-004",
                                                         "KVT-STRUCT-005", "KVT-STRUCT-006"};
  time_tex_rules("100k appendix sections",
                 "\\bibliography{r}\\begin{appendix}" + repeat("\\section{Appendix}\n", 100000) +
                     "\\end{appendix}",
                 rules);
  time_tex_rules("100k acknowledgements headings",
                 repeat("\\section{Acknowledgements}\n", 100000) + "\\bibliography{r}", rules);
  time_tex_rules(
      "100 nested headings over a 10 MB line",
      repeat("\\section{Acknowledge{}ments ", 100) + std::string(10u << 20, 'x') + repeat("}", 100),
      rules);
  // Each 15-byte piece holds "and" inside three words; 700,000 pieces make 10.5 MB before the
  // final "and Z".
  time_tex_rules("10 MB author line", "\\author{" + repeat("Land sand hand ", 700000) + "and Z}",
                 rules);
}

void typography() {
  std::printf(" typography\n");
  // Every table has a caption with \emph and a footnote inside its tabular.
  time_tex_rules("100k tables with captions",
                 repeat("\\begin{table}\\caption{\\emph{A} b}\\begin{tabular}{l}x\\footnote{n}"
                        "\\end{tabular}\\end{table}\n",
                        100000),
                 {"KVT-TYPO-001", "KVT-TYPO-002", "KVT-TYPO-003", "KVT-TYPO-004"});
}

}  // namespace

// Runs the groups in this order. Each prints its heading, then one line per input; they share only
// sink.
void run_hostile_bench() {
  neutralization();
  bib_source();
  code_and_operators();
  cross_references();
  reference_list();
  structure();
  typography();
}
