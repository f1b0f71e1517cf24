/*
 * Tests the HTML report renderer for author and reviewer pages. Whole pages built from the shared
 * fixture reports are compared with golden files. Hand-built reports probe single behaviours by
 * searching the page for exact fragments: section order, table cells, escaping, footers and the
 * coverage note. escape_html and baseline_note are also tested directly, and the last test checks
 * that baseline_note ends both kinds of page.
 */
#include "render/html_output.hpp"

#include <gtest/gtest.h>

#include "report_fixture.hpp"

namespace kvt::html_output {
namespace {

TEST(HtmlRender, AuthorPages) {
  // The boolean picks the page kind: false is checked here against the author goldens, and true
  // against the reviewer goldens in ReviewerPages.
  test::expect_golden("sample_author.html", render(test::sample_report(), false));
  test::expect_golden("no_input_author.html", render(test::no_input_report(), false));
}

TEST(HtmlRender, ReviewerPages) {
  test::expect_golden("sample_reviewer.html", render(test::sample_report(), true));
  test::expect_golden("no_input_reviewer.html", render(test::no_input_report(), true));
}

TEST(HtmlRender, SectionsFollowFileByteOrder) {
  ComplianceReport report = test::no_input_report();
  // The file names differ in case. By bytes 'B' (0x42) sorts before 'a' (0x61), so B.tex must head
  // the page, although a case-insensitive order would put a.tex first.
  report.violations = {test::finding("a.tex", 1, 1, "KVT-XREF-002", std::nullopt),
                       test::finding("B.tex", 2, std::nullopt, "KVT-PROJECT-001", "")};
  const std::string page = render_author(report);
  const std::size_t upper = page.find("<h2>B.tex</h2>");
  const std::size_t lower = page.find("<h2>a.tex</h2>");
  ASSERT_NE(upper, std::string::npos);
  ASSERT_NE(lower, std::string::npos);
  EXPECT_LT(upper, lower);
  // A project finding has no guide link; an empty suggestion shows the dash.
  EXPECT_NE(page.find("<td class=\"loc\">2</td>\n      <td class=\"sev-error\">error</td>\n      "
                      "<td class=\"rid\">KVT-PROJECT-001</td>"),
            std::string::npos);
  // This suggestion is an empty string rather than nullopt, yet it still renders as the dash, next
  // to the 'internal' marker.
  EXPECT_NE(page.find("<td><span class=\"none\">internal</span></td>\n      <td><span "
                      "class=\"none\">—</span></td>"),
            std::string::npos);
}

TEST(HtmlRender, FooterWithoutRecallRunAndEscapedJournal) {
  ComplianceReport report;
  // The journal id holds four characters that escape_html rewrites, and it must appear escaped in
  // both the title and the closing note.
  report.journal_id = "<j&'s>";
  report.tool_version = "1.2.0";
  const std::string page = render_author(report);
  EXPECT_NE(page.find("<title>kvt-lint report — &lt;j&amp;&#39;s&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"note\">kvt-lint has no recall or coverage data for journal "
                      "&lt;j&amp;&#39;s&gt;.</p>\n</body>\n</html>\n"),
            std::string::npos);
}

TEST(HtmlRender, ReviewerWithoutGapsOrRecallRun) {
  static const CoverageDirectiveData rows[] = {
      {"X-001", "style_guide", "#a", "text", "checked", {"KVT-ABBR-001"}, ""},
      {"X-002", "style_guide", "#b", "text", "out_of_scope", {}, "why"}};
  ComplianceReport report;
  report.journal_id = "kvt";
  report.coverage = rows;
  report.compliance_percentage = 100.0;
  const std::string page = render_reviewer(report);
  EXPECT_NE(page.find("\n  </tbody>\n</table>\n\n<p class=\"overall\">Overall: "
                      "<strong>100.0%</strong></p>\n\n<h2>Not checked by kvt-lint</h2>\n<p "
                      "class=\"note\">Run kvt-lint coverage for the full matrix (1 checked, 0 "
                      "partial, 0 not checked, 1 out of scope).</p>\n</body>\n</html>\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("class=\"coverage\""), std::string::npos);
}

TEST(HtmlText, EscapeHtml) {
  // Both kinds of quote become numeric references, while multi-byte UTF-8 such as é and the dash
  // passes through unchanged.
  EXPECT_EQ(escape_html("<tt>R&D</tt> \"q\" 'a' é —"),
            "&lt;tt&gt;R&amp;D&lt;/tt&gt; &#34;q&#34; &#39;a&#39; é —");
  EXPECT_EQ(escape_html(""), "");
}

TEST(HtmlText, BaselineNote) {
  ComplianceReport report = test::no_input_report();
  EXPECT_EQ(baseline_note(report), "");
  // The three numbers are the hidden, stale and unevaluated counts, in the order the expected note
  // shows them. The path is escaped.
  report.baseline = BaselineSummary{"a&b.json", "<old>", 4, 2, 1};
  EXPECT_EQ(baseline_note(report),
            "<p class=\"note\">Baseline: 4 findings hidden by a&amp;b.json (2 stale, 1 "
            "unevaluated) — written for rule set <old>, current 2026-09-07; run "
            "--update-baseline</p>\n");
  // Once the baseline's rule set version equals the current one, the clause that asks for
  // --update-baseline is dropped.
  report.baseline->ruleset_version = "2026-09-07";
  EXPECT_EQ(baseline_note(report),
            "<p class=\"note\">Baseline: 4 findings hidden by a&amp;b.json (2 stale, 1 "
            "unevaluated)</p>\n");
  EXPECT_TRUE(render_author(report).ends_with(baseline_note(report) + "</body>\n</html>\n"));
  EXPECT_TRUE(render_reviewer(report).ends_with(baseline_note(report) + "</body>\n</html>\n"));
}

}  // namespace
}  // namespace kvt::html_output
