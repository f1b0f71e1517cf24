import functools
import json
import os

import pytest


@pytest.fixture(autouse=True)
def hermetic_cwd(tmp_path, monkeypatch):
    """Every test runs in an empty directory so no stray .kvt-lint.toml leaks in."""
    monkeypatch.chdir(tmp_path)
    yield tmp_path


FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")


def fixture_text(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as handle:
        return handle.read()


@functools.lru_cache(maxsize=None)
def catalogue():
    """Rule id -> category key of every catalogue rule, as the SARIF log describes the rules."""
    import kvtlint  # here, so that tests of the scripts alone run without the module

    log = json.loads(kvtlint.render([], output="sarif"))
    return {
        rule["id"]: rule["properties"]["tags"][0]
        for rule in log["runs"][0]["tool"]["driver"]["rules"]
        if rule["id"] != "KVT-PARSE-000"
    }


def rules_in(category):
    """How many catalogue rules the category has."""
    return sum(1 for key in catalogue().values() if key == category)


def category_counts(category, failing=0, not_run=0):
    """(status, rules applied, rules passed) of a category in a reviewer report where
    `not_run` of its rules are skipped or ignored and `failing` of the others report."""
    applied = rules_in(category) - not_run
    status = "SKIPPED" if applied == 0 else "FAIL" if failing else "PASS"
    return status, applied, applied - failing
