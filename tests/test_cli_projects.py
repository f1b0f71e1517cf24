"""kvt-lint on multi-file projects: which files a run reaches from its root
file, and the project findings (KVT-PROJECT-001 cycles, KVT-PROJECT-002
targets that cannot be used)."""
import json
import os
import shutil
import subprocess
import sysconfig

import pytest

import kvtlint
from conftest import category_counts

PREAMBLE = "\\documentclass[article]{kvt}\n\\Address{A}\n\\Abstract{B}\n\\Keywords{C}\n"
R_TEXT = "We fit the model in R and compare it.\n"  # one KVT-MARKUP-001 finding


def kvt_lint(*args, env=None):
    candidate = os.path.join(sysconfig.get_path("scripts"), "kvt-lint")
    command = candidate if os.path.exists(candidate) else shutil.which("kvt-lint")
    full_env = {k: v for k, v in os.environ.items() if k not in ("TEXINPUTS", "BIBINPUTS")}
    full_env.update(env or {})
    return subprocess.run(
        [command, *args], capture_output=True, text=True, encoding="utf-8", env=full_env, timeout=60
    )


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            path.write_bytes(text)
        else:
            path.write_text(text, encoding="utf-8")


def report(*args, env=None):
    result = kvt_lint("--format", "json", *args, env=env)
    assert result.returncode in (0, 1), result.stderr
    return json.loads(result.stdout)


def project_findings(data):
    return [
        (v["rule_id"], v["file"], v["line"], v["column"], v["suggestion"])
        for v in data["violations"]
        if v["rule_id"].startswith("KVT-PROJECT")
    ]


def project_category(data):
    (category,) = [c for c in data["categories"] if c["category_id"] == "project"]
    return category["status"], category["rules_applied"], category["rules_passed"]


@pytest.fixture
def nested(hermetic_cwd):
    write(
        hermetic_cwd,
        {
            "paper/main.tex": PREAMBLE + "\\input{sections/intro}\n\\bibliography{refs}\n",
            "paper/sections/intro.tex": "\\section{Introduction}\n\\input{sections/detail}\n",
            "paper/sections/detail.tex": R_TEXT,
            "paper/refs.bib": "@article{k, title = {T}, year = 2020}\n",  # lacks fields
        },
    )
    return hermetic_cwd / "paper"


def test_every_reached_file_is_linted_as_if_listed(nested):
    followed = kvt_lint("--format", "json", "paper/main.tex")
    listed = kvt_lint(
        "--format", "json", "--no-follow", "paper/main.tex", "paper/sections/intro.tex",
        "paper/sections/detail.tex", "paper/refs.bib",
    )
    assert followed.returncode == listed.returncode == 1, followed.stderr
    assert followed.stdout == listed.stdout
    files = {v["file"] for v in json.loads(followed.stdout)["violations"]}
    assert "paper/sections/detail.tex" in files
    # A directory argument reaches the same files once each.
    assert kvt_lint("--format", "json", "paper").stdout == followed.stdout
    # --no-follow sees only what it is given.
    alone = report("--no-follow", "paper/main.tex")
    assert "paper/sections/detail.tex" not in {v["file"] for v in alone["violations"]}


def test_missing_targets_and_databases(hermetic_cwd):
    write(
        hermetic_cwd,
        {"paper/main.tex": PREAMBLE + "\\input{sections/gone}\n  \\bibliography{refs,extra}\n",
         "paper/refs.bib": "@misc{k, title = {T}, year = 2020}\n"},
    )
    data = report("paper/main.tex", env={"TEXINPUTS": "styles:"})
    assert project_findings(data) == [
        ("KVT-PROJECT-002", "paper/main.tex", 5, 1,
         "\\input{sections/gone}: no file sections/gone.tex or sections/gone in the folders "
         "searched (paper, styles). Add the file or correct the name."),
        ("KVT-PROJECT-002", "paper/main.tex", 6, 3,
         "\\bibliography{extra}: no file extra.bib or extra in the folders searched (paper). "
         "Add the file or correct the name."),
    ]
    finding = next(v for v in data["violations"] if v["rule_id"] == "KVT-PROJECT-002")
    assert finding["message"] == "A \\input/\\include/\\subfile/\\bibliography target could not be found"
    assert finding["severity"] == "error"
    assert project_category(data) == category_counts("project", failing=1)


@pytest.mark.parametrize(
    "files, expected",
    [
        ({"main.tex": PREAMBLE + "\\input{main}\n"},
         [("main.tex", 5, "(main.tex -> main.tex)")]),
        ({"main.tex": PREAMBLE + "\\input{a}\n", "a.tex": "\\input{b}\n", "b.tex": "Text \\input{a}\n"},
         [("b.tex", 1, "(main.tex -> a.tex -> b.tex -> a.tex)")]),
    ],
    ids=["self", "two-file"],
)
def test_cycles_are_reported_once_where_they_close(hermetic_cwd, files, expected):
    write(hermetic_cwd, files)
    data = report("main.tex")
    found = [(f, line, s[s.index("("):s.index(")") + 1]) for rule, f, line, _, s in project_findings(data)
             if rule == "KVT-PROJECT-001"]
    assert found == expected
    assert not [v for v in project_findings(data) if v[0] == "KVT-PROJECT-002"]


