"""kvt-lint in editors and CI: one-line and GitHub formats, standard input,
summary and statistics, colour on a terminal, configuration discovery and its
warnings, repeated inputs, R Markdown suppression, and the pre-commit hook."""
import fcntl
import json
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import termios

import pytest

import kvtlint
from test_cli import kvt_lint_path, run

SGR = re.compile(r"\x1b\[[0-9;]*m")
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


MARKUP_001_TEXT = "Programming-language names in prose are wrapped in \\proglang{} — Wrap 'R' in \\proglang{R}."
BIBTEX_003_TEXT = (
    "BibTeX entries carry the fields required for their entry type (article, book, inproceedings, …)"
    " — Entry type 'article' is missing required field(s): author / journal / year."
)
CONCISE_LINES = [
    "paper.tex:1:21: warning KVT-MARKUP-001 " + MARKUP_001_TEXT,
    "refs.bib:1: error KVT-BIBTEX-003 " + BIBTEX_003_TEXT,
]
GITHUB_LINES = [
    "::warning file=paper.tex,line=1,col=21,title=KVT-MARKUP-001::" + MARKUP_001_TEXT,
    "::error file=refs.bib,line=1,title=KVT-BIBTEX-003::" + BIBTEX_003_TEXT,
]
SUMMARY_LINE = "2 findings (1 error, 1 warning, 0 infos) in 2 files; 1 fixable with --fix"
RULE_RECORD_LINES = [
    "KVT-MARKUP-001: Programming-language names in prose are wrapped in \\proglang{}",
    "",
    "  category:       markup (Markup)",
    "  severity:       warning",
    "  confidence:     medium",
    "  guide section:  §4.1 Markup",
    "  guide link:     https://www.ordinal-kinetics.org/about/submissions#markup",
    "  source:         kvt_cls",
    "  source anchor:  kvt.cls:\\proglang",
    "  formats:        tex_files",
    "  can fix:        yes",
    "",
]


def run_input(*args, stdin, env=None):
    return subprocess.run(
        [kvt_lint_path(), *args], input=stdin, capture_output=True, text=True, encoding="utf-8", env=env
    )


@pytest.fixture
def submission(hermetic_cwd):
    (hermetic_cwd / "paper.tex").write_text("We fit the model in R and compare it.\n\\citep{k}\n")
    (hermetic_cwd / "refs.bib").write_text("@article{k,\n  title = {T},\n}\n")
    # The reference-list rules would add two more lines about the same entry.
    (hermetic_cwd / ".kvt-lint.toml").write_text('ignore_rules = ["KVT-REFS-001", "KVT-REFS-003"]\n')
    return hermetic_cwd


def test_concise_and_github_lines(submission):
    concise = run("--format", "concise", "paper.tex", "refs.bib")
    assert concise.returncode == 1, concise.stderr
    assert concise.stdout.splitlines() == CONCISE_LINES
    github = run("--format", "github", "paper.tex", "refs.bib")
    assert github.stdout.splitlines() == GITHUB_LINES


def test_github_escaping(hermetic_cwd):
    # Properties escape ':' and ',' besides '%', CR and LF; the message only the last three.
    name = "50%,a:b\nc.tex"
    (hermetic_cwd / name).write_text("We fit the model in R and compare it.\n")
    assert run("--format", "github", name).stdout.splitlines() == [
        "::warning file=50%25%2Ca%3Ab%0Ac.tex,line=1,col=21,title=KVT-MARKUP-001::" + MARKUP_001_TEXT
    ]
    (hermetic_cwd / "keys.bib").write_text("@misc{a%b, title = {T}, year = 2020}\n@misc{a%b, title = {U}, year = 2021}\n")
    assert run("--format", "github", "keys.bib").stdout == (
        "::error file=keys.bib,line=2,title=KVT-BIBTEX-002::BibTeX citation keys are unique within the database"
        " — Citation key 'a%25b' is used more than once; rename one (e.g., add a suffix 'a' / 'b').\n"
    )


@pytest.mark.parametrize(
    "args, name",
    [((), "stdin.tex"), (("--stdin-filename", "ch/intro.Rmd"), "ch/intro.Rmd")],
)
def test_stdin(hermetic_cwd, args, name):
    text = "We fit the model in R and compare it.\n"
    if name.endswith(".Rmd"):
        text = "---\ntitle: x\n---\n\n" + text
    result = run_input("--format", "json", *args, "-", stdin=text)
    expected = kvtlint.render([(name, text)], output="json")
    assert result.stdout == expected
    assert json.loads(expected)["violations"][0]["file"] == name


