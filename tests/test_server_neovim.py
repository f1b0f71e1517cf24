"""A real editor: Neovim's built-in LSP client, headless, on the example
manuscript. Diagnostics arrive, the first quick fix is applied and written,
and the file is what `kvt-lint --fix` makes when it fixes that one finding."""
import json
import os
import shutil
import subprocess

import pytest

from test_server_protocol import kvt_lint_path

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")


def test_neovim_applies_the_first_quick_fix_as_the_command_does(tmp_path):
    nvim = shutil.which("nvim")
    if nvim is None:
        pytest.skip("neovim is not installed here (apt-get install neovim)")
    edited = tmp_path / "editor"
    command = tmp_path / "command"
    for folder in (edited, command):
        folder.mkdir()
        for name in ("paper.tex", "refs.bib"):
            shutil.copy(os.path.join(EXAMPLES, name), folder / name)
    report = tmp_path / "report.json"
    env = dict(os.environ, KVT_LINT=kvt_lint_path(), KVT_FILE=str(edited / "paper.tex"), KVT_REPORT=str(report))
    result = subprocess.run(
        [nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c", "luafile " + os.path.join(HERE, "editors", "neovim_quickfix.lua")],
        env=env, cwd=edited, capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    applied = json.loads(report.read_text())
    assert applied["count"] > 1

    # The command, fixing that rule only, when that rule has that one fix in the file.
    sarif = json.loads(subprocess.run(
        [kvt_lint_path(), "--format", "sarif", "paper.tex"], cwd=command, capture_output=True, text=True
    ).stdout)
    fixes = [r for r in sarif["runs"][0]["results"] if r["ruleId"] == applied["code"] and "fixes" in r]
    assert len(fixes) == 1 and fixes[0]["locations"][0]["physicalLocation"]["region"]["startLine"] == applied["line"] + 1
    rules = json.loads(subprocess.run([kvt_lint_path(), "rules", "--format", "json"], capture_output=True, text=True).stdout)
    ids = [rule["id"] for rule in (rules["rules"] if isinstance(rules, dict) else rules)]
    others = ",".join(rule for rule in ids if rule != applied["code"])
    subprocess.run([kvt_lint_path(), "--fix", "--ignore", others, "--no-follow", "paper.tex"], cwd=command, capture_output=True)
    assert (edited / "paper.tex").read_bytes() == (command / "paper.tex").read_bytes()
    assert (edited / "paper.tex").read_bytes() != open(os.path.join(EXAMPLES, "paper.tex"), "rb").read()