def test_texinputs_and_bibinputs_folders_are_searched(hermetic_cwd):
    write(
        hermetic_cwd,
        {"paper/main.tex": PREAMBLE + "\\input{macros}\n\\addbibresource{shared.bib}\n",
         "lib/tex/macros.tex": R_TEXT,
         "lib/bib/shared.bib": "@article{s, title = {S}, year = 2021}\n"},
    )
    without = report("paper/main.tex")
    assert [f[4].split(":")[0] for f in project_findings(without)] == [
        "\\input{macros}", "\\addbibresource{shared.bib}"]
    data = report("paper/main.tex", env={"TEXINPUTS": ":lib/tex//", "BIBINPUTS": "lib/bib"})
    assert project_findings(data) == []
    listed = report("--no-follow", "paper/main.tex", "lib/tex/macros.tex", "lib/bib/shared.bib")
    assert data == listed


def test_references_in_comments_and_verbatim_are_not_followed(hermetic_cwd):
    write(
        hermetic_cwd,
        {"main.tex": PREAMBLE + "% \\input{commented}\n\\begin{verbatim}\n\\input{verbatim}\n"
                                "\\end{verbatim}\n\\verb|\\input{inline}|\n",
         "commented.tex": R_TEXT, "verbatim.tex": R_TEXT, "inline.tex": R_TEXT},
    )
    data = report("main.tex")
    assert {v["file"] for v in data["violations"]} <= {"main.tex"}
    assert project_findings(data) == []


def test_suppression_comment_and_ignore_list_apply(hermetic_cwd):
    write(hermetic_cwd, {"main.tex": PREAMBLE + "\\input{gone} % kvt-lint: ignore KVT-PROJECT-002\n"
                                                "\\input{main}\n"})
    data = report("main.tex")
    assert [f[0] for f in project_findings(data)] == ["KVT-PROJECT-001"]
    assert project_findings(report("--ignore", "KVT-PROJECT-001", "main.tex")) == []


def test_unusable_targets_give_findings_not_crashes(hermetic_cwd):
    write(
        hermetic_cwd,
        {"paper/main.tex": PREAMBLE + "\\input{../outside}\n\\input{loop}\n\\input{chapter}\n"
                                      "\\input{pipe}\n\\input{escape}\n",
         "outside.tex": R_TEXT},
    )
    (hermetic_cwd / "paper" / "chapter.tex").mkdir()
    os.symlink("loop.tex", hermetic_cwd / "paper" / "loop.tex")
    os.symlink(hermetic_cwd / "outside.tex", hermetic_cwd / "paper" / "escape.tex")
    os.mkfifo(hermetic_cwd / "paper" / "pipe.tex")
    data = report("paper/main.tex")
    found = {f[2]: f[4] for f in project_findings(data)}
    root = os.path.realpath(hermetic_cwd)
    assert found[5].startswith(f"\\input{{../outside}}: the file found, {root}/outside.tex, lies "
                               f"outside the submission folder {root}/paper and is not read.")
    assert "paper/loop.tex: Too many levels of symbolic links" in found[6]
    assert "paper/chapter.tex is a directory" in found[7]
    assert "paper/pipe.tex: not a regular file" in found[8]
    assert "lies outside the submission folder" in found[9]
    assert {v["file"] for v in data["violations"]} == {"paper/main.tex"}


def test_a_reached_file_that_is_not_utf8_is_an_input_error(hermetic_cwd):
    write(hermetic_cwd, {"main.tex": PREAMBLE + "\\bibliography{latin}\n",
                         "latin.bib": b"@misc{k, title = {Caf\xe9}}\n"})
    result = kvt_lint("main.tex")
    assert result.returncode == 2
    assert result.stderr == (
        "kvt-lint: error: latin.bib is not valid UTF-8 (invalid byte at offset 21) "
        "(reached through \\bibliography{latin} in main.tex:5)\n"
    )


def test_reviewer_report_project_category_reflects_what_was_checked(hermetic_cwd):
    write(hermetic_cwd, {"main.tex": PREAMBLE + "\\input{part}\n", "part.tex": "Text.\n"})
    assert project_category(report("--mode", "reviewer", "main.tex")) == category_counts("project")
    write(hermetic_cwd, {"main.tex": PREAMBLE + "\\input{part}\n\\input{gone}\n"})
    assert project_category(report("--mode", "reviewer", "main.tex")) == category_counts("project", failing=1)
    html = kvt_lint("--mode", "reviewer", "--format", "html", "main.tex").stdout
    assert '<td>Project</td>\n      <td class="status-FAIL">FAIL</td>' in html
    # Without following, nothing was checked and the category passes as before.
    assert project_category(report("--mode", "reviewer", "--no-follow", "main.tex")) == category_counts("project")


def test_render_keeps_the_project_rules_passing_whatever_the_files_reference():
    files = [("main.tex", PREAMBLE + "\\input{gone}\n\\input{main}\n\\bibliography{none}\n")]
    data = json.loads(kvtlint.render(files, output="json", mode="reviewer"))
    assert project_category(data) == category_counts("project")
    assert not [v for v in data["violations"] if v["rule_id"].startswith("KVT-PROJECT")]
