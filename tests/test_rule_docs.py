"""The rule pages under docs/rules: one per catalogue rule, each with an example
that the linter still flags where the page says, an accepted form that it
does not flag, and, where the page offers a fix, a fix that turns the one
into the other. Every example is linted by the kvt-lint command with only its
own rule selected, so the findings of other rules never interfere."""
import json
import os
import re
import shutil
import subprocess
import sysconfig

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES_DIR = os.path.join(ROOT, "docs", "rules")
SECTIONS = ["Example", "Use instead", "Fix", "Skipped when", "Guide"]
DEFAULT_NAMES = {"latex": "paper.tex", "bibtex": "refs.bib", "rmd": "paper.Rmd", "rnw": "paper.Rnw"}
FORMAT_WORDS = {"tex_files": ".tex", "bib_files": ".bib", "raw_source": ".tex"}


def kvt_lint_path():
    if os.environ.get("KVT_LINT"):
        return os.environ["KVT_LINT"]
    candidate = os.path.join(sysconfig.get_path("scripts"), "kvt-lint")
    if os.path.exists(candidate):
        return candidate
    found = shutil.which("kvt-lint")
    assert found, "kvt-lint is not installed beside the module"
    return found


def run(*args, cwd=None):
    return subprocess.run([kvt_lint_path(), *args], cwd=cwd, capture_output=True, text=True, encoding="utf-8")


def catalogue():
    result = run("rules", "--format", "json")
    assert result.returncode == 0, result.stderr
    return {rule["id"]: rule for rule in json.loads(result.stdout)}


CATALOGUE = None


def rule_record(rule_id):
    global CATALOGUE
    if CATALOGUE is None:
        CATALOGUE = catalogue()
    return CATALOGUE[rule_id]


