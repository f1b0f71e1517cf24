"""kvt-lint --fix, --diff and baselines, through the installed command."""
import difflib
import json
import os
import shutil
import stat
import subprocess

import pytest

from conftest import FIXTURES
from test_cli import kvt_lint_path

MANUSCRIPTS = [
    ("rules/markup.tex", "markup.tex"),
    ("rules/structure.Rnw", "structure.Rnw"),
    ("rules/abbreviations.Rmd", "abbreviations.Rmd"),
    ("rules/house_style_bib/refs.bib", "refs.bib"),
]
# Non-ASCII text ahead of every fix of the .tex copy: fixes count characters,
# files are bytes.
ACCENTED_HEAD = "% Grüße aus Zürich — naïve café 😀\n".encode()
CLEAN = b"\\documentclass[article]{kvt}\n% Nothing to fix here: caf\xc3\xa9.\n"


def run(*args, cwd=None):
    return subprocess.run([kvt_lint_path(), *args], cwd=cwd, capture_output=True)


def sarif_fixes(path, cwd=None):
    """Results of a SARIF run over `path`, and the byte-oriented edits they carry, by file name."""
    result = run("--format", "sarif", path, cwd=cwd)
    assert result.returncode in (0, 1), result.stderr
    results = json.loads(result.stdout)["runs"][0]["results"]
    edits = {}
    for res in results:
        for fix in res.get("fixes", []):
            for change in fix["artifactChanges"]:
                name = os.path.basename(change["artifactLocation"]["uri"])
                for rep in change["replacements"]:
                    region = rep["deletedRegion"]
                    edits.setdefault(name, []).append(
                        (region["byteOffset"], region["byteLength"], rep["insertedContent"]["text"].encode())
                    )
    return results, edits


def apply_bytes(data, edits):
    """What any SARIF consumer does: edits in order of offset, overlaps skipped, applied from the end."""
    taken = []
    for offset, length, text in sorted(edits, key=lambda e: e[0]):
        if taken and (offset < taken[-1][0] + taken[-1][1] or offset == taken[-1][0]):
            continue
        taken.append((offset, length, text))
    for offset, length, text in reversed(taken):
        data = data[:offset] + text + data[offset + length:]
    return data


@pytest.fixture
def paper(hermetic_cwd):
    root = hermetic_cwd / "paper"
    root.mkdir()
    for source, name in MANUSCRIPTS:
        data = open(os.path.join(FIXTURES, source), "rb").read()
        if name.endswith(".tex"):
            data = ACCENTED_HEAD + data
        (root / name).write_bytes(data)
    (root / "clean.tex").write_bytes(CLEAN)
    # The paper that cites the entries of refs.bib.
    shutil.copy(os.path.join(FIXTURES, "rules/house_style_bib/paper.tex"), root / "cites.tex")
    return root


def snapshot(root):
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in sorted(root.iterdir())}


def test_fix_leaves_nothing_fixable_and_changes_only_what_was_fixed(paper):
    before = snapshot(paper)
    _, edits = sarif_fixes("paper")
    fixed_lines = {}
    for name, file_edits in edits.items():
        data = before[name][0]
        fixed_lines[name] = {data.count(b"\n", 0, offset) for offset, length, _ in file_edits} | {
            data.count(b"\n", 0, offset + length) for offset, length, _ in file_edits
        }
    assert {name for _, name in MANUSCRIPTS} <= set(fixed_lines)

    result = run("--fix", "paper")
    assert result.returncode in (0, 1), result.stderr
    after = snapshot(paper)
    changed = [name for name in before if after[name][0] != before[name][0]]
    assert sorted(changed) == sorted(fixed_lines)
    assert f" in {len(changed)} files".encode() in result.stderr
    assert after["clean.tex"] == before["clean.tex"]  # neither rewritten nor touched

    results, left = sarif_fixes("paper")
    assert left == {}, [r["ruleId"] for r in results if "fixes" in r]
    for name in changed:
        old = before[name][0].splitlines(keepends=True)
        new = after[name][0].splitlines(keepends=True)
        for tag, i1, i2, _, _ in difflib.SequenceMatcher(a=old, b=new, autojunk=False).get_opcodes():
            if tag != "equal":
                touched = set(range(i1, i2)) or {i1, i1 - 1}
                assert touched & fixed_lines[name], (name, tag, old[i1:i2])
    tex = after["markup.tex"][0]
    assert tex.startswith(ACCENTED_HEAD) and b"\\proglang{R}" in tex

    # A second run finds nothing to fix and touches nothing.
    again = run("--fix", "paper")
    assert b"fixed 0 findings in 0 files" in again.stderr
    assert snapshot(paper) == after


