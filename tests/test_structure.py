"""Structure rules through render: they read whole TeX articles, never R Markdown paragraphs."""
import json

import kvtlint

from conftest import category_counts, fixture_text

STRUCT_IDS = ["KVT-STRUCT-00%d" % n for n in range(1, 7)]

# Every structure rule would report something here if it read the paragraph.
RMD = (
    "---\n"
    "title: \"Skeletons\"\n"
    "---\n"
    "\n"
    "\\author{Jane Doe and John Smith}\n"
    "\n"
    "\\section{Methods}\n"
    "\n"
    "\\section*{Acknowledgements}\n"
    "\n"
    "\\begin{thebibliography}{9}\\bibitem{a} A.\\end{thebibliography}\n"
    "\n"
    "\\bibliography{refs}\n"
    "\n"
    "\\begin{appendix}\\section{Appendix}\\end{appendix}\n"
)

CLEAN_TEX = (
    "\\documentclass[article]{kvt}\n"
    "\\author{Jane Doe \\And John Smith\\\\Dept. of Land and Sea}\n"
    "\\begin{document}\n"
    "\\section{Introduction}\n"
    "\\section{Summary and discussion}\n"
    "\\section*{Acknowledgments}\n"
    "\\bibliography{refs}\n"
    "\\newpage\n"
    "\\begin{appendix}\\section{More technical details}\\end{appendix}\n"
    "\\end{document}\n"
)


def report_of(files, **options):
    return json.loads(kvtlint.render(files, output="json", mode="reviewer", **options))


def structure(report):
    return next(c for c in report["categories"] if c["category_id"] == "structure")


def struct_findings(report):
    return [(v["file"], v["rule_id"], v["line"]) for v in report["violations"] if v["rule_id"].startswith("KVT-STRUCT")]


def test_rmd_only_submission_counts_the_rules_as_passed_without_running_them():
    report = report_of([("paper.Rmd", RMD)])
    assert struct_findings(report) == []
    category = structure(report)
    assert (category["status"], category["rules_applied"], category["rules_passed"]) == category_counts("structure")
    assert not [s for s in report["skipped_rules"] if s["rule_id"] in STRUCT_IDS]


def test_rmd_paragraphs_are_not_read_beside_a_tex_file():
    report = report_of([("paper.Rmd", RMD), ("paper.tex", CLEAN_TEX)])
    assert struct_findings(report) == []
    assert structure(report)["status"] == "PASS"

    report = report_of([("paper.Rmd", RMD), ("other.tex", "\\author{A and B}\n")])
    assert struct_findings(report) == [("other.tex", "KVT-STRUCT-005", 1)]


def test_reviewer_report_counts_applied_and_passed_rules():
    category = structure(report_of([("paper.tex", CLEAN_TEX)]))
    assert (category["status"], category["rules_applied"], category["rules_passed"]) == category_counts("structure")

    # The family fixture has no appendix: four rules fail, the two appendix rules pass.
    report = report_of([("structure.tex", fixture_text("rules/structure.tex"))])
    category = structure(report)
    assert (category["status"], category["rules_applied"], category["rules_passed"]) == category_counts(
        "structure", failing=4)
    assert sorted({f[1] for f in struct_findings(report)}) == [STRUCT_IDS[i] for i in (0, 1, 3, 4)]

    # Ignored rules are neither applied nor passed.
    report = report_of([("paper.tex", CLEAN_TEX)], ignore_rules=",".join(STRUCT_IDS[:2]))
    assert (structure(report)["status"], structure(report)["rules_applied"], structure(report)["rules_passed"]) == (
        category_counts("structure", not_run=2))



def test_sweave_fixes_point_into_the_submitted_file():
    text = fixture_text("rules/structure.Rnw").encode("utf-8")
    sarif = json.loads(kvtlint.render([("paper.Rnw", text.decode("utf-8"))], output="sarif"))
    fixes = {}
    for result in sarif["runs"][0]["results"]:
        if result["ruleId"].startswith("KVT-STRUCT"):
            [replacement] = result["fixes"][0]["artifactChanges"][0]["replacements"]
            fixes[result["ruleId"]] = replacement
    assert set(fixes) == {"KVT-STRUCT-002", "KVT-STRUCT-005", "KVT-STRUCT-006"}

    def deleted(rule_id):
        region = fixes[rule_id]["deletedRegion"]
        return text[region["byteOffset"] : region["byteOffset"] + region["byteLength"]]

    assert deleted("KVT-STRUCT-002") == b"Acknowledgements"
    assert fixes["KVT-STRUCT-002"]["insertedContent"]["text"] == "Acknowledgments"
    assert deleted("KVT-STRUCT-005") == b"and"
    offset = fixes["KVT-STRUCT-006"]["deletedRegion"]["byteOffset"]
    assert deleted("KVT-STRUCT-006") == b"" and text[offset:].startswith(b"\\begin{appendix}")
