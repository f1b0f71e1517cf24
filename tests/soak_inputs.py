"""Varied render calls for the memory checks: fixture manuscripts, cut-down
and combined submissions, every output format and mode, and calls that fail."""
import itertools
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

SMALL_TEX = "\\documentclass[article]{kvt}\n\\begin{document}\nSee \\cite{a}, e.g. here.\n\\end{document}\n"
SMALL_BIB = "@article{a, author = {Doe, Jane}, title = {A Title}, year = 2020}\n"
SMALL_RMD = "---\ntitle: A Title\n---\n\n# Intro\n\nSee [@a] and `r 1+1`.\n\n```{r}\nx <- 1\n```\n"
SMALL_RNW = "\\documentclass{kvt}\n\\begin{document}\n<<a, echo=FALSE>>=\nx <- 1\n@\n\\Sexpr{x}\n\\end{document}\n"


def _read(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def fixture_files():
    found = []
    for folder, _, names in os.walk(FIXTURES):
        for name in sorted(names):
            if name.endswith((".tex", ".bib", ".Rmd", ".Rnw")):
                path = os.path.join(folder, name)
                found.append((name, _read(path)))
    return sorted(found)


def cases():
    """An endless cycle of (args, kwargs, expected exception or None)."""
    fixtures = fixture_files()
    submissions = [[("paper.tex", SMALL_TEX)], [("refs.bib", SMALL_BIB)], [("notes.Rmd", SMALL_RMD)],
                   [("analysis.Rnw", SMALL_RNW)],
                   [("paper.tex", SMALL_TEX), ("refs.bib", SMALL_BIB), ("notes.Rmd", SMALL_RMD)],
                   [("paper.tex", SMALL_TEX[: len(SMALL_TEX) // 2])], [("paper.tex", "")],
                   [("paper.tex", "\\section{Été — ünïcode}\n" * 3)]]
    # Each fixture alone, and cut short; these are slower, so fewer of them.
    for name, text in fixtures:
        submissions.append([(name, text)])
        submissions.append([(name, text[: len(text) // 3])])
    options = [{}, {"output": "json"}, {"output": "html", "mode": "reviewer"}, {"output": "sarif"},
               {"mode": "reviewer", "ignore_rules": "KVT-CITE-001, KVT-TYPO-001"},
               {"min_confidence": "high", "fail_on": "error", "verbose": False}]
    failures = [(([("paper.docx", "x")],), {}, ValueError), (("paper.tex",), {}, TypeError),
                (([("paper.tex", 1)],), {}, TypeError), (([("paper.tex", SMALL_TEX)],), {"mode": 3}, TypeError),
                (([("paper.tex", "\ud800")],), {}, ValueError),
                (([("paper.tex", SMALL_TEX)],), {"nonsense": 1}, TypeError)]
    small = [(s, o) for s, o in itertools.product(submissions[:8], options)]
    large = [(s, o) for s, o in zip(submissions[8:], itertools.cycle(options))]
    for i in itertools.count():
        if i % 50 == 0:
            yield failures[(i // 50) % len(failures)]
        elif i % 10 == 0 and large:
            submission, opts = large[(i // 10) % len(large)]
            yield (submission,), opts, None
        else:
            submission, opts = small[i % len(small)]
            yield (submission,), opts, None


def call(kvtlint, case):
    args, kwargs, expected = case
    if expected is None:
        return kvtlint.render(*args, **kwargs)
    try:
        kvtlint.render(*args, **kwargs)
    except expected:
        return None
    raise AssertionError(f"render{args!r:.60} {kwargs} did not raise {expected.__name__}")
