#!/usr/bin/env python3
"""Render the fixture manuscripts and the sample submission in every format
and mode, and write or compare the reports.

    report_snapshot.py write DIR      # one file per (inputs, format, mode)
    report_snapshot.py compare DIR    # exit 1 and list every report that differs

Used around refactorings that must not change a single byte of output: write
the reports before the change (outside the repository), then compare after.
"""
import os
import sys

import kvtlint

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXTENSIONS = (".tex", ".ltx", ".rnw", ".rmd", ".bib")


def manuscript_files(folder):
    found = []
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            if name.lower().endswith(EXTENSIONS):
                found.append(os.path.join(base, name))
    return found


def submissions():
    fixtures = manuscript_files(os.path.join(ROOT, "tests", "fixtures"))
    sample = manuscript_files(os.path.join(ROOT, "examples"))
    runs = [("sample", sample), ("all-fixtures", fixtures), ("none", [])]
    runs += [("file-" + os.path.relpath(path, ROOT).replace(os.sep, "_"), [path]) for path in fixtures]
    return runs


def reports():
    for name, paths in submissions():
        files = []
        for path in paths:
            with open(path, encoding="utf-8") as handle:
                files.append((os.path.relpath(path, ROOT), handle.read()))
        for output in ("terminal", "json", "sarif", "html"):
            for mode in ("author", "reviewer"):
                text = kvtlint.render(files, output=output, mode=mode, source_root=".")
                yield f"{name}.{mode}.{output}", text


def main(argv):
    if len(argv) != 3 or argv[1] not in ("write", "compare"):
        print(__doc__, file=sys.stderr)
        return 2
    command, folder = argv[1], os.path.abspath(argv[2])
    # Display paths are relative to the working directory: always stand at the root.
    os.chdir(ROOT)
    if command == "write":
        os.makedirs(folder, exist_ok=True)
    differing = []
    count = 0
    for key, text in reports():
        count += 1
        path = os.path.join(folder, key)
        if command == "write":
            with open(path, "w", encoding="utf-8", newline="") as handle:
                handle.write(text)
            continue
        try:
            with open(path, encoding="utf-8", newline="") as handle:
                before = handle.read()
        except FileNotFoundError:
            before = None
        if before != text:
            differing.append(key)
    if command == "compare":
        for key in differing:
            print("differs:", key)
        print(f"{count - len(differing)} of {count} reports identical")
        return 1 if differing else 0
    print(f"wrote {count} reports to {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
