"""scripts/new_rule.py, run into scratch copies of the checkout: what it writes
compiles once the record is filled in, the unfilled record stops the build with
a message naming it, and a rule it refuses leaves the tree as it was.

The touched translation units are compiled alone, with the flags of the C++
test build (build/tests/compile_commands.json) when there is one."""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "scripts", "new_rule.py")
COMPILE_COMMANDS = os.path.join(ROOT, "build", "tests", "compile_commands.json")
CATALOGUE = "kvtlint-core/src/catalogue/catalogue.cpp"


def copy_checkout(destination):
    """The checkout's own files (tracked or new, not ignored) under `destination`."""
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                            capture_output=True)
    if listed.returncode == 0:
        for relative in filter(None, listed.stdout.decode().split("\0")):
            source = os.path.join(ROOT, relative)
            if os.path.isfile(source):
                os.makedirs(os.path.join(destination, os.path.dirname(relative)), exist_ok=True)
                shutil.copy2(source, os.path.join(destination, relative))
    else:
        shutil.copytree(ROOT, destination, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns(".git", "build*", ".venv", "__pycache__"))
    return destination


def new_rule(root, *args):
    return subprocess.run([sys.executable, SCRIPT, "--root", str(root), *args],
                          capture_output=True, text=True)


def compile_command(root, relative):
    """The compiler call for `relative` inside `root`: the test build's own flags for a
    file of the same folder with paths moved into `root`, else the project's flags."""
    source = os.path.join(root, relative)
    if os.path.exists(COMPILE_COMMANDS):
        with open(COMPILE_COMMANDS, encoding="utf-8") as handle:
            entries = json.load(handle)
        folder = os.path.dirname(os.path.join(ROOT, relative))
        entry = next((e for e in entries if os.path.dirname(os.path.join(e["directory"], e["file"])) == folder),
                     None)
        if entry is not None:
            words = entry.get("arguments") or shlex.split(entry["command"])
            command, skip = [], False
            for word in words:
                if skip:
                    skip = False
                    continue
                if word in ("-o", "-MF", "-MT", "-MQ"):
                    skip = True
                    continue
                if word in ("-c", "-MD", "-MMD") or word.endswith(entry["file"]):
                    continue
                for flag in ("-I", "-isystem"):
                    if word.startswith(flag) and len(word) > len(flag):
                        path = os.path.normpath(os.path.join(entry["directory"], word[len(flag):]))
                        if path.startswith(ROOT + os.sep) and not path.startswith(os.path.join(ROOT, "build")):
                            word = flag + os.path.join(str(root), os.path.relpath(path, ROOT))
                command.append(word)
            return command + ["-fsyntax-only", source]
    return [os.environ.get("CXX", "c++"), "-std=c++20", "-Wall", "-Wextra", "-Wshadow", "-Werror",
            "-I", os.path.join(str(root), "kvtlint-core", "src"), "-fsyntax-only", source]


def compile_file(root, relative):
    return subprocess.run(compile_command(root, relative), capture_output=True, text=True)


def free_number(word):
    """The family's next number: one no rule of the checkout has."""
    with open(os.path.join(ROOT, CATALOGUE), encoding="utf-8") as handle:
        taken = re.findall(rf'^\s*"KVT-{word}-(\d{{3}})",$', handle.read(), re.M)
    return f"{max(map(int, taken)) + 1:03d}"


NAME = "sample_rule"  # no family has a file of this name


def fill_record(root, rule_id):
    """The record's placeholders replaced by texts, as its author would write them."""
    path = os.path.join(root, CATALOGUE)
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    texts = iter(['"Ellipses are typeset with \\\\ldots"', '"#miscellaneous"',
                  '"Ellipses are typeset with \\\\ldots."'])
    text, count = re.subn(r'KVT_FILL_IN\(\s*"catalogue record ' + rule_id + r'.*?"\),$',
                          lambda _: next(texts) + ",", text, flags=re.S | re.M)
    assert count == 3
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


@pytest.fixture(scope="module")
def pristine(tmp_path_factory):
    """A copy the script is run on only to be refused."""
    return copy_checkout(tmp_path_factory.mktemp("pristine"))


