#!/usr/bin/env python3
"""Compile real papers before and after `kvt-lint --fix`.

A fix must never break a paper: applying every offered fix to a paper that
compiled must leave a paper that compiles and prints what it printed, with
only the words a fix meant to change changed. This script checks that on real
manuscripts, fetched at every run with `apt-get download` into a temporary
folder outside the repository: Sweave vignettes of Debian's R packages, R
Markdown vignettes, and LaTeX articles from TeX documentation packages, each
with the `.bib` files it cites when the package ships them.

For each paper it
  1. copies the paper's folder twice, runs `kvt-lint --diff` and then
     `kvt-lint --fix` on the second copy (the main file and its databases),
     and checks that the diff is exactly the change --fix made;
  2. turns the main file into LaTeX the same way in both copies (`.Rnw`
     without R: chunks as verbatim, `\\Sexpr` as a placeholder; `.Rmd` through
     pandoc, chunks as plain code blocks, citations through natbib), with a
     stand-in journal class (scripts/fix_check/kvt.cls) under the journal's
     name and under any class name TeX Live does not know;
  3. compiles both with pdflatex (and bibtex when the paper has a database),
     and compares the words `pdftotext` reads from the two PDFs: a word may
     change only where a fix's hunk holds it (the words of the diff's -/+
     lines, TeX markup stripped); a word that newly doubles ("Equation
     Equation") is reported too.

It prints a table and exits 1 when a paper that compiled before does not
compile after, or its text changed outside a fix (2 on a usage or set-up
error). A paper that does not compile before is listed, not counted.

    scripts/fix_check.py [--ci] [--kvt-lint PATH] [--jobs N] [--only TEXT] [--keep]

Needs root or sudo to install what is missing (TeX Live, poppler-utils,
pandoc) and network access to Debian's archive. Python 3 standard library only.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import dataclasses
import difflib
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
from pathlib import Path

HERE = Path(__file__).resolve().parent
STAND_INS = HERE / "fix_check"
JOURNAL_CLASS = "kvt"

R_SITE = "usr/lib/R/site-library"
R_LIB = "usr/lib/R/library"
TEX_DOC = "usr/share/doc/texlive-doc"


@dataclasses.dataclass(frozen=True)
class Paper:
    package: str  # the Debian package that ships it
    path: str  # the main file inside the package (a trailing .gz is unpacked)
    ci: bool = False  # in the CI set

    @property
    def name(self) -> str:
        """The package and file; for TeX documentation, the file's folder too
        (many are called example.tex)."""
        path = Path(self.path[:-3] if self.path.endswith(".gz") else self.path)
        if self.package.startswith("texlive-"):
            return f"{self.package.removeprefix('texlive-')}/{path.parent.name}/{path.name}"
        return f"{self.package.removeprefix('r-cran-')}/{path.name}"


# The papers, fixed so that runs compare. The CI set holds every kind (Sweave
# with the journal's class and with article/amsart, R Markdown, LaTeX with
# BibTeX databases) and stays within a few minutes.
PAPERS: list[Paper] = [
    # Sweave vignettes written for the journal's class.
    Paper("r-cran-zoo", f"{R_SITE}/zoo/doc/zoo.Rnw", ci=True),
    Paper("r-cran-zoo", f"{R_SITE}/zoo/doc/zoo-quickref.Rnw"),
    Paper("r-cran-zoo", f"{R_SITE}/zoo/doc/zoo-read.Rnw"),
    Paper("r-cran-sandwich", f"{R_SITE}/sandwich/doc/sandwich.Rnw", ci=True),
    Paper("r-cran-sandwich", f"{R_SITE}/sandwich/doc/sandwich-OOP.Rnw"),
    Paper("r-cran-aer", f"{R_SITE}/AER/doc/AER.Rnw"),
    Paper("r-cran-vcd", f"{R_SITE}/vcd/doc/residual-shadings.Rnw"),
    Paper("r-cran-vcd", f"{R_SITE}/vcd/doc/strucplot.Rnw"),
    Paper("r-cran-party", f"{R_SITE}/party/doc/party.Rnw", ci=True),
    Paper("r-cran-party", f"{R_SITE}/party/doc/MOB.Rnw"),
    Paper("r-cran-partykit", f"{R_SITE}/partykit/doc/partykit.Rnw", ci=True),
    Paper("r-cran-partykit", f"{R_SITE}/partykit/doc/ctree.Rnw"),
    Paper("r-cran-partykit", f"{R_SITE}/partykit/doc/mob.Rnw"),
    Paper("r-cran-pscl", f"{R_SITE}/pscl/doc/countreg.Rnw"),
    Paper("r-cran-lme4", f"{R_SITE}/lme4/doc/lmer.Rnw"),
    Paper("r-cran-coin", f"{R_SITE}/coin/doc/MAXtest.Rnw"),
    Paper("r-cran-coin", f"{R_SITE}/coin/doc/Implementation.Rnw"),
    Paper("r-cran-rcppeigen", f"{R_SITE}/RcppEigen/doc/RcppEigen-Introduction.Rnw"),
    # Sweave vignettes written with article or amsart (knitr's Theory too).
    Paper("r-cran-lmtest", f"{R_SITE}/lmtest/doc/lmtest-intro.Rnw", ci=True),
    Paper("r-cran-strucchange", f"{R_SITE}/strucchange/doc/strucchange-intro.Rnw"),
    Paper("r-cran-coin", f"{R_SITE}/coin/doc/LegoCondInf.Rnw"),
    Paper("r-cran-mvtnorm", f"{R_SITE}/mvtnorm/doc/MVT_Rnews.Rnw", ci=True),
    Paper("r-cran-xts", f"{R_SITE}/xts/doc/xts.Rnw", ci=True),
    Paper("r-cran-survival", f"{R_LIB}/survival/doc/timedep.Rnw"),
    Paper("r-cran-survival", f"{R_LIB}/survival/doc/concordance.Rnw"),
    Paper("r-cran-survival", f"{R_LIB}/survival/doc/adjcurve.Rnw"),
    Paper("r-cran-survival", f"{R_LIB}/survival/doc/compete.Rnw"),
    Paper("r-cran-lme4", f"{R_SITE}/lme4/doc/Theory.Rnw"),
    Paper("r-cran-expm", f"{R_SITE}/expm/doc/expm.Rnw"),
    # R Markdown vignettes.
    Paper("r-cran-knitr", f"{R_SITE}/knitr/doc/knitr-intro.Rmd", ci=True),
    Paper("r-cran-knitr", f"{R_SITE}/knitr/doc/knit_print.Rmd"),
    Paper("r-cran-rmarkdown", f"{R_SITE}/rmarkdown/doc/rmarkdown.Rmd", ci=True),
    Paper("r-cran-dplyr", f"{R_SITE}/dplyr/doc/dplyr.Rmd", ci=True),
    Paper("r-cran-dplyr", f"{R_SITE}/dplyr/doc/programming.Rmd"),
    Paper("r-cran-tidyr", f"{R_SITE}/tidyr/doc/tidy-data.Rmd"),
    Paper("r-cran-tidyr", f"{R_SITE}/tidyr/doc/pivot.Rmd"),
    Paper("r-cran-plm", f"{R_SITE}/plm/doc/A_plmPackage.Rmd"),
    Paper("r-cran-data.table", f"{R_SITE}/data.table/doc/datatable-intro.Rmd"),
    Paper("r-cran-formatr", f"{R_SITE}/formatR/doc/formatR.Rmd"),
    # LaTeX articles of TeX documentation packages, with their databases.
    Paper("texlive-base", f"{TEX_DOC}/bibtex/base/btxdoc.tex.gz", ci=True),
    Paper("texlive-base", f"{TEX_DOC}/bibtex/base/btxhak.tex.gz"),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/apacite/apacxmpl.tex.gz"),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/urlbst/urlbst.tex.gz", ci=True),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/newcastle-bst/newcastle-bst.tex.gz"),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/zootaxa-bst/example.tex.gz", ci=True),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/apalike-ejor/example.tex.gz", ci=True),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/bestpapers/bestpapers-guide.tex.gz"),
    Paper("texlive-bibtex-extra", f"{TEX_DOC}/bibtex/economic/ier-bib-test.tex"),
]

# What compiling needs, by Debian package. pandoc only when R Markdown is checked.
TEX_PACKAGES = ["texlive-latex-base", "texlive-latex-recommended", "texlive-latex-extra",
                "texlive-bibtex-extra", "texlive-fonts-recommended", "lmodern", "poppler-utils"]
RMD_PACKAGES = ["pandoc"]

COMMAND_SECONDS = 300  # one pdflatex, bibtex, pandoc or kvt-lint run

log_lock = threading.Lock()


def say(message: str) -> None:
    with log_lock:
        print(message, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- set-up


class SetupError(Exception):
    """Something the check needs is missing: exit code 2."""


def sudo() -> list[str]:
    return [] if os.geteuid() == 0 else ["sudo"]


def install_missing(packages: list[str]) -> None:
    missing = []
    for package in packages:
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                                capture_output=True, text=True)
        if "install ok installed" not in status.stdout:
            missing.append(package)
    if not missing:
        return
    say(f"fix-check: installing {' '.join(missing)}")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo() + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing]
    if subprocess.run(install, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(sudo() + ["apt-get", "update", "-qq"], env=env, check=False)
        if subprocess.run(install, env=env, stdout=subprocess.DEVNULL).returncode != 0:
            raise SetupError(f"cannot install {' '.join(missing)}")


def download(packages: list[str], folder: Path) -> dict[str, Path]:
    """Downloads and unpacks each package; returns the unpacked root of each
    one that could be had."""
    debs = folder / "debs"
    debs.mkdir(parents=True, exist_ok=True)

    def fetch(names: list[str]) -> bool:
        return subprocess.run(["apt-get", "download", "-qq", *names], cwd=debs,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    if not fetch(packages):
        subprocess.run(sudo() + ["apt-get", "update", "-qq"], check=False)
        if not fetch(packages):
            for name in packages:  # fetch what can be had; report the rest
                if not fetch([name]):
                    say(f"fix-check: cannot download {name}")
    roots = {}
    for deb in sorted(debs.glob("*.deb")):
        name = deb.name.split("_", 1)[0]
        if name not in packages:
            continue
        root = folder / "pkgs" / name
        if not root.exists():
            root.mkdir(parents=True)
            subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        roots[name] = root
    return roots


# ----------------------------------------------------------- conversions

CHUNK_START = re.compile(r"^\s*<<(.*)>>=")
CHUNK_END = re.compile(r"^\s*@")
# As Sweave itself, a paper that names the style file even in a comment
# ("%% need no \\usepackage{Sweave}") does not get it.
USES_SWEAVE = re.compile(r"\\usepackage(\[[^\]]*\])?\{[^}]*Sweave[^}]*\}")
SEXPR_PLACEHOLDER = "1"


def balanced_end(text: str, open_at: int) -> int:
    """The index just past the brace group that opens at `open_at`."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def replace_macro(text: str, name: str, replace) -> str:
    """Replaces each `\\name{...}` (braces balanced) by replace(argument)."""
    out = []
    at = 0
    pattern = re.compile(r"\\" + name + r"\s*\{")
    while (m := pattern.search(text, at)) is not None:
        end = balanced_end(text, m.end() - 1)
        out.append(text[at:m.start()])
        out.append(replace(text[m.end():end - 1]))
        at = end
    out.append(text[at:])
    return "".join(out)