def test_summary_statistics_quiet_exit_zero(submission):
    report = json.loads(run("--format", "json", "paper.tex", "refs.bib").stdout)
    findings = report["violations"]
    terminal = run("paper.tex", "refs.bib").stdout
    assert terminal.splitlines()[-1] == SUMMARY_LINE

    stats = run("--statistics", "paper.tex", "refs.bib").stdout.splitlines()
    assert stats[0].split() == ["rule", "count", "fixable", "title"]
    rows = [line.split(None, 3) for line in stats[1:]]
    counts = {}
    fixable = {}
    for f in findings:
        counts[f["rule_id"]] = counts.get(f["rule_id"], 0) + 1
    assert {r[0]: int(r[1]) for r in rows} == counts
    # The JSON report leaves fixes out; the SARIF log carries them.
    sarif = json.loads(run("--format", "sarif", "paper.tex", "refs.bib").stdout)
    for result in sarif["runs"][0]["results"]:
        fixable[result["ruleId"]] = fixable.get(result["ruleId"], 0) + bool(result.get("fixes"))
    assert {r[0]: int(r[2]) for r in rows} == fixable
    assert sum(fixable.values()) == 1
    assert [r[0] for r in rows] == sorted(counts, key=lambda rule: (-counts[rule], rule))

    (submission / "clean.tex").write_text("Plain prose.\n")
    quiet = run("--quiet", "clean.tex")
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (0, "", "")
    assert run("clean.tex").stdout.endswith("0 findings (0 errors, 0 warnings, 0 infos) in 0 files; 0 fixable with --fix\n")
    assert run("--quiet", "paper.tex").stdout != ""
    assert run("--exit-zero", "paper.tex").returncode == 0
    assert run("--exit-zero", "missing.tex").returncode == 2


