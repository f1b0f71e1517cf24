"""Repeated render calls keep the module's reference counts balanced and the
Python heap flat, on success and on every kind of refused call."""
import gc
import itertools
import sys
import tracemalloc

import kvtlint
from soak_inputs import SMALL_BIB, SMALL_RMD, SMALL_RNW, SMALL_TEX, call, cases


def test_argument_reference_counts_are_unchanged_by_calls():
    contents = "".join([SMALL_TEX, "% fresh\n"])
    pair = ("paper.tex", contents)
    files = [pair, ("refs.bib", SMALL_BIB)]
    mode = "".join(["review", "er"])
    bad = [("paper.docx", contents)]
    tracked = [contents, pair, files, mode, bad]
    before = [sys.getrefcount(obj) for obj in tracked]
    for _ in range(200):
        kvtlint.render(files, mode=mode, output="json")
        kvtlint.render(files=files, mode=mode)
        for wrong in ({"mode": 3}, {"output": b"json"}, {"unknown": 1}):
            try:
                kvtlint.render(files, **wrong)
            except TypeError:
                pass
        try:
            kvtlint.render(bad)
        except ValueError:
            pass
    assert [sys.getrefcount(obj) for obj in tracked] == before


def test_traced_memory_does_not_grow_over_thousands_of_calls():
    # Fresh argument objects each call, so a leaked reference keeps memory alive.
    def fresh(i):
        return [(f"paper{i % 7}.tex", SMALL_TEX + f"% {i}\n"), (f"refs{i % 3}.bib", SMALL_BIB),
                (f"notes{i % 5}.Rmd", SMALL_RMD), (f"a{i % 2}.Rnw", SMALL_RNW)]

    outputs = itertools.cycle([None, "json", "html", "sarif"])
    generator = cases()
    for i in range(300):  # caches and interned strings settle first
        kvtlint.render(fresh(i), output=next(outputs))
        call(kvtlint, next(generator))
    gc.collect()
    tracemalloc.start()
    try:
        baseline = tracemalloc.get_traced_memory()[0]
        for i in range(3000):
            kvtlint.render(fresh(i), output=next(outputs))
            if i % 3 == 0:
                call(kvtlint, next(generator))
        gc.collect()
        growth = tracemalloc.get_traced_memory()[0] - baseline
    finally:
        tracemalloc.stop()
    assert growth < 64 * 1024, f"traced memory grew by {growth} bytes"