R_FALSE = {"FALSE", "false", "False", "F"}
R_TRUE = {"TRUE", "true", "True", "T"}


def chunk_echo(options: str, default: bool) -> bool:
    """Whether a chunk with these options shows its code (echo= as Sweave and
    knitr read it, include= as knitr does; R's logicals)."""
    for option in options.split(","):
        key, _, value = option.partition("=")
        if key.strip() in ("echo", "include") and value.strip() in R_FALSE | R_TRUE:
            return value.strip() in R_TRUE
    return default


def sweave_to_tex(source: Path) -> Path:
    """Turns an .Rnw file into .tex as Sweave would without running R: a chunk
    that shows its code becomes a verbatim listing on the chunk's own
    lines, a hidden one (echo=FALSE) comment lines, so lines keep their
    numbers (a chunk that follows a chunk adds one); \\Sexpr{} prints a
    placeholder; \\SweaveOpts is dropped (its echo= is the default of the chunks
    after it); \\SweaveInput reads the converted file, converted the same way."""
    target = source.with_suffix(".tex")
    if target.exists():
        target = source.with_name(source.stem + "-sweave.tex")
    out = []
    in_code = False
    shown = True
    echo_default = True
    for line in source.read_text(encoding="utf-8", errors="replace").splitlines():
        start = CHUNK_START.match(line)
        if start:
            if in_code and shown:
                out.append("\\end{verbatim}")
            in_code = True
            shown = chunk_echo(start.group(1), echo_default)
            out.append("\\begin{verbatim}" if shown else "%")
        elif in_code and CHUNK_END.match(line):
            out.append("\\end{verbatim}" if shown else "%")
            in_code = False
        elif in_code:
            out.append(line if shown else "%")
        else:
            for opts in re.finditer(r"^[^%]*\\SweaveOpts\s*\{([^}]*)\}", line):
                echo_default = chunk_echo(opts.group(1), echo_default)
            out.append(line)
    if in_code and shown:
        out.append("\\end{verbatim}")
    text = "\n".join(out) + "\n"

    def doc_only(transform):
        # Macros are rewritten in the LaTeX between chunks, never in code.
        parts = re.split(r"(\\begin\{verbatim\}\n.*?\\end\{verbatim\}\n)", text, flags=re.S)
        return "".join(p if i % 2 else transform(p) for i, p in enumerate(parts))

    text = doc_only(lambda t: replace_macro(t, "Sexpr", lambda _: SEXPR_PLACEHOLDER))
    text = doc_only(lambda t: replace_macro(t, "SweaveOpts", lambda _: ""))

    def sweave_input(name: str) -> str:
        included = source.parent / name.strip()
        if not included.exists() and included.with_suffix(".Rnw").exists():
            included = included.with_suffix(".Rnw")
        if not included.exists():
            return "\\input{" + name + "}"
        return "\\input{" + sweave_to_tex(included).name + "}"

    text = doc_only(lambda t: replace_macro(t, "SweaveInput", sweave_input))
    if not USES_SWEAVE.search(text):
        text = text.replace("\\begin{document}", "\\usepackage{Sweave}\\begin{document}", 1)
    target.write_text(text, encoding="utf-8")
    return target


