"""Code style, code width and operator rules through render: the configured code width and the reviewer summary."""
import json

import kvtlint
from conftest import category_counts

WIDE = "\\begin{Sinput}\n" + "a" * 50 + "\n" + "b" * 40 + "\n\\end{Sinput}\n"


def findings(files, rule_prefix, **options):
    report = json.loads(kvtlint.render(files, output="json", **options))
    return [v for v in report["violations"] if v["rule_id"].startswith(rule_prefix)]


def test_code_width_comes_from_the_config_file(hermetic_cwd):
    assert findings([("paper.tex", WIDE)], "KVT-WIDTH") == []
    (hermetic_cwd / ".kvt-lint.toml").write_text("code_width = 40\n", encoding="utf-8")
    found = findings([("paper.tex", WIDE)], "KVT-WIDTH")
    assert [(v["line"], v["column"], v["suggestion"]) for v in found] == [
        (2, 50, "Wrap or reflow the code line to fit in 40 columns.")
    ]


def test_code_width_counts_characters_not_bytes(hermetic_cwd):
    (hermetic_cwd / ".kvt-lint.toml").write_text("code_width = 10\n", encoding="utf-8")
    text = "\\begin{Sinput}\nx <- 'äöüäöü'\nx <- 'äöüäöüä'\n\\end{Sinput}\n"
    found = findings([("paper.tex", text)], "KVT-WIDTH")
    assert [(v["line"], v["column"]) for v in found] == [(2, 13), (3, 14)]
    assert findings([("paper.tex", text)], "KVT-WIDTH", ignore_rules="KVT-WIDTH-001") == []


def categories(files):
    report = json.loads(kvtlint.render(files, mode="reviewer", output="json"))
    by_id = {c["category_id"]: c for c in report["categories"]}
    return {
        key: (by_id[key]["status"], by_id[key]["rules_applied"], by_id[key]["rules_passed"])
        for key in ("code_style", "code_width", "operators")
    }, report


def test_reviewer_report_counts_the_three_categories():
    tex = (
        "\\documentclass{kvt}\n\\begin{document}\n"
        "The p-value is small.\n"
        "\\begin{Sinput}\nR> x <- 1 # set x\n\\end{Sinput}\n"
        "\\end{document}\n"
    )
    summary, _ = categories([("paper.tex", tex)])
    assert summary == {
        "code_style": category_counts("code_style", failing=1),
        "code_width": category_counts("code_width"),
        "operators": category_counts("operators", failing=1),
    }


def test_reviewer_report_for_r_markdown_alone_skips_the_blank_line_rule():
    summary, report = categories([("paper.Rmd", "Some $X^T y$ here.\n")])
    assert summary == {
        "code_style": category_counts("code_style"),
        "code_width": category_counts("code_width"),
        "operators": category_counts("operators", failing=1, not_run=1),
    }
    skipped = {s["rule_id"]: s["reason"] for s in report["skipped_rules"]}
    assert skipped["KVT-OPER-003"] == "format mismatch (rule formats=['rnw', 'tex']; inputs=['rmd'])"


def test_operator_alias_defined_in_tex_is_reported_in_r_markdown():
    files = [
        ("macros.tex", "\\newcommand{\\PP}{\\mathbb{P}}\n"),
        ("paper.Rmd", "---\ntitle: x\n---\n\nFirst.\n\nThen $\\PP(X)$ and $P(x)$.\n"),
    ]
    found = findings(files, "KVT-OPER-004")
    assert [(v["file"], v["line"], v["column"]) for v in found] == [
        ("macros.tex", 1, 1),
        ("paper.Rmd", 7, 7),
        ("paper.Rmd", 7, 20),
    ]