def test_diff_applied_with_patch_gives_the_fixed_files(paper, hermetic_cwd):
    shutil.copytree(paper, hermetic_cwd / "copy")
    diff = run("--diff", "paper")
    assert diff.returncode == 1, diff.stderr
    assert diff.stdout.startswith(b"--- paper/")
    patched = subprocess.run(["patch", "-p0", "--quiet"], input=diff.stdout, capture_output=True)
    assert patched.returncode == 0, patched.stdout + patched.stderr
    assert run("--fix", "copy").returncode in (0, 1)
    for path in sorted(paper.iterdir()):
        assert path.read_bytes() == (hermetic_cwd / "copy" / path.name).read_bytes(), path.name
    nothing = run("--diff", "copy")
    assert (nothing.returncode, nothing.stdout) == (0, b"")
    assert run("--fix", "--diff", "copy").returncode == 2


def test_fix_keeps_byte_order_mark_line_ends_and_mode(hermetic_cwd):
    text = "\\documentclass[article]{kvt}\r\nCafé 😀: we use R and Python.\r\n"
    path = hermetic_cwd / "crlf.tex"
    path.write_bytes(b"\xef\xbb\xbf" + text.encode())
    path.chmod(0o640)
    assert run("--fix", "crlf.tex").returncode in (0, 1)
    data = path.read_bytes()
    assert data.startswith(b"\xef\xbb\xbf") and b"\\proglang{R}" in data and b"\\proglang{Python}" in data
    assert data.count(b"\n") == data.count(b"\r\n") == 2
    assert stat.S_IMODE(path.stat().st_mode) == 0o640
    assert [p.name for p in hermetic_cwd.iterdir()] == ["crlf.tex"]  # no temporary file left


def test_sarif_fixes_applied_to_bytes_equal_fix(hermetic_cwd):
    text = (
        "\\documentclass[article]{kvt}\n\\begin{document}\n"
        "Über die Schätzung à la Müller 😀 in R and Python.\n"
        "Résumé: see Table 1 and Figure 2 for the naïve fit in Stata.\n"
        "\\end{document}\n"
    )
    original = b"\xef\xbb\xbf" + text.encode()
    path = hermetic_cwd / "paper.tex"
    path.write_bytes(original)
    _, edits = sarif_fixes("paper.tex")
    assert len(edits["paper.tex"]) >= 3
    by_consumer = apply_bytes(original, edits["paper.tex"])
    assert run("--fix", "paper.tex").returncode in (0, 1)
    assert path.read_bytes() == by_consumer
    assert "Müller 😀 in \\proglang{R}".encode() in by_consumer


@pytest.mark.parametrize(
    "bad, expected",
    [
        (b"caf\xe9 R\n", b"not valid UTF-8"),
        (None, b"no such file"),
    ],
)
def test_bad_input_stops_before_any_file_is_written(paper, bad, expected):
    if bad is not None:
        (paper / "bad.tex").write_bytes(bad)
        target = "paper"
    else:
        target = "paper/missing.tex"
    before = snapshot(paper)
    result = run("--fix", "paper/markup.tex", target)
    assert result.returncode == 2
    assert expected in result.stderr
    assert snapshot(paper) == before


def test_read_only_file_is_reported_and_the_others_are_fixed(paper):
    locked = paper / "structure.Rnw"
    original = locked.read_bytes()
    locked.chmod(0o444)
    result = run("--fix", "paper")
    assert result.returncode == 2
    assert b"structure.Rnw: the file is read-only" in result.stderr
    assert b"structure.Rnw" not in result.stderr.split(b"read-only")[1]
    assert locked.read_bytes() == original
    assert b"\\proglang{R}" in (paper / "markup.tex").read_bytes()
    assert b"KVT-STRUCT" in result.stdout  # the report shows what remains