CHUNK_FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*\{.*$")


def rmarkdown_to_tex(source: Path) -> tuple[Path | None, str]:
    """Renders an .Rmd file to LaTeX with pandoc, without R: each chunk is a
    plain code block (its header's options dropped), citations go through
    natbib so BibTeX reads the paper's database."""
    lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
    markdown = "\n".join(CHUNK_FENCE.sub(r"\1\2", line) for line in lines) + "\n"
    md = source.with_name(source.stem + "-fix-check.md")
    md.write_text(markdown, encoding="utf-8")
    target = source.with_suffix(".tex")
    result = run(["pandoc", "--from=markdown", "--to=latex", "--standalone", "--natbib",
                  "-o", target.name, md.name], cwd=source.parent)
    if result.returncode != 0:
        return None, "pandoc: " + (result.stderr.strip().splitlines() or ["failed"])[-1]
    return target, ""


# -------------------------------------------------------------- running


def run(command: list[str], cwd: Path, env: dict | None = None) -> subprocess.CompletedProcess:
    try:
        return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                              errors="replace", timeout=COMMAND_SECONDS, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(command, 124, "", f"timed out after {COMMAND_SECONDS} s")


DOCUMENT_CLASS = re.compile(r"^[^%\n]*\\documentclass\s*(\[[^\]]*\])?\s*\{([^}]*)\}", re.M)


def stand_in_classes(main: Path, texinputs: Path) -> None:
    """Papers written for a class TeX Live does not ship (the journal's own,
    or an in-house one) get a class of that name that loads the stand-in."""
    m = DOCUMENT_CLASS.search(main.read_text(encoding="utf-8", errors="replace"))
    if not m:
        return
    name = m.group(2).strip()
    if name == JOURNAL_CLASS or not re.fullmatch(r"[A-Za-z0-9_-]+", name):
        return
    if (main.parent / f"{name}.cls").exists() or (texinputs / f"{name}.cls").exists():
        return
    if run(["kpsewhich", f"{name}.cls"], cwd=main.parent).stdout.strip():
        return
    with log_lock:
        (texinputs / f"{name}.cls").write_text(
            f"% Written by the fix check: the stand-in journal class under the name {name}.\n"
            f"\\ProvidesClass{{{name}}}\n\\LoadClassWithOptions{{{JOURNAL_CLASS}}}\n",
            encoding="utf-8")


@dataclasses.dataclass
class Build:
    compiled: bool = False
    error: str = ""  # why it did not compile
    context: str = ""  # TeX's context line: what it had read when it stopped
    error_line: int | None = None  # the line TeX names, in the file it names
    error_file: str = ""
    bibtex_failed: bool = False  # bibtex stopped with an error
    text: str = ""  # pdftotext output
    undefined: set[str] = dataclasses.field(default_factory=set)  # references TeX could not resolve


LOG_ERROR = re.compile(r"^! (.*)$", re.M)
# A reference or citation the last run could not resolve prints "??" or "?",
# which the word comparison cannot see.
UNDEFINED = re.compile(r"(Reference|Citation) `([^']*)' on page \S+ undefined")
LOG_LINE = re.compile(r"^l\.(\d+) ?(.*)$", re.M)


def tex_error(build: Build, log: str) -> None:
    """Reads why pdflatex stopped from its log: the message, TeX's first
    context line, and the file and line it was reading."""
    m = LOG_ERROR.search(log)
    if not m:
        build.error = "pdflatex failed"
        return
    build.error = m.group(1).strip()
    context = log[m.end():].lstrip("\n").split("\n", 1)[0].strip()
    build.context = "" if context.startswith("l.") else context
    line = LOG_LINE.search(log, m.end())
    # The file TeX was reading: the last one opened before the error and not closed.
    opened = []
    for token in re.finditer(r"\((\./[^\s()]+)|\)", log[:m.start()]):
        if token.group(1):
            opened.append(token.group(1))
        elif opened:
            opened.pop()
    build.error_file = opened[-1][2:] if opened else ""
    if line:
        build.error_line = int(line.group(1))
        if not build.context:
            build.context = line.group(2).strip()


def have_database(folder: Path, name: str, env: dict) -> bool:
    bib = name.strip() if name.strip().endswith(".bib") else name.strip() + ".bib"
    return (folder / bib).is_file() or bool(run(["kpsewhich", bib], folder, env).stdout.strip())


def compile_paper(folder: Path, main_name: str, texinputs: Path, journal_macros: bool = False) -> Build:
    build = Build()
    source = folder / main_name
    if source.suffix.lower() == ".rnw":
        main = sweave_to_tex(source)
    elif source.suffix.lower() == ".rmd":
        main, error = rmarkdown_to_tex(source)
        if main is None:
            build.error = error
            return build
    else:
        main = source
    stand_in_classes(main, texinputs)
    job = main.stem
    for leftover in (".pdf", ".aux", ".bbl", ".toc"):
        (folder / (job + leftover)).unlink(missing_ok=True)
    # \\today is the same day before and after.
    env = dict(os.environ, TEXINPUTS=f"{texinputs}:", openout_any="p", max_print_line="10000",
               SOURCE_DATE_EPOCH="1767225600", FORCE_SOURCE_DATE="1")
    preludes = "\\input{kvt-fix-check-prelude}"
    if journal_macros:
        preludes += "\\input{kvt-fix-check-journal-macros}"
    pdflatex = ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", f"-jobname={job}",
                f"{preludes}\\input{{{main.name}}}"]

    def latex() -> bool:
        result = run(pdflatex, folder, env)
        if result.returncode == 0:
            return True
        log_path = folder / f"{job}.log"
        log = log_path.read_text(encoding="utf-8", errors="replace") if log_path.exists() else ""
        tex_error(build, log + result.stderr)
        if result.returncode == 124:
            build.error = "pdflatex timed out"
        return False

    if not latex():
        return build
    aux = folder / f"{job}.aux"
    bibdata = re.search(r"\\bibdata\{([^}]*)\}",
                        aux.read_text(encoding="utf-8", errors="replace") if aux.exists() else "")
    # BibTeX runs when the paper cites a database that is there (many
    # packages ship a vignette without its .bib).
    if bibdata and any(have_database(folder, name, env) for name in bibdata.group(1).split(",")):
        bib = run(["bibtex", job], folder, env)
        build.bibtex_failed = bib.returncode >= 2
        if not latex():
            return build
    if not latex():
        return build
    pdf = folder / f"{job}.pdf"
    # -raw: words in the order TeX set them, so math with accents does not
    # interleave its pieces with the lines around it.
    text = run(["pdftotext", "-raw", "-enc", "UTF-8", "-nopgbrk", pdf.name, "-"], folder)
    if text.returncode != 0:
        build.error = "pdftotext failed"
        return build
    build.compiled = True
    build.text = text.stdout
    log = (folder / f"{job}.log").read_text(encoding="utf-8", errors="replace")
    build.undefined = {f"{m.group(1)} `{m.group(2)}'" for m in UNDEFINED.finditer(log)}
    return build


