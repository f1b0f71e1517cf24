#!/usr/bin/env python3
"""Check that no include in the core points up the data flow.

The folders of kvtlint-core/src/ are layers, lowest first; a file may include
headers of its own layer or of layers below it, never above. The command and
the module sit on top and may include anything. Exit 1 lists every offending
include with its file and line.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "kvtlint-core", "src")
LAYERS = ["base", "report", "catalogue", "intake", "analysis", "rules", "engine", "render", "pipeline"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(relative_path):
    head = relative_path.replace(os.sep, "/").split("/")[0]
    if head.startswith("pipeline."):
        return "pipeline"
    return head if head in LAYERS else None


def violations(src=SRC):
    found = []
    for base, _dirs, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp")):
                continue
            path = os.path.join(base, name)
            own = layer_of(os.path.relpath(path, src))
            if own is None:
                found.append((path, 0, f"file outside every layer ({', '.join(LAYERS)})"))
                continue
            with open(path, encoding="utf-8") as handle:
                for lineno, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = layer_of(match.group(1))
                    if target is None:
                        continue  # generated or third-party
                    if LAYERS.index(target) > LAYERS.index(own):
                        found.append((path, lineno, f'{own}/ includes "{match.group(1)}" from {target}/ above it'))
    return found


def main(argv):
    src = argv[1] if len(argv) > 1 else SRC
    problems = violations(src)
    for path, lineno, message in problems:
        print(f"{os.path.relpath(path, ROOT)}:{lineno}: {message}")
    if problems:
        print(f"{len(problems)} include(s) against the layer order: " + " < ".join(LAYERS))
        return 1
    print("layer order holds: " + " < ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
