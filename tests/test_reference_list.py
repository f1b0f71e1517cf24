"""Naming and reference-list rules through render: reviewer counts and which entries are examined."""
import json

import kvtlint
from conftest import category_counts

PAPER = (
    "\\documentclass[article]{kvt}\n\\begin{document}\n"
    "Written in matlab, see \\citep[see][p.~2]{Smith05} and \\citet{clean}.\n"
    "\\end{document}\n"
)
BIB = (
    "@article{smith05, title = {fitting models in R}, journal = {JASA}}\n"
    "@article{clean, title = {Clean Title}, journal = {Journal of Statistics}, year = 1990}\n"
    "@article{uncited, title = {another bad title}, publisher = {Wiley}}\n"
)


def report_of(files, **kwargs):
    return json.loads(kvtlint.render(files, output="json", **kwargs))


def category(report, key):
    return next(c for c in report["categories"] if c["category_id"] == key)


def findings(report, prefix):
    return sorted(
        (v["rule_id"], v["line"], v["suggestion"])
        for v in report["violations"]
        if v["rule_id"].startswith(prefix)
    )


def test_reviewer_report_counts_naming_and_references():
    empty = report_of([], mode="reviewer")
    assert category(empty, "naming")["status"] == "SKIPPED"
    assert category(empty, "references")["status"] == "SKIPPED"

    report = report_of([("paper.tex", PAPER), ("refs.bib", BIB)], mode="reviewer")
    naming = category(report, "naming")
    references = category(report, "references")
    assert (naming["status"], naming["rules_applied"], naming["rules_passed"]) == category_counts(
        "naming", failing=2)
    # REFS-001, -003, -004 and -006 fire on smith05; -005 and -007 pass.
    assert (references["status"], references["rules_applied"], references["rules_passed"]) == category_counts(
        "references", failing=4)

    clean = report_of([("paper.tex", "Plain text.\n"), ("refs.bib", BIB)], mode="reviewer")
    naming = category(clean, "naming")
    assert (naming["status"], naming["rules_applied"], naming["rules_passed"]) == category_counts("naming")
    assert category(clean, "references")["status"] == "PASS"


def test_only_cited_entries_are_examined():
    cited = report_of([("paper.tex", PAPER), ("refs.bib", BIB)])
    assert findings(cited, "KVT-REFS") == [
        ("KVT-REFS-001", 1, "Add a year field to entry 'smith05'."),
        ("KVT-REFS-003", 1, "Add a doi field to entry 'smith05' if one is available."),
        ("KVT-REFS-004", 1, "Wrap 'R' in \\proglang{R} in the title of entry 'smith05'."),
        ("KVT-REFS-006", 1, "Capitalize the first word of the title."),
    ]
    assert findings(cited, "KVT-NAME") == [
        ("KVT-NAME-001", 3, "Use canonical form 'MATLAB' instead of 'matlab'."),
        ("KVT-NAME-002", 1, "Replace journal 'JASA' with 'Journal of the American Statistical Association'."),
    ]

    # Without any TeX document every entry of the library is examined.
    alone = report_of([("refs.bib", BIB)])
    assert ("KVT-REFS-006", 3, "Capitalize the first word of the title.") in findings(alone, "KVT-REFS")
    assert ("KVT-NAME-002", 3, "Replace publisher 'Wiley' with 'John Wiley & Sons'.") in findings(
        alone, "KVT-NAME"
    )

    # \nocite{*} cites everything.
    everything = report_of([("paper.tex", "\\nocite{*}\n"), ("refs.bib", BIB)])
    assert findings(everything, "KVT-REFS") == findings(alone, "KVT-REFS")


def test_fixes_reach_the_bib_file_in_sarif():
    sarif = json.loads(kvtlint.render([("paper.tex", PAPER), ("refs.bib", BIB)], output="sarif"))
    [result] = [r for r in sarif["runs"][0]["results"] if r["ruleId"] == "KVT-NAME-002"]
    change = result["fixes"][0]["artifactChanges"][0]
    offset = BIB.index("JASA")
    assert change["replacements"][0] == {
        "deletedRegion": {"byteLength": 4, "byteOffset": offset},
        "insertedContent": {"text": "Journal of the American Statistical Association"},
    }