# ---------------------------------------------------------------- diffs

HUNK = re.compile(r"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@")


@dataclasses.dataclass
class Hunk:
    path: str
    old_start: int
    old_count: int  # lines of the old text the hunk spans, context included
    new_start: int
    old: list[str]  # the lines removed (without their '-')
    new: list[str]  # the lines added (without their '+')
    body: str  # the hunk as printed


def parse_diff(diff: str) -> dict[str, list[tuple[int, int, list[str], list[str], Hunk]]]:
    """The unified diff's hunks per file: (old start, old count, old lines,
    new lines, hunk). Line texts keep their line ends."""
    files: dict[str, list] = {}
    lines = diff.splitlines(keepends=True)
    i = 0
    path = ""
    while i < len(lines):
        line = lines[i]
        if line.startswith("--- ") and i + 1 < len(lines) and lines[i + 1].startswith("+++ "):
            path = line[4:].rstrip("\n")
            files.setdefault(path, [])
            i += 2
            continue
        m = HUNK.match(line)
        if not m:
            raise ValueError(f"unexpected diff line: {line!r}")
        old_start, old_count = int(m.group(1)), int(m.group(2) or 1)
        new_start, new_count = int(m.group(3)), int(m.group(4) or 1)
        old, new, removed, added, body = [], [], [], [], [line]
        i += 1
        while (len(old) < old_count or len(new) < new_count) and i < len(lines):
            line = lines[i]
            body.append(line)
            i += 1
            if line.startswith("\\"):
                continue
            mark, text = line[0], line[1:]
            if i < len(lines) and lines[i].startswith("\\"):  # no newline at end of file
                text = text.removesuffix("\n")
            if mark in " -":
                old.append(text)
            if mark in " +":
                new.append(text)
            if mark == "-":
                removed.append(text)
            elif mark == "+":
                added.append(text)
        while i < len(lines) and lines[i].startswith("\\"):
            body.append(lines[i])
            i += 1
        hunk = Hunk(path, old_start, old_count, new_start, removed, added, "".join(body))
        files[path].append((old_start, old_count, old, new, hunk))
    return files


def apply_diff(text: str, hunks: list) -> str:
    lines = text.splitlines(keepends=True)
    out = []
    at = 0
    for old_start, old_count, old, new, _ in hunks:
        start = old_start - 1 if old_count else old_start
        out.extend(lines[at:start])
        if lines[start:start + old_count] != old:
            raise ValueError(f"hunk at line {old_start} does not match the file")
        out.extend(new)
        at = start + old_count
    out.extend(lines[at:])
    return "".join(out)


