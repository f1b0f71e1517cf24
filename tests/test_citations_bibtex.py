"""Citation and BibTeX entry rules across the files of one submission."""
import json

import pytest

import kvtlint
from conftest import category_counts

BIB = (
    "@article{Big2020, author = {A One and B Two and C Three and D Four and E Five and F Six},\n"
    "  title = {T}, journal = {J}, year = 2020}\n"
    "@book{Book2019, author = {A}, title = {T}, year = 2019}\n"
)
PAPER = "\\documentclass{kvt}\n\\begin{document}\nWe follow \\citet{Big2020}.\n\\end{document}\n"


def lint_json(files, **options):
    return json.loads(kvtlint.render(files, output="json", **options))


def findings(report, prefix):
    return [(v["rule_id"], v["file"], v["line"], v["column"]) for v in report["violations"] if v["rule_id"].startswith(prefix)]


@pytest.mark.parametrize(
    "paper, expected",
    [
        (PAPER, [("KVT-BIBTEX-004", "paper.tex", 3, 11)]),
        (PAPER.replace("\\begin{document}", "\\shortcites{Big2020}\n\\begin{document}"), []),
        (PAPER.replace("{kvt}", "[article, shortnames]{kvt}"), []),
    ],
)
def test_long_author_list_is_reported_at_its_first_citation(paper, expected):
    report = lint_json([("paper.tex", paper), ("refs.bib", BIB)])
    assert findings(report, "KVT-BIBTEX-004") == expected


def test_long_author_list_in_a_shortcites_of_another_file():
    report = lint_json([("paper.tex", PAPER), ("defs.tex", "\\shortcites{Big2020}\n"), ("refs.bib", BIB)])
    assert findings(report, "KVT-BIBTEX-004") == []


def test_bib_only_run_reports_on_the_entries():
    report = lint_json([("refs.bib", BIB + "@misc{, title = {No key}}\n")])
    assert findings(report, "KVT-BIBTEX") == [
        ("KVT-BIBTEX-004", "refs.bib", 1, None),
        ("KVT-BIBTEX-003", "refs.bib", 3, None),
        ("KVT-BIBTEX-001", "refs.bib", 4, None),
    ]
    [missing] = [v for v in report["violations"] if v["rule_id"] == "KVT-BIBTEX-003"]
    assert missing["suggestion"] == "Entry type 'book' is missing required field(s): publisher."
    assert missing["severity"] == "error"


def test_directives_in_the_bib_file_silence_its_findings():
    bib = BIB.replace("@book", "% kvt-lint: ignore KVT-BIBTEX-003\n@book")
    report = lint_json([("refs.bib", bib)])
    assert findings(report, "KVT-BIBTEX-003") == []
    assert [v["rule_id"] for v in report["violations"] if v["rule_id"].startswith("KVT-BIBTEX")] == ["KVT-BIBTEX-004"]


def test_first_package_mention_is_counted_across_files():
    report = lint_json(
        [
            ("intro.tex", "We use \\pkg{lme4} here.\n"),
            ("methods.tex", "Again \\pkg{lme4}, and \\pkg{nlme} \\citep{Pinheiro2000}.\n"),
        ]
    )
    assert findings(report, "KVT-CITE-002") == [("KVT-CITE-002", "intro.tex", 1, 8)]


def test_reviewer_report_counts_citation_and_bibtex_rules():
    paper = PAPER.replace("\\end{document}", "As (Smith, 2020) shows \\citep{Book2019}.\n\\end{document}")
    report = lint_json([("paper.tex", paper), ("refs.bib", BIB)], mode="reviewer")
    summary = {c["category_id"]: (c["status"], c["rules_applied"], c["rules_passed"]) for c in report["categories"]}
    # CITE-004 fails; CITE-002 and CITE-003 pass. BIBTEX-003 (Book2019) and -004 fail.
    assert summary["citations"] == category_counts("citations", failing=1)
    assert summary["bibtex"] == category_counts("bibtex", failing=2)

    clean = lint_json([("paper.tex", PAPER.replace("Big2020", "Book2019")), ("refs.bib", BIB.replace("year = 2019", "publisher = {P}, year = 2019"))], mode="reviewer")
    summary = {c["category_id"]: (c["status"], c["rules_applied"], c["rules_passed"]) for c in clean["categories"]}
    assert summary["citations"] == category_counts("citations")
    assert summary["bibtex"] == category_counts("bibtex")
