"""Cross-reference and typography rules through render: labels referenced from
another file of the submission, and the reviewer summary of both categories."""
import json

import kvtlint
from conftest import category_counts


MAIN = r"""\documentclass[article]{kvt}
\begin{document}
\begin{equation}
  y = a + b x \label{eq:main}
\end{equation}
\begin{figure}
  \includegraphics{fit}
  \caption{The fit.}
  \label{fig:fit}
\end{figure}
\begin{table}
  \begin{tabular}{l} x \end{tabular}
  \caption{Coefficients.}
  \label{tab:coef}
\end{table}
\end{document}
"""

SWEAVE = r"""The fit is in Figure~\ref{fig:fit}.
<<fit>>=
fit <- lm(y ~ x)
@
"""

RMD = """---
title: "Notes"
---

Equation~\\ref{eq:main} and Table~\\ref{tab:coef} hold.
"""


def findings(files, **kwargs):
    report = json.loads(kvtlint.render(files, output="json", **kwargs))
    return report, [(v["file"], v["rule_id"], v["line"]) for v in report["violations"]
                    if v["rule_id"].startswith(("KVT-XREF", "KVT-TYPO"))]


def test_labels_referenced_from_other_files_count():
    _, alone = findings([("main.tex", MAIN)])
    assert sorted(alone) == [
        ("main.tex", "KVT-XREF-004", 3),
        ("main.tex", "KVT-XREF-005", 6),
        ("main.tex", "KVT-XREF-005", 11),
    ]
    _, together = findings([("main.tex", MAIN), ("analysis.Rnw", SWEAVE), ("notes.Rmd", RMD)])
    assert together == []


def test_findings_in_r_markdown_carry_file_lines():
    _, found = findings([("main.tex", MAIN), ("notes.Rmd", RMD + "\nSee Fig.~\\ref{fig:fit}.\n")])
    assert found == [("notes.Rmd", "KVT-XREF-007", 7)]


def test_reviewer_report_counts_both_categories():
    text = MAIN.replace(r"\caption{The fit.}", r"\caption{The fit}")
    report = json.loads(kvtlint.render([("main.tex", text), ("notes.Rmd", RMD)],
                                       mode="reviewer", output="json"))
    by_id = {c["category_id"]: c for c in report["categories"]}
    crossrefs, typography = by_id["crossrefs"], by_id["typography"]
    # fig:fit is no longer referenced; the other six cross-reference rules pass.
    assert (crossrefs["status"], crossrefs["rules_applied"], crossrefs["rules_passed"]) == category_counts(
        "crossrefs", failing=1)
    assert (typography["status"], typography["rules_applied"], typography["rules_passed"]) == category_counts(
        "typography", failing=1)
    clean = json.loads(kvtlint.render([("main.tex", MAIN), ("analysis.Rnw", SWEAVE), ("notes.Rmd", RMD)],
                                      mode="reviewer", output="json"))
    by_id = {c["category_id"]: c for c in clean["categories"]}
    for key in ("crossrefs", "typography"):
        assert (by_id[key]["status"], by_id[key]["rules_applied"], by_id[key]["rules_passed"]) == category_counts(key)