# ------------------------------------------------------------ comparing

TEX_COMMENT = re.compile(r"(?<!\\)%.*$")
TEX_MACRO = re.compile(r"\\[A-Za-z@]+\*?|\\.")


def source_words(line: str, path: str) -> list[str]:
    """The words of a source line as they would print: comments, macro names
    and markup characters dropped."""
    if not path.lower().endswith((".rmd", ".bib")):
        line = TEX_COMMENT.sub("", line)
    line = TEX_MACRO.sub(" ", line)
    return [key for token in re.split(r"[\s~]+", line) if (key := word_key(token))]


def word_key(word: str) -> str:
    """What a word is compared by: its letters and digits, so punctuation that
    moves across a word (quotes, brackets, a citation's parentheses) and
    hyphens from line breaks do not count as changes. A tilde counts: TeX
    prints ~ as a blank, so one in the PDF was printed as a character."""
    return "".join(c for c in word if c.isalnum() or c == "~")


LIGATURES = str.maketrans({"\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi",
                           "\ufb04": "ffl", "\ufb05": "st", "\ufb06": "st"})


def pdf_words(text: str) -> tuple[list[str], list[bool]]:
    """The words of a PDF's text, and for each whether a line ends after it."""
    # Ligatures are letters; nothing else is folded (NFKC would turn a
    # printed tilde into a blank and hide a literal ~).
    text = unicodedata.normalize("NFC", text.translate(LIGATURES))
    # A word hyphenated at a line end is one word.
    text = re.sub(r"(\w)-\n\s*(\w)", r"\1\2", text)
    words, line_ends = [], []
    for line in text.splitlines():
        line_words = line.split()
        words += line_words
        line_ends += [False] * (len(line_words) - 1) + [True] * bool(line_words)
    return words, line_ends


# Page and reference numbers move with the text; BibTeX styles print an
# edition given as 3 as "3rd".
NUMBER = re.compile(r"\d+(st|nd|rd|th)?")


@dataclasses.dataclass
class TextChange:
    words: str  # what changed, "lost -> gained"
    context: str  # the text around it, after fixing
    gained: list[str] = dataclasses.field(default_factory=list)  # the new words


def compare_texts(before: str, after: str, allowed: set[str]) -> list[TextChange]:
    """Word changes between the two PDF texts that no fix explains: a word lost
    or gained whose key is not on any -/+ line of the diff. Words that only
    moved (a float placed elsewhere), numbers (pages, references), and words
    only split or joined differently by the line breaks do not count. A word
    newly doubled counts even where a fix explains it."""
    (a_words, a_ends), (b_words, b_ends) = pdf_words(before), pdf_words(after)
    a_keys = [word_key(w) for w in a_words]
    b_keys = [word_key(w) for w in b_words]
    matcher = difflib.SequenceMatcher(None, a_keys, b_keys, autojunk=False)
    lost: collections.Counter = collections.Counter()
    gained: collections.Counter = collections.Counter()
    places = []
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        if "".join(a_keys[i1:i2]) == "".join(b_keys[j1:j2]):
            # The same letters: only a break between words moved, when the
            # side cut into more words is cut at line ends (a URL or a word
            # broken without a hyphen), not where a blank was lost.
            # Math is spaced by the width of its line: "n − 1" and "n−1".
            keys, ends, lo, hi = ((a_keys, a_ends, i1, i2) if i2 - i1 > j2 - j1
                                  else (b_keys, b_ends, j1, j2))
            if all(ends[lo:hi - 1]) or not all(keys[lo:hi]):
                continue
        lost.update(k for k in a_keys[i1:i2] if k)
        gained.update(k for k in b_keys[j1:j2] if k)
        places.append((i1, i2, j1, j2))
    # A word lost in one place and gained in another only moved.
    moved = lost & gained
    lost -= moved
    gained -= moved

    def unexplained(key: str) -> bool:
        # Case aside: BibTeX styles change the case of titles.
        return not NUMBER.fullmatch(key) and key.casefold() not in allowed

    changes = []
    for i1, i2, j1, j2 in places:
        bad_lost = [a_words[i] for i in range(i1, i2) if lost[a_keys[i]] and unexplained(a_keys[i])]
        bad_gained = [b_words[j] for j in range(j1, j2) if gained[b_keys[j]] and unexplained(b_keys[j])]
        if bad_lost or bad_gained:
            changes.append(TextChange(
                f"{' '.join(a_words[i1:i2]) or '(nothing)'} -> {' '.join(b_words[j1:j2]) or '(nothing)'}",
                " ".join(b_words[max(0, j1 - 8):j2 + 8]), b_words[j1:j2]))

    def doubled(words: list[str], keys: list[str]) -> collections.Counter:
        return collections.Counter(
            f"{words[i]} {words[i + 1]}" for i in range(len(keys) - 1)
            if keys[i] and not NUMBER.fullmatch(keys[i]) and keys[i].lower() == keys[i + 1].lower())

    for pair, count in (doubled(b_words, b_keys) - doubled(a_words, a_keys)).items():
        at = next(j for j in range(len(b_words) - 1) if f"{b_words[j]} {b_words[j + 1]}" == pair)
        changes.append(TextChange(f"doubled word: {pair} ({count}x)",
                                  " ".join(b_words[max(0, at - 8):at + 10]), pair.split()))
    return changes


# ---------------------------------------------------------- one paper

BIBLIOGRAPHY = re.compile(r"^[^%\n]*\\(?:bibliography|addbibresource)\s*\{([^}]*)\}", re.M)
YAML_BIB = re.compile(r"^bibliography:\s*(.+)$", re.M)


def databases(main: Path) -> list[str]:
    """The .bib files the paper names that its folder holds."""
    text = main.read_text(encoding="utf-8", errors="replace")
    names = []
    for m in BIBLIOGRAPHY.finditer(text):
        names += [n.strip() for n in m.group(1).split(",")]
    if main.suffix.lower() == ".rmd":
        for m in YAML_BIB.finditer(text):
            names += [n.strip(" \"'[]") for n in m.group(1).split(",")]
    found = []
    for name in names:
        bib = name if name.endswith(".bib") else name + ".bib"
        if (main.parent / bib).is_file() and bib not in found:
            found.append(bib)
    return found