def test_a_rule_compiles_once_its_record_is_filled(tmp_path):
    root = copy_checkout(tmp_path / "checkout")
    number = free_number("TYPO")
    rule_id = f"KVT-TYPO-{number}"
    source = f"kvtlint-core/src/rules/typography/{NAME}.cpp"
    result = new_rule(root, "typography", number.lstrip("0"), NAME, "--fixes")
    assert result.returncode == 0, result.stderr
    assert f"{rule_id} (check_typo_{number}) started" in result.stdout
    assert f"write docs/rules/{rule_id}.md (see docs/rules/README.md)" in result.stdout
    assert "make golden" in result.stdout

    # The unfilled record stops the build, naming the record and each field to write.
    failed = compile_file(root, CATALOGUE)
    assert failed.returncode != 0
    for field in ("title", "source anchor", "description"):
        assert f"catalogue record {rule_id}: write its {field}" in failed.stderr, failed.stderr
    fill_record(root, rule_id)
    for relative in (CATALOGUE, "kvtlint-core/src/rules/typography/table.cpp", source):
        built = compile_file(root, relative)
        assert built.returncode == 0, relative + "\n" + built.stderr

    # The row declares its fixes; the record sits in id order; the count of records follows.
    with open(os.path.join(root, "kvtlint-core/src/rules/typography/table.cpp"), encoding="utf-8") as handle:
        assert f'{{"{rule_id}", RuleScope::TexFragment, check_typo_{number}, Fixes::Yes}}' in handle.read()
    with open(os.path.join(root, CATALOGUE), encoding="utf-8") as handle:
        ids = re.findall(r'^\s*"(KVT-[A-Z]+-\d{3})",$', handle.read(), re.M)
    assert ids == sorted(ids) and rule_id in ids
    with open(os.path.join(root, "kvtlint-core/tests/catalogue_test.cpp"), encoding="utf-8") as handle:
        assert f"ASSERT_EQ(rules.size(), {len(ids)}u);" in handle.read()
    with open(os.path.join(root, "tests/fixtures/rules/typography.tex"), encoding="utf-8") as handle:
        fixture = handle.read()
    assert fixture.index(f"% expect: {rule_id} @-1:1") < fixture.index("\\end{document}")


@pytest.mark.parametrize("family, word, scope, fixes", [
    ("reference_list", "REFS", "bib", True),
    ("cross_references", "XREF", "submission", False),
])
def test_the_other_rule_shapes_compile(tmp_path, family, word, scope, fixes):
    root = copy_checkout(tmp_path / "checkout")
    result = new_rule(root, word.lower(), free_number(word), NAME, "--scope", scope,
                      *(["--fixes"] if fixes else []))
    assert result.returncode == 0, result.stderr
    built = compile_file(root, f"kvtlint-core/src/rules/{family}/{NAME}.cpp")
    assert built.returncode == 0, built.stderr


def tree_digest(root):
    digest = hashlib.sha256()
    for base, dirs, names in sorted(os.walk(root)):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            digest.update(path.encode())
            with open(path, "rb") as handle:
                digest.update(handle.read())
    return digest.hexdigest()


@pytest.mark.parametrize("args, message", [
    (["nope", "999", "x"], "no rule family 'nope'"),
    (["code_style", "004", "x"], "code_style holds rules of 2 id families: name one (code or width)"),
    (["typography", "5a", "x"], "NUMBER must be 1 to 999"),
    (["typography", "000", "x"], "NUMBER must be 1 to 999"),
    (["typography", "999", "Sample"], "NAME must be a file name"),
    (["typography", "004", "x"], "KVT-TYPO-004 is in the catalogue already"),
    (["typo", "999", "captions"], "kvtlint-core/src/rules/typography/captions.cpp exists already"),
])
def test_a_refused_rule_writes_nothing(pristine, args, message):
    before = tree_digest(pristine)
    result = new_rule(pristine, *args)
    assert result.returncode == 2
    assert message in result.stderr
    assert result.stdout == ""
    assert tree_digest(pristine) == before