BASELINED = """\\documentclass[article]{kvt}
\\begin{document}
We fit it in R and compare it with Python.
The U.S.A. data came first.
We fit it in R again.
We fit it in R again.
\\end{document}
"""


def json_report(*args):
    result = run(*args, "--format", "json")
    assert result.returncode in (0, 1), result.stderr
    return json.loads(result.stdout)


def test_baseline_round_trip(hermetic_cwd):
    paper = hermetic_cwd / "paper.tex"
    paper.write_text(BASELINED)
    first = json_report("paper.tex")
    written = run("paper.tex", "--baseline", "base.json", "--update-baseline")
    assert written.returncode == 0, written.stderr
    baseline = json.loads((hermetic_cwd / "base.json").read_text())
    assert (hermetic_cwd / "base.json").read_text() == json.dumps(baseline, indent=2, sort_keys=True) + "\n"
    assert len(baseline["findings"]) == len(first["violations"]) >= 4
    assert baseline["ruleset_version"] == first["rule_set"]["version"]

    # Lines inserted above, one finding fixed, one new one.
    edited = BASELINED.replace("\\begin{document}\n", "\\begin{document}\nA new line.\n\nAnd another.\n")
    edited = edited.replace("The U.S.A. data", "The US data").replace("\\end{document}", "Julia is new.\n\\end{document}")
    paper.write_text(edited)
    report = json_report("paper.tex", "--baseline", "base.json")
    assert [(v["rule_id"], v["line"]) for v in report["violations"]] == [("KVT-MARKUP-001", 10)]
    expected = {"matched": len(baseline["findings"]) - 1, "path": "base.json", "ruleset_version": baseline["ruleset_version"], "stale": 1, "unevaluated": 0}
    assert report["baseline"] == expected

    line = f"Baseline: {expected['matched']} findings hidden by base.json (1 stale, 0 unevaluated)\n"
    assert line.encode() in run("paper.tex", "--baseline", "base.json").stdout
    html = run("paper.tex", "--baseline", "base.json", "--format", "html").stdout.decode()
    assert f'<p class="note">Baseline: {expected["matched"]} findings hidden by base.json (1 stale, 0 unevaluated)</p>' in html
    sarif = json.loads(run("paper.tex", "--baseline", "base.json", "--format", "sarif").stdout)
    assert sarif["runs"][0]["properties"]["baseline"] == expected
    assert [r["ruleId"] for r in sarif["runs"][0]["results"]] == ["KVT-MARKUP-001"]

    # The same through .kvt-lint.toml; an entry for another file and one for an
    # ignored rule cannot be evaluated; an older rule set is named.
    baseline["findings"].append({"file": "other.tex", "line_text": "x", "rule_id": "KVT-MARKUP-001"})
    baseline["ruleset_version"] = "0.0-old"
    (hermetic_cwd / "base.json").write_text(json.dumps(baseline))
    (hermetic_cwd / ".kvt-lint.toml").write_text('baseline = "base.json"\n')
    report = json_report("paper.tex", "--ignore", "KVT-ABBR-001")
    assert report["baseline"]["unevaluated"] == 2 and report["baseline"]["stale"] == 0
    terminal = run("paper.tex").stdout.decode()
    assert f"— written for rule set 0.0-old, current {first['rule_set']['version']}; run --update-baseline" in terminal


@pytest.mark.parametrize("content", [None, "{not json", '{"findings": [{"file": 1}]}', "[]"])
def test_unusable_baseline_is_an_error(hermetic_cwd, content):
    (hermetic_cwd / "paper.tex").write_text(BASELINED)
    if content is not None:
        (hermetic_cwd / "base.json").write_text(content)
    result = run("paper.tex", "--baseline", "base.json")
    assert result.returncode == 2
    assert b"baseline base.json" in result.stderr
    assert result.stdout == b""