def copy_folder(source: Path, target: Path) -> None:
    """The paper's folder with text files unpacked (.tex.gz, .bib.gz, ...)."""
    shutil.copytree(source, target, symlinks=False)
    for packed in target.rglob("*.gz"):
        if packed.suffixes[-2:-1] and packed.suffixes[-2] in (".tex", ".bib", ".sty", ".cls",
                                                                ".bst", ".Rnw", ".Rmd"):
            unpacked = packed.with_suffix("")
            if not unpacked.exists():
                unpacked.write_bytes(gzip.decompress(packed.read_bytes()))


@dataclasses.dataclass
class Outcome:
    paper: Paper
    kind: str = ""
    fetched: bool = True
    lint_error: str = ""
    lint_crashed: bool = False  # kvt-lint died (a signal, or an exit code it never uses)
    fixes: int = 0
    files_changed: int = 0
    diff_mismatch: str = ""  # --diff did not describe what --fix did
    before: Build | None = None
    after: Build | None = None
    changes: list[TextChange] = dataclasses.field(default_factory=list)
    hunks: list[Hunk] = dataclasses.field(default_factory=list)
    offered: list[Fix] = dataclasses.field(default_factory=list)  # fixes offered before fixing
    seconds: float = 0.0
    main_name: str = ""

    @property
    def broke(self) -> bool:
        if not (self.before and self.before.compiled) or not self.after:
            return False
        return not self.after.compiled or (self.after.bibtex_failed and not self.before.bibtex_failed)

    @property
    def failed(self) -> bool:
        # An input kvt-lint refuses (exit code 2) is listed, not counted.
        return self.broke or bool(self.changes) or bool(self.diff_mismatch) or self.lint_crashed


FIXED = re.compile(r"fixed (\d+) findings? in (\d+) files?")


def check_paper(paper: Paper, roots: dict[str, Path], work: Path, kvt_lint: str,
                texinputs: Path, config: Path, journal_macros: bool = False) -> Outcome:
    started = time.monotonic()
    outcome = Outcome(paper)
    root = roots.get(paper.package)
    source = root / paper.path if root else None
    if source is None or not source.exists():
        outcome.fetched = False
        return outcome
    main_name = source.name[:-3] if source.name.endswith(".gz") else source.name
    outcome.kind = Path(main_name).suffix.lstrip(".")
    base = work / "papers" / paper.name.replace("/", "__")
    before, after = base / "before", base / "after"
    shutil.rmtree(base, ignore_errors=True)  # a work folder used before
    copy_folder(source.parent, before)
    files = [main_name] + databases(before / main_name)
    copy_folder(source.parent, after)

    lint = [kvt_lint, "--config", str(config)]
    sarif = run(lint + ["--format", "sarif", "--exit-zero", *files], after)
    diff = run(lint + ["--diff", *files], after)
    if diff.returncode not in (0, 1):
        outcome.lint_crashed = diff.returncode not in (2,)
        outcome.lint_error = (diff.stderr.strip().splitlines() or ["kvt-lint failed"])[-1]
        outcome.before = compile_paper(before, main_name, texinputs, journal_macros)
        outcome.seconds = time.monotonic() - started
        return outcome
    fix = run(lint + ["--fix", *files], after)
    if fix.returncode not in (0, 1):
        outcome.lint_crashed = fix.returncode not in (2,)
        outcome.lint_error = (fix.stderr.strip().splitlines() or ["kvt-lint --fix failed"])[-1]
    m = FIXED.search(fix.stderr)
    if m:
        outcome.fixes, outcome.files_changed = int(m.group(1)), int(m.group(2))

    # The diff must be exactly the change --fix made, to every file (those
    # reached through \input and \bibliography too).
    hunks = parse_diff(diff.stdout) if diff.stdout else {}
    changed = [str(f.relative_to(after)) for f in sorted(after.rglob("*"))
               if f.is_file() and f.read_bytes() != (before / f.relative_to(after)).read_bytes()]
    for name in sorted(set(changed) | set(hunks)):
        old = (before / name).read_text(encoding="utf-8", errors="replace")
        new = (after / name).read_text(encoding="utf-8", errors="replace")
        try:
            patched = apply_diff(old, hunks.get(name, []))
        except ValueError as error:
            outcome.diff_mismatch = f"{name}: {error}"
            break
        if patched != new:
            outcome.diff_mismatch = f"{name}: --diff does not give the text --fix wrote"
            break

    allowed = set()
    all_hunks = [h[4] for entries in hunks.values() for h in entries]
    for hunk in all_hunks:
        for line in hunk.old + hunk.new:
            allowed.update(w.casefold() for w in source_words(line, hunk.path))

    outcome.before = compile_paper(before, main_name, texinputs, journal_macros)
    if not diff.stdout:
        outcome.after = outcome.before  # nothing to fix: the same paper
    else:
        outcome.after = compile_paper(after, main_name, texinputs, journal_macros)
        if outcome.before.compiled and outcome.after.compiled:
            outcome.changes = compare_texts(outcome.before.text, outcome.after.text, allowed)
            for name in sorted(outcome.after.undefined - outcome.before.undefined):
                outcome.changes.append(TextChange(f"undefined after --fix: {name}", "",
                                                  name.split("`", 1)[1][:-1].split()))
    outcome.hunks = all_hunks
    outcome.offered = offered_fixes(sarif.stdout)
    outcome.main_name = main_name
    outcome.seconds = time.monotonic() - started
    return outcome


@dataclasses.dataclass
class Fix:
    file: str
    line: int
    rule_id: str
    description: str


