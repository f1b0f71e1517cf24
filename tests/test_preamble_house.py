import json

import kvtlint
from conftest import category_counts

PRE_IDS = [f"KVT-PRE-00{i}" for i in range(1, 9)]

MANUSCRIPT = r"""\documentclass[article]{kvt}
\author{Jane Doe}
\title{A Title}
\Abstract{We study ordinal kinetics.}
\Keywords{ordinal data}
\begin{document}
See, e.g. the manual \cite{k}.
\end{document}
"""

BIB = "@book{k, title = {T}, edition = {2nd}}\n"


def report_of(files):
    return json.loads(kvtlint.render(files, mode="reviewer", output="json"))


def own_findings(report):
    """The preamble and house-style findings; other families report on these texts too."""
    return sorted(
        v["rule_id"] for v in report["violations"] if v["rule_id"].startswith(("KVT-PRE-", "KVT-HOUSE-"))
    )


def category(report, category_id):
    (found,) = [c for c in report["categories"] if c["category_id"] == category_id]
    return found["status"], found["rules_applied"], found["rules_passed"]


def test_preamble_rules_need_a_tex_file():
    report = report_of([("refs.bib", BIB), ("notes.Rmd", "See, e.g. the manual.\n")])
    reason = "format mismatch (rule formats=['rnw', 'tex']; inputs=['bib', 'rmd'])"
    skipped = {s["rule_id"]: s["reason"] for s in report["skipped_rules"]}
    assert {rule: skipped.get(rule) for rule in PRE_IDS} == {rule: reason for rule in PRE_IDS}
    assert category(report, "preamble") == ("SKIPPED", 0, 0)
    # The house-style rules run on the R Markdown prose and the bibliography.
    assert category(report, "house_style") == category_counts("house_style", failing=1)
    assert own_findings(report) == ["KVT-HOUSE-001"]


def test_reviewer_report_counts_preamble_and_house_style():
    report = report_of([("paper.tex", MANUSCRIPT), ("refs.bib", BIB)])
    assert category(report, "preamble") == category_counts("preamble", failing=1)
    assert category(report, "house_style") == category_counts("house_style", failing=1)
    assert own_findings(report) == ["KVT-HOUSE-001", "KVT-PRE-002"]

    fixed = MANUSCRIPT.replace(r"\Keywords", r"\Address{Jane Doe}" + "\n" + r"\Keywords")
    fixed = fixed.replace("e.g. the", "e.g., the")
    report = report_of([("paper.tex", fixed), ("refs.bib", BIB)])
    assert category(report, "preamble") == category_counts("preamble")
    assert category(report, "house_style") == category_counts("house_style")