def run_on_pty(args, cwd, env, columns=None):
    """Runs the command with standard output on a pseudo-terminal; returns what it printed."""
    master, slave = pty.openpty()
    if columns:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, columns, 0, 0))
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.ONLCR  # keep line feeds as they are written
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen([kvt_lint_path(), *args], cwd=cwd, env=env, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal closes with the process
            break
        if not data:
            break
        chunks.append(data)
    proc.wait()
    os.close(master)
    return b"".join(chunks).decode("utf-8")


def test_colour_only_on_a_terminal(submission):
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    files = ["paper.tex", "refs.bib"]
    piped = run(*files).stdout
    coloured = run_on_pty(files, submission, env)
    assert "\x1b[33mwarning\x1b[0m" in coloured and "\x1b[1;35mKVT-MARKUP-001\x1b[0m" in coloured
    assert SGR.sub("", coloured) == piped  # widths untouched by the colour codes
    assert "\x1b[" not in piped
    assert "\x1b[" not in run_on_pty(files, submission, {**env, "NO_COLOR": "1"})
    assert "\x1b[" not in run_on_pty(["--color", "never", *files], submission, env)
    assert "\x1b[" in run("--color", "always", *files).stdout
    (submission / ".kvt-lint.toml").write_text('color = "never"\n')
    assert "\x1b[" not in run_on_pty(files, submission, env)


def test_rule_pages_are_bold_only_on_a_terminal(hermetic_cwd):
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    piped = run("rules", "KVT-XREF-002").stdout
    styled = run_on_pty(["rules", "KVT-XREF-002"], hermetic_cwd, env)
    assert "\n\x1b[1mUse instead\x1b[0m\n" in styled and SGR.sub("", styled) == piped
    assert run_on_pty(["rules", "KVT-XREF-002"], hermetic_cwd, {**env, "NO_COLOR": "1"}) == piped


@pytest.mark.parametrize("columns, widest", [(100, 100), (60, 80)])
def test_tables_fit_the_terminal(submission, columns, widest):
    (submission / "long.tex").write_text(
        "We fit the model in R and compare it with the other methods of estimation that people use in practice.\n"
    )
    env = {**os.environ, "NO_COLOR": "1"}
    def table_width(text):  # rules and boxes; the footer sentences are not laid out
        return max(len(line) for line in text.splitlines() if line[:1] in "─┏┃┡│└")

    assert table_width(run_on_pty(["long.tex"], submission, env, columns=columns)) == widest
    assert table_width(run("long.tex").stdout) == 120


def test_config_discovery_and_override(hermetic_cwd):
    repo = hermetic_cwd / "repo"
    sub = repo / "chapters" / "one"
    sub.mkdir(parents=True)
    (repo / ".git").mkdir()
    (sub / "paper.tex").write_text("We fit the model in R and compare it.\n")
    # Above the repository: never reached.
    (hermetic_cwd / ".kvt-lint.toml").write_text('ignore_rules = ["KVT-MARKUP-001"]\n')
    result = run("--format", "concise", "--verbose", "paper.tex", cwd=sub)
    assert "KVT-MARKUP-001" in result.stdout
    assert "no .kvt-lint.toml found" in result.stderr

    (repo / ".kvt-lint.toml").write_text('output = "json"\n')
    result = run("--verbose", "paper.tex", cwd=sub)
    assert json.loads(result.stdout)["violations"][0]["rule_id"] == "KVT-MARKUP-001"
    assert f"configuration from {repo / '.kvt-lint.toml'}" in result.stderr

    other = hermetic_cwd / "other.toml"
    other.write_text('ignore_rules = "KVT-MARKUP-001"\n')
    result = run("--config", str(other), "--verbose", "paper.tex", cwd=sub)
    assert result.returncode == 0 and "KVT-MARKUP-001" not in result.stdout
    assert f"configuration from {other}" in result.stderr
    missing = run("--config", "nope.toml", "paper.tex", cwd=sub)
    assert missing.returncode == 2 and "nope.toml" in missing.stderr

    # render keeps reading only the working directory.
    os.chdir(sub)
    assert kvtlint.render([("paper.tex", "We fit the model in R and compare it.\n")]).startswith("─")


@pytest.mark.parametrize(
    "toml, warning",
    [
        ("output = [\n", ".kvt-lint.toml:"),
        ("code_width = \"100\"\n", ".kvt-lint.toml: code_width: expected an integer, found a string; ignored"),
        ("verbose = 1\n", ".kvt-lint.toml: verbose: expected a boolean, found an integer; ignored"),
        ('min_confidence = "extreme"\n', ".kvt-lint.toml: min_confidence: invalid value 'extreme' (choose from low, medium, high); ignored"),
        ('[severity_overrides]\nKVT-MARKUP-001 = "fatal"\n',
         ".kvt-lint.toml: severity_overrides.KVT-MARKUP-001: invalid severity 'fatal' (choose from error, warning, info); ignored"),
        ('ignore_rules = ["KVT-MARKUP-001", "KVT-NOPE-001"]\n', ".kvt-lint.toml: ignore_rules: 'KVT-NOPE-001' names no rule"),
    ],
)
def test_config_warnings(hermetic_cwd, toml, warning):
    (hermetic_cwd / ".kvt-lint.toml").write_text(toml)
    (hermetic_cwd / "paper.tex").write_text("We fit the model in R and compare it.\n")
    result = run("paper.tex")
    assert result.returncode in (0, 1)
    warnings = [line for line in result.stderr.splitlines() if line.startswith("kvt-lint: warning: ")]
    assert len(warnings) == 1, result.stderr
    assert warnings[0].startswith(f"kvt-lint: warning: {hermetic_cwd / warning}")
    if toml.startswith("output"):
        assert "not valid TOML" in warnings[0]
    # The module reads the same file in silence.
    capture = subprocess.run(
        [sys.executable, "-c", "import kvtlint; kvtlint.render([('p.tex', 'x\\n')], verbose=True)"],
        capture_output=True, text=True,
    )
    assert capture.returncode == 0 and capture.stderr == ""


def test_unknown_ignore_ids_warn(hermetic_cwd):
    (hermetic_cwd / "paper.tex").write_text("We fit the model in R and compare it.\n")
    result = run("--ignore", "KVT-MARKUP-001,KVT-MARKUP-999", "paper.tex")
    assert result.returncode == 0
    assert result.stderr == "kvt-lint: warning: --ignore: 'KVT-MARKUP-999' names no rule\n"


def test_file_given_twice_is_linted_once(hermetic_cwd):
    (hermetic_cwd / "a.tex").write_text("We fit the model in R and compare it.\n")
    os.symlink("a.tex", hermetic_cwd / "link.tex")
    result = run("--format", "json", "a.tex", "./a.tex", "link.tex", str(hermetic_cwd / "a.tex"))
    findings = json.loads(result.stdout)["violations"]
    assert [(f["file"], f["rule_id"]) for f in findings] == [("a.tex", "KVT-MARKUP-001")]


def test_rmd_html_comment_suppression(hermetic_cwd):
    text = (
        "---\ntitle: x\n---\n\n"
        "We fit it in R here. <!-- kvt-lint: ignore KVT-MARKUP-001 -->\n"
        "<!-- kvt-lint: ignore KVT-MARKUP-001 -->\n"
        "We fit it in R again.\n"
        "And in R once more.\n"
    )
    (hermetic_cwd / "paper.Rmd").write_text(text)
    findings = json.loads(run("--format", "json", "paper.Rmd").stdout)["violations"]
    assert [(f["rule_id"], f["line"]) for f in findings] == [("KVT-MARKUP-001", 8)]
    from_render = json.loads(kvtlint.render([("paper.Rmd", text)], output="json"))["violations"]
    assert from_render == findings


def test_rule_record():
    result = run("rules", "KVT-MARKUP-001")
    assert result.returncode == 0
    assert result.stdout.splitlines()[:12] == RULE_RECORD_LINES
    project = run("rules", "KVT-PROJECT-002").stdout.splitlines()
    assert "  guide link:     none" in project
    assert "  source:         author_instructions" in project and "  source anchor:  multi-file-projects" in project
    data = json.loads(run("rules", "--format", "json", "KVT-TYPO-003").stdout)
    assert data["id"] == "KVT-TYPO-003" and data["can_fix"] is False
    assert (data["source_kind"], data["source_anchor"]) == ("style_guide", "#how-to-format-figuretable-captions")
    assert all(key == key.lower() for key in data)
    unknown = run("rules", "KVT-NOPE-001")
    assert unknown.returncode == 2 and unknown.stdout == ""
    assert "no rule KVT-NOPE-001" in unknown.stderr


def pre_commit_command(tmp_path):
    """`python -m pre_commit`, installed beside the test when the environment lacks it."""
    try:
        import pre_commit  # noqa: F401

        return [sys.executable, "-m", "pre_commit"], {}
    except ImportError:
        pass
    target = tmp_path / "pre-commit-pkg"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "install", "-q", "--target", str(target), "pre-commit"],
        capture_output=True, text=True,
    )
    if install.returncode != 0:
        pytest.skip(f"pre-commit cannot be installed: {install.stderr.strip()[-300:]}")
    return [sys.executable, "-m", "pre_commit"], {"PYTHONPATH": str(target)}