def offered_fixes(sarif: str) -> list[Fix]:
    """The findings that carry a fix, from a SARIF report (the JSON report
    leaves fixes out)."""
    try:
        results = json.loads(sarif)["runs"][0]["results"]
    except (json.JSONDecodeError, KeyError, IndexError):
        return []
    fixes = []
    for r in results:
        if not r.get("fixes"):
            continue
        location = r["locations"][0]["physicalLocation"]
        fixes.append(Fix(location["artifactLocation"]["uri"], location["region"]["startLine"],
                         r["ruleId"], r["fixes"][0]["description"]["text"]))
    return fixes


KEY_MARKUP = re.compile(r"\\(?:bibitem|label|cite[a-z]*|ref|eqref)\*?(?:\[[^]]*\])?\{[^}]*\\")
DEFINITION = re.compile(r"\\(?:(?:re|provide)?newcommand|def|DeclareRobustCommand)\b")


def fixes_in(hunk: Hunk, fixes: list[Fix]) -> list[Fix]:
    last = hunk.old_start + hunk.old_count - 1
    return [f for f in fixes if f.file == hunk.path and hunk.old_start <= f.line <= last]


def blame(build: Build, hunks: list[Hunk], main_name: str) -> list[Hunk]:
    """The hunks most likely to have broken the paper: those that insert the
    control sequence TeX did not know and hold what TeX had just read, else
    either of the two, else the last one before the line TeX names."""
    inserting: list[Hunk] = []
    undefined = re.search(r"(\\[A-Za-z@]+)\s*$", build.context)
    if undefined and "Undefined control sequence" in build.error:
        macro = re.compile(re.escape(undefined.group(1)) + r"(?![A-Za-z@])")
        inserting = [h for h in hunks
                     if len(macro.findall("".join(h.new))) > len(macro.findall("".join(h.old)))]
    holding: list[Hunk] = []
    words = build.context.split("->")[-1].split()
    for n in (5, 4, 3, 2):
        tail = " ".join(words[-n:])
        if len(words) >= n and len(tail) >= 6:
            holding = [h for h in hunks if tail in " ".join(" ".join(h.new).split())]
            if holding:
                break
    both = [h for h in inserting if h in holding]
    chosen = both or holding or inserting
    if not chosen and build.error_file.endswith(".aux"):
        # The .aux holds labels and citation keys: markup put into a key.
        chosen = [h for h in hunks if any(KEY_MARKUP.search(line) for line in h.new)]
    if not chosen:
        # A fix inside the paper's own macro definitions breaks where the
        # macro is used, far from the fix.
        chosen = [h for h in hunks if any(DEFINITION.search(line) for line in h.new)]
    if not chosen and build.error_line is not None:
        stem = Path(main_name).stem
        if Path(build.error_file or main_name).stem in (stem, stem + "-sweave"):
            before = [h for h in hunks if h.path == main_name and
                      build.error_line - 40 <= h.new_start <= build.error_line]
            chosen = before[-1:]
    return chosen[:2]


def blame_words(change: "TextChange", hunks: list[Hunk]) -> list[Hunk]:
    """The hunks whose new text holds the changed words (a doubled word: the
    pair)."""
    keys = [word_key(w).casefold() for w in change.gained if word_key(w)]
    if not keys:
        return []
    found = []
    for hunk in hunks:
        new = [w.casefold() for line in hunk.new for w in source_words(line, hunk.path)]
        joined = " " + " ".join(new) + " "
        if " " + " ".join(keys) + " " in joined:
            found.append(hunk)
    return found[:2]


# -------------------------------------------------------------- report


def yes_no(build: Build | None, same: bool = False) -> str:
    if build is None:
        return "-"
    if not build.compiled:
        return "no"
    if build.bibtex_failed:
        return "yes (bibtex error)"
    return "same" if same else "yes"


def faults(o: Outcome) -> list[tuple[str, list[str], list[Hunk]]]:
    """What went wrong with one paper: (headline, details, hunks to show)."""
    found = []
    if o.broke:
        why = o.after.error if not o.after.compiled else "bibtex stopped with an error"
        where = f" (in {o.after.error_file})" if o.after.error_file else ""
        details = [f"TeX had read: {o.after.context[-120:]}"] if o.after.context else []
        found.append((f"does not compile after --fix{where}: {why}", details,
                      blame(o.after, o.hunks, o.main_name)))
    if o.diff_mismatch:
        found.append((f"--diff differs from --fix: {o.diff_mismatch}", [], []))
    for change in o.changes:
        found.append((f"text changed outside a fix: {change.words}",
                      [f"after: ... {change.context} ..."], blame_words(change, o.hunks)))
    return found


def rules_of(hunk: Hunk, fixes: list[Fix]) -> str:
    near = fixes_in(hunk, fixes)
    return ", ".join(sorted({f"{f.rule_id} (l.{f.line})" for f in near})) or "a later pass"


def clip(line: str, width: int = 200) -> str:
    return line if len(line) <= width else line[:width] + " [...]"


