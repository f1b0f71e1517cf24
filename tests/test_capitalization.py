"""Capitalization and abbreviation rules through render: the title rule over the
whole submission, and the reviewer report's categories."""
import json

import kvtlint
from conftest import category_counts


def _findings(files, prefix):
    report = json.loads(kvtlint.render(files, output="json"))
    return [(v["file"], v["line"], v["column"], v["rule_id"], v["suggestion"])
            for v in report["violations"] if v["rule_id"].startswith(prefix)]


def test_title_package_marked_up_in_another_file():
    title = ("main.tex", "\\documentclass{kvt}\n\\title{Fitting Models with mypkg}\n")
    alone = _findings([title], "KVT-CAP-001")
    assert alone == [("main.tex", 2, 1, "KVT-CAP-001",
                      "Use title style: capitalise principal words in the title "
                      "(found lowercase 'mypkg').")]
    software = ("software.tex", "The package \\pkg{mypkg} does the work.\n")
    assert _findings([title, software], "KVT-CAP-001") == []
    # The order of the files does not matter: names are gathered before any title is read.
    assert _findings([software, title], "KVT-CAP-001") == []


def test_title_package_marked_up_in_r_markdown():
    title = ("main.tex", "\\title{Fitting Models with mypkg}\n")
    notes = ("notes.Rmd", "---\ntitle: x\n---\n\nWe use \\pkg{mypkg} here.\n")
    assert _findings([title, notes], "KVT-CAP-001") == []


def _categories(files):
    report = json.loads(kvtlint.render(files, mode="reviewer", output="json"))
    return {c["category_id"]: (c["status"], c["rules_applied"], c["rules_passed"])
            for c in report["categories"]}


def test_reviewer_report_counts_the_categories():
    clean = ("paper.tex", "\\documentclass{kvt}\n\\title{Fitting Count Models}\n"
             "\\Keywords{count data, R}\n\\begin{document}\n\\section{Model fitting}\n"
             "Data from the USA.\n\\end{document}\n")
    categories = _categories([clean])
    assert categories["capitalization"] == category_counts("capitalization")
    assert categories["abbreviations"] == category_counts("abbreviations")

    faulty = ("paper.tex", "\\documentclass{kvt}\n\\title{fitting count models}\n"
              "\\Keywords{Count Data, R}\n\\begin{document}\n\\section{Model Fitting}\n"
              "Data from the U.S.A.\n\\end{document}\n")
    categories = _categories([faulty])
    assert categories["capitalization"] == category_counts("capitalization", failing=3)
    assert categories["abbreviations"] == category_counts("abbreviations", failing=1)

    # R Markdown alone: the title rule runs over its fragments, the others too.
    rmd = ("paper.Rmd", "---\ntitle: x\n---\n\nData from the U.S.A.\n")
    categories = _categories([rmd])
    assert categories["capitalization"] == category_counts("capitalization")
    assert categories["abbreviations"] == category_counts("abbreviations", failing=1)