def test_pre_commit_hook(tmp_path):
    command, extra_env = pre_commit_command(tmp_path)
    sample = tmp_path / "manuscript"
    sample.mkdir()
    (sample / "paper.tex").write_text("We fit the model in R and compare it.\n")
    (sample / "clean.tex").write_text("Plain prose.\n")
    (sample / "notes.txt").write_text("R is not linted here.\n")
    git_env = {"GIT_AUTHOR_NAME": "a", "GIT_AUTHOR_EMAIL": "a@b", "GIT_COMMITTER_NAME": "a", "GIT_COMMITTER_EMAIL": "a@b"}
    for args in (["init", "-q"], ["add", "."], ["commit", "-qm", "x"]):
        subprocess.run(["git", *args], cwd=sample, check=True, env={**os.environ, **git_env})
    env = {**os.environ, **extra_env, "PRE_COMMIT_HOME": str(tmp_path / "cache")}
    if shutil.which("ccache"):
        # The hook's package is built from a fresh clone each time; let ccache
        # recognise the same sources under the new folder.
        env.update({"CMAKE_ARGS": "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "CCACHE_BASEDIR": str(tmp_path / "cache"), "CCACHE_NOHASHDIR": "1"})

    # One run: each try-repo builds the package afresh from a clone.
    result = subprocess.run(
        [*command, "try-repo", REPO, "kvt-lint", "--files", "paper.tex", "clean.tex", "notes.txt"],
        cwd=sample, env=env, capture_output=True, text=True,
    )
    assert result.returncode == 1, result.stdout + result.stderr
    assert "paper.tex:1:21: warning KVT-MARKUP-001" in result.stdout
    assert "clean.tex:" not in result.stdout  # no finding there
    assert "unsupported file extension" not in result.stdout  # notes.txt is not handed over
