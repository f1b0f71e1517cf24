"""The pieces of scripts/fix_check.py that decide a paper's verdict without TeX:
the Sweave conversion, reading and applying --diff, and the comparison of the
text a PDF prints before and after fixing."""
import importlib.util
import os
import sys

import pytest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "scripts", "fix_check.py")
spec = importlib.util.spec_from_file_location("fix_check", SCRIPT)
fix_check = importlib.util.module_from_spec(spec)
sys.modules["fix_check"] = fix_check  # dataclasses look their module up there
spec.loader.exec_module(fix_check)


def test_sweave_conversion_keeps_lines_and_hides_hidden_chunks(tmp_path):
    source = tmp_path / "paper.Rnw"
    source.write_text(
        "\\documentclass{article}\n"
        "<<setup, echo=FALSE>>=\n"
        "library(zoo)\n"
        "@\n"
        "\\begin{document}\n"
        "\\SweaveOpts{echo=F}\n"
        "<<quiet>>=\n"
        "x <- 1\n"
        "@\n"
        "<<shown, echo=true>>=\n"
        "y <- {2}\n"
        "@ text after the chunk\n"
        "We have $n = \\Sexpr{nrow(d[{1}])}$ rows.\n"
        "\\end{document}\n",
        encoding="utf-8",
    )
    lines = fix_check.sweave_to_tex(source).read_text(encoding="utf-8").splitlines()
    assert len(lines) == 14  # line numbers of the .Rnw hold in the .tex
    assert lines[1:4] == ["%", "%", "%"]  # echo=FALSE: not shown, no paragraph break
    assert lines[4] == "\\usepackage{Sweave}\\begin{document}"
    assert lines[6:9] == ["%", "%", "%"]  # echo=F from \SweaveOpts, as R reads F
    assert lines[9:12] == ["\\begin{verbatim}", "y <- {2}", "\\end{verbatim}"]
    assert lines[12] == "We have $n = 1$ rows."


def test_sweave_conversion_leaves_style_file_to_papers_that_name_it(tmp_path):
    # Sweave itself reads "%% need no \usepackage{Sweave}" as the paper's choice.
    source = tmp_path / "paper.Rnw"
    source.write_text("%% need no \\usepackage{Sweave}\n\\begin{document}\n\\end{document}\n",
                      encoding="utf-8")
    text = fix_check.sweave_to_tex(source).read_text(encoding="utf-8")
    assert "\\usepackage{Sweave}\\begin{document}" not in text


DIFF = (
    "--- a.tex\n+++ a.tex\n"
    "@@ -1,3 +1,3 @@\n"
    " one\n-We use R here.\n+We use \\proglang{R} here.\n three\n"
    "@@ -5,0 +6,1 @@\n+added\n"
    "--- b.bib\n+++ b.bib\n"
    "@@ -1,1 +1,1 @@\n-x\n\\ No newline at end of file\n+y\n\\ No newline at end of file\n"
)


def test_diff_is_read_and_applied_as_patch_would():
    hunks = fix_check.parse_diff(DIFF)
    before = "one\nWe use R here.\nthree\nfour\nfive\n"
    after = fix_check.apply_diff(before, hunks["a.tex"])
    assert after == "one\nWe use \\proglang{R} here.\nthree\nfour\nfive\nadded\n"
    assert fix_check.apply_diff("x", hunks["b.bib"]) == "y"
    with pytest.raises(ValueError):  # a hunk that does not match is never applied blindly
        fix_check.apply_diff("one\nother\nthree\n", hunks["a.tex"])
    first = hunks["a.tex"][0][4]
    assert (first.old, first.new) == (["We use R here.\n"], ["We use \\proglang{R} here.\n"])


def allowed_from(*lines):
    return {w.casefold() for line in lines for w in fix_check.source_words(line, "a.tex")}


@pytest.mark.parametrize(
    "before, after, allowed, unexplained",
    [
        # A fix's own words may change; so may numbers (pages, references).
        ("We use R here, see page 3.", "We use R here, see page 4.", set(), []),
        ("into equation (5) and", "into Equation 5 and",
         allowed_from("-equation (\\ref{a})", "+Equation~\\ref{a}"), []),
        # A word broken differently at a line end, or hyphenated, is the same text.
        ("the manu-\nscript is long", "the manuscript is long", set(), []),
        ("see http://www.r-\nproject.org/ now", "see http://www.r-project.org/ now", set(), []),
        # A float placed elsewhere moves its words; nothing is lost.
        ("A B Table one two C D", "A B C D Table one two", set(), ["moved"]),
        # A word no fix holds, lost or gained, is reported.
        ("We use R here.", "We use C here.", allowed_from("+\\proglang{R}"), ["C"]),
        ("in Section 3 we", "in Section~3 we", allowed_from("+Section~\\ref{s}"), ["Section~3"]),
        # A doubled word is reported even where a fix explains the word.
        ("into equation (5)", "into Equation Equation 5",
         allowed_from("+Equation Equation~\\ref{a}"), ["Equation Equation"]),
    ],
)
def test_text_changes_outside_fixes(before, after, allowed, unexplained):
    changes = fix_check.compare_texts(before, after, allowed)
    if unexplained == ["moved"]:
        assert changes == []
        return
    assert len(changes) == len(unexplained)
    for change, word in zip(changes, unexplained):
        assert word in change.words