def print_report(outcomes: list[Outcome]) -> None:
    headers = ["paper", "kind", "compiled before", "compiled after", "fixes applied",
               "text changes outside the fixes"]
    rows = []
    for o in outcomes:
        if not o.fetched:
            rows.append([o.paper.name, "", "not fetched", "-", "-", "-"])
            continue
        after = "-" if o.lint_error or not (o.before and o.before.compiled) else \
            yes_no(o.after, same=o.after is o.before)
        if o.broke:
            after = "NO"
        fixes = "error" if o.lint_error else str(o.fixes)
        changes = "-" if not (o.before and o.before.compiled and o.after and o.after.compiled) \
            else str(len(o.changes))
        rows.append([o.paper.name, o.kind, yes_no(o.before), after, fixes, changes])
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(headers)]
    print("  ".join(h.ljust(w) for h, w in zip(headers, widths)))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print("  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip())

    compiled = [o for o in outcomes if o.before and o.before.compiled]
    still = [o for o in compiled if not o.broke]
    print()
    print(f"{len(outcomes)} papers: {len(compiled)} compiled before, {len(still)} of them after "
          f"--fix; {sum(o.fixes for o in outcomes)} fixes applied; "
          f"{sum(len(o.changes) for o in outcomes)} text changes outside the fixes")

    for o in outcomes:
        notes = []
        if o.lint_error:
            notes.append(f"kvt-lint {'CRASHED' if o.lint_crashed else 'refused the paper'}: {o.lint_error}")
        if o.before and not o.before.compiled:
            notes.append(f"does not compile before: {o.before.error}")
        for headline, details, hunks in faults(o):
            notes.append(headline)
            notes.extend("  " + d for d in details)
            for hunk in hunks:
                notes.append(f"  the fix at {hunk.path}:{hunk.old_start}, by {rules_of(hunk, o.offered)}:")
                notes.extend("    " + clip(l) for l in hunk.body.rstrip("\n").splitlines())
        if notes:
            print(f"\n{o.paper.name} ({o.paper.package}, {o.paper.path.rsplit('/', 1)[-1]}):")
            for note in notes:
                print("  " + note)


def write_notes(outcomes: list[Outcome], path: Path, kvt_lint: str) -> None:
    """The faults as Markdown, one entry per fault: paper and package, file
    and line, rule, the fix's hunk, what broke."""
    version = run([kvt_lint, "--version"], Path.cwd()).stdout.strip().replace("\n", "; ")
    lines = [f"<!-- written by scripts/fix_check.py, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
             f"{version} -->", ""]
    for o in outcomes:
        for headline, details, hunks in faults(o):
            lines.append(f"### {o.paper.name} ({o.paper.package}): {headline}")
            lines.extend(f"- {d}" for d in details)
            for hunk in hunks:
                lines.append(f"- `{hunk.path}:{hunk.old_start}`, {rules_of(hunk, o.offered)}:")
                lines.append("```diff")
                lines.extend(clip(l, 300) for l in hunk.body.rstrip("\n").splitlines())
                lines.append("```")
            if not hunks:
                lines.append("- (no hunk found for it: see the paper's diff)")
            lines.append("")
    path.write_text("\n".join(lines), encoding="utf-8")


# ---------------------------------------------------------------- main


def find_kvt_lint(given: str | None) -> str:
    candidate = given or os.environ.get("KVT_LINT") or shutil.which("kvt-lint")
    if not candidate or not os.access(candidate, os.X_OK):
        raise SetupError("kvt-lint not found; build it (make fix-check) or pass --kvt-lint")
    return str(Path(candidate).resolve())


def main() -> int:
    try:
        return check(parse_arguments())
    except SetupError as error:
        print(f"fix-check: {error}", file=sys.stderr)
        return 2


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--set", choices=["full", "ci"], default="full",
                        help="which papers: all of them (default) or the CI set")
    parser.add_argument("--ci", dest="set", action="store_const", const="ci",
                        help="the CI set (same as --set ci)")
    parser.add_argument("--only", action="append", default=[], metavar="TEXT",
                        help="only papers whose name holds TEXT (repeatable)")
    parser.add_argument("--kvt-lint", help="the kvt-lint to check (default: $KVT_LINT or PATH)")
    parser.add_argument("--jobs", type=int, default=2, help="papers checked at once (default 2)")
    parser.add_argument("--work", type=Path, help="work folder (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--list", action="store_true", help="list the papers and exit")
    parser.add_argument("--journal-macros", action="store_true",
                        help="define the journal's markup macros in every paper, before and "
                             "after, to find the faults behind an inserted \\proglang")
    parser.add_argument("--notes", type=Path, metavar="FILE",
                        help="also write each fault, with its hunk, to FILE as Markdown")
    parser.add_argument("--no-install", action="store_true",
                        help="do not install missing Debian packages")
    return parser.parse_args()


def check(args: argparse.Namespace) -> int:
    papers = [p for p in PAPERS if args.set == "full" or p.ci]
    if args.only:
        papers = [p for p in papers if any(t in p.name for t in args.only)]
    if args.list:
        for p in papers:
            print(f"{p.name:45} {p.package:22} {'ci' if p.ci else ''}")
        return 0
    if not papers:
        print("fix-check: no paper selected", file=sys.stderr)
        return 2
    kvt_lint = find_kvt_lint(args.kvt_lint)
    if not args.no_install:
        needs = TEX_PACKAGES + (RMD_PACKAGES if any(p.path.endswith(".Rmd") for p in papers) else [])
        install_missing(needs)
    for tool in ("pdflatex", "bibtex", "pdftotext", "kpsewhich", "apt-get", "dpkg-deb"):
        if not shutil.which(tool):
            raise SetupError(f"{tool} not found")

    work = args.work or Path(tempfile.mkdtemp(prefix="kvt-fix-check-"))
    work.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    try:
        packages = sorted({p.package for p in papers})
        say(f"fix-check: {len(papers)} papers from {len(packages)} packages into {work}")
        roots = download(packages, work)
        texinputs = work / "texinputs"
        texinputs.mkdir(exist_ok=True)
        shutil.copy(STAND_INS / "kvt.cls", texinputs / "kvt.cls")
        shutil.copy(STAND_INS / "Sweave.sty", texinputs / "Sweave.sty")
        shutil.copy(STAND_INS / "prelude.tex", texinputs / "kvt-fix-check-prelude.tex")
        shutil.copy(STAND_INS / "journal-macros.tex", texinputs / "kvt-fix-check-journal-macros.tex")
        config = work / "empty.kvt-lint.toml"  # the defaults, whatever the machine has
        config.write_text("", encoding="utf-8")

        def one(paper: Paper) -> Outcome:
            outcome = check_paper(paper, roots, work, kvt_lint, texinputs, config,
                                  args.journal_macros)
            say(f"fix-check: {paper.name}: {outcome.fixes} fixes, "
                f"{'FAILED' if outcome.failed else 'ok'} ({outcome.seconds:.0f} s)")
            return outcome

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            outcomes = list(pool.map(one, papers))
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
    print_report(outcomes)
    if args.notes:
        write_notes(outcomes, args.notes, kvt_lint)
    print(f"\nfix-check: {time.monotonic() - started:.0f} s"
          + (f"; work folder kept in {work}" if args.keep or args.work else ""))
    return 1 if any(o.failed for o in outcomes) else 0


if __name__ == "__main__":
    sys.exit(main())
