"""Rule rows run on several threads; the report must not depend on how many."""
import os
import pathlib
import shutil
import subprocess
import sysconfig

import pytest

FIXTURES = pathlib.Path(__file__).parent / "fixtures"


def kvt_lint_path():
    override = os.environ.get("KVT_LINT")
    if override:
        return override
    candidate = os.path.join(sysconfig.get_path("scripts"), "kvt-lint")
    if os.path.exists(candidate):
        return candidate
    found = shutil.which("kvt-lint")
    assert found, "kvt-lint is not installed beside the module"
    return found


def lint(paths, threads, fmt):
    env = dict(os.environ, KVT_THREADS=str(threads))
    done = subprocess.run(
        [kvt_lint_path(), "--format", fmt, *map(str, paths)], capture_output=True, env=env, cwd=FIXTURES
    )
    assert done.returncode in (0, 1), done.stderr
    return done.stdout


# Each rule fixture alone, and the whole fixture tree as one submission, so
# cross-file rules and bibliographies run beside the per-file ones.
CASES = sorted(p.relative_to(FIXTURES) for p in (FIXTURES / "rules").iterdir()) + [pathlib.Path(".")]


@pytest.mark.parametrize("path", CASES, ids=str)
def test_threads_do_not_change_the_report(path):
    serial = lint([path], 1, "json")
    assert serial
    for threads in (2, 5):
        assert lint([path], threads, "json") == serial


@pytest.mark.parametrize("fmt", ["terminal", "sarif"])
def test_threads_do_not_change_other_formats(fmt):
    serial = lint(["."], 1, fmt)
    assert lint(["."], 3, fmt) == serial