class Page:
    """A rule page split into its title, its sections and their code blocks."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as handle:
            self.text = handle.read()
        lines = self.text.split("\n")
        heading = re.fullmatch(r"# (KVT-[A-Z]+-\d{3}): (.+)", lines[0])
        assert heading, f"{path}: the first line is '# KVT-...: title'"
        self.rule_id, self.title = heading.groups()
        self.intro = []
        self.sections = {}
        self.order = []
        current = self.intro
        fence = None
        for line in lines[1:]:
            if fence is None and line.startswith("## "):
                name = line[3:].strip()
                self.order.append(name)
                current = self.sections.setdefault(name, [])
                continue
            opening = re.match(r"(`{3,})", line)
            if opening and fence is None:
                fence = opening.group(1)
            elif fence is not None and re.fullmatch(r"`{%d,}\s*" % len(fence), line):
                fence = None
            current.append(line)

    def body(self, section):
        return "\n".join(self.sections.get(section, [])).strip()

    def blocks(self, section):
        """The code blocks of a section as (file name, text) pairs, in order."""
        out = []
        lines = self.sections.get(section, [])
        i = 0
        while i < len(lines):
            opening = re.match(r"(`{3,})(\S*)\s*(\S*)\s*$", lines[i])
            if not opening:
                i += 1
                continue
            fence, language, name = opening.groups()
            assert language in DEFAULT_NAMES, f"{self.path}: code block language '{language}'"
            body = []
            i += 1
            while not re.fullmatch(r"`{%d,}\s*" % len(fence), lines[i]):
                body.append(lines[i])
                i += 1
            out.append((name or DEFAULT_NAMES[language], "\n".join(body) + "\n"))
            i += 1
        return out

    def flagged(self):
        """The (file, line) pairs the page says the example is flagged at."""
        first_file = self.blocks("Example")[0][0]
        marks = [line for line in self.sections["Example"] if line.startswith("Flags: ")]
        assert len(marks) == 1, f"{self.path}: one 'Flags:' line under Example"
        out, current = [], first_file
        for m in re.finditer(r"([\w./-]+\.(?:tex|ltx|bib|Rmd|Rnw))|(\d+)", marks[0][len("Flags: "):]):
            if m.group(1):
                current = m.group(1)
            else:
                out.append((current, int(m.group(2))))
        assert out, f"{self.path}: the Flags line names at least one line"
        return set(out)

    def fix_kind(self):
        answer = re.match(r"(Yes|Sometimes|No):", self.body("Fix"))
        assert answer, f"{self.path}: the Fix section opens with 'Yes:', 'Sometimes:' or 'No:'"
        return answer.group(1)


def load_pages():
    names = sorted(n for n in os.listdir(PAGES_DIR) if re.fullmatch(r"KVT-[A-Z]+-\d{3}\.md", n))
    return [Page(os.path.join(PAGES_DIR, n)) for n in names]


PAGES = load_pages()


def write_files(folder, files):
    for name, text in files:
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        # Written as bytes so the line ends are exactly the page's.
        path.write_bytes(text.encode("utf-8"))


def only(rule_id):
    others = ",".join(sorted(r for r in rule_record_ids() if r != rule_id))
    return ["--ignore", others]


def rule_record_ids():
    rule_record("KVT-ABBR-001")
    return CATALOGUE.keys()


def lint(folder, files, rule_id):
    result = run("--format", "json", *only(rule_id), *[name for name, _ in files], cwd=folder)
    assert result.returncode in (0, 1), result.stderr
    report = json.loads(result.stdout)
    assert not [v for v in report["violations"] if v["rule_id"] == "KVT-PARSE-000"], "the example parses cleanly"
    return [v for v in report["violations"] if v["rule_id"] == rule_id]


def test_there_is_a_page_for_every_catalogue_rule_and_no_other():
    assert sorted(p.rule_id for p in PAGES) == sorted(rule_record_ids())
    for page in PAGES:
        assert os.path.basename(page.path) == page.rule_id + ".md"


def test_the_index_lists_every_rule_under_its_family():
    with open(os.path.join(PAGES_DIR, "README.md"), encoding="utf-8") as handle:
        index = handle.read()
    family = None
    listed = {}
    for line in index.split("\n"):
        heading = re.match(r"## .*\((KVT-[A-Z]+)\)", line)
        if heading:
            family = heading.group(1)
        for rule_id in re.findall(r"\[(KVT-[A-Z]+-\d{3})\]\((KVT-[A-Z]+-\d{3})\.md\)", line):
            assert rule_id[0] == rule_id[1]
            listed[rule_id[0]] = family
    assert sorted(listed) == sorted(rule_record_ids())
    assert all(rule_id.startswith(family + "-") for rule_id, family in listed.items())


@pytest.mark.parametrize("page", PAGES, ids=lambda p: p.rule_id)
def test_page_sections_agree_with_the_catalogue(page):
    record = rule_record(page.rule_id)
    assert page.title == record["title"]
    assert page.order == SECTIONS, f"sections in order: {SECTIONS}"
    assert "\n".join(page.intro).strip(), "two or three sentences on what and why"
    assert page.blocks("Example") and page.blocks("Use instead")
    guide = page.body("Guide")
    assert record["section"] in guide
    assert (record["url"] or "") in guide
    skipped = page.body("Skipped when")
    confidence = re.search(r"confidence\s+is\s+(low|medium|high)", skipped)
    assert confidence and confidence.group(1) == record["confidence"]
    for kind in record["formats"]:
        assert FORMAT_WORDS[kind] in skipped
    # The page's answer agrees with what the rule declares it can fix.
    declared = json.loads(run("rules", "--format", "json", page.rule_id).stdout)["can_fix"]
    assert (page.fix_kind() != "No") == declared, f"{page.path}: the Fix section against can_fix"


@pytest.mark.parametrize("page", PAGES, ids=lambda p: p.rule_id)
def test_example_is_flagged_and_use_instead_is_not(page, tmp_path):
    example = page.blocks("Example")
    accepted = dict(example)
    accepted.update(page.blocks("Use instead"))

    flagged = tmp_path / "example"
    write_files(flagged, example)
    findings = lint(flagged, example, page.rule_id)
    assert {(f["file"], f["line"]) for f in findings} == page.flagged()

    clean = tmp_path / "accepted"
    write_files(clean, list(accepted.items()))
    assert lint(clean, list(accepted.items()), page.rule_id) == []

    names = [name for name, _ in example]
    if page.fix_kind() == "No":
        diff = run("--diff", *only(page.rule_id), *names, cwd=flagged)
        assert (diff.returncode, diff.stdout) == (0, ""), "the page says there is no fix"
        return
    result = run("--fix", "--format", "json", *only(page.rule_id), *names, cwd=flagged)
    assert result.returncode in (0, 1), result.stderr
    for name, text in accepted.items():
        assert (flagged / name).read_text(encoding="utf-8") == text, f"--fix turns {name} into the accepted form"


def test_the_command_prints_every_page_as_built_in(tmp_path):
    # Run from an empty folder: the pages are compiled into the command.
    for page in PAGES:
        data = json.loads(run("rules", "--format", "json", page.rule_id, cwd=tmp_path).stdout)
        assert data["page"] == page.text, f"{page.rule_id}: rebuild kvt-lint after editing its page"


def test_rule_text_is_plain_on_a_pipe_and_styled_on_request(tmp_path):
    plain = run("rules", "KVT-PROJECT-001", cwd=tmp_path).stdout
    assert "\x1b" not in plain
    lines = plain.split("\n")
    assert lines[0] == "KVT-PROJECT-001: " + rule_record("KVT-PROJECT-001")["title"]
    for heading in SECTIONS:
        assert heading in lines
    # Code indented under the name of its file; prose indented by two blanks.
    example = plain[plain.index("\nExample\n") :]
    assert "\n  intro.tex:\n    \\section{Introduction}\n" in example
    assert "\n  Flags: intro.tex line 3\n" in example
    styled = run("rules", "--color", "always", "KVT-PROJECT-001", cwd=tmp_path).stdout
    assert "\n\x1b[1mExample\x1b[0m\n" in styled
    assert styled.replace("\x1b[1m", "").replace("\x1b[0m", "") == plain
    assert run("rules", "--color", "never", "KVT-PROJECT-001", cwd=tmp_path).stdout == plain
    assert run("rules", "--color", "sometimes", "KVT-PROJECT-001", cwd=tmp_path).returncode == 2


def test_the_listing_gives_ids_and_titles_by_family():
    text = run("rules").stdout
    family, listed = None, {}
    for line in text.split("\n"):
        heading = re.fullmatch(r"\S.* \((KVT-[A-Z]+)\)", line)
        if heading:
            family = heading.group(1)
        entry = re.match(r"  (KVT-[A-Z]+-\d{3}) +(.*)", line)
        if entry:
            listed[entry.group(1)] = (family, entry.group(2))
    assert sorted(listed) == sorted(rule_record_ids())
    for rule_id, (family, title_start) in listed.items():
        assert rule_id.startswith(family + "-")
        assert rule_record(rule_id)["title"].startswith(title_start)
