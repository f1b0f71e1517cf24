"""render from several Python threads: same reports as serial calls, and the
interpreter lock is released while the core runs."""
import os
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import kvtlint

from conftest import FIXTURES, fixture_text

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(__file__)), "examples")


def read(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def submissions():
    """The fixture manuscripts, one submission each, plus Sweave and R Markdown
    documents made from their text."""
    basic = fixture_text("paper_basic.tex")
    code = fixture_text("paper_code.tex")
    bib = fixture_text("refs.bib")
    subs = [
        [("paper_basic.tex", basic), ("paper_code.tex", code), ("refs.bib", bib)],
        [("markup.tex", read(os.path.join(FIXTURES, "rules", "markup.tex")))],
        [("paper.tex", read(os.path.join(EXAMPLES, "paper.tex"))), ("refs.bib", read(os.path.join(EXAMPLES, "refs.bib")))],
        [("paper.Rnw", basic.replace("\\end{document}", "<<fit, echo=TRUE>>=\nfit <- lm(y ~ x)\n@\n\\end{document}"))],
        [("paper.Rmd", "---\ntitle: \"A paper\"\n---\n\nWe fit the model in R with `lm()`.\n\n```{r}\nx <- 1\n```\n\n"
          + code.split("\\begin{document}")[-1])],
    ]
    return subs


OPTIONS = [{}, {"output": "json"}, {"output": "sarif"}, {"mode": "reviewer", "output": "html"}]


def test_concurrent_renders_equal_serial_ones():
    jobs = [(files, options) for files in submissions() for options in OPTIONS]
    serial = [kvtlint.render(files, **options) for files, options in jobs]
    # Each of 8 threads renders every job, starting at a different one, so
    # that different documents and patterns are in use at the same moment.
    def run(start):
        order = [(start + k) % len(jobs) for k in range(len(jobs))]
        return {i: kvtlint.render(jobs[i][0], **jobs[i][1]) for i in order}

    barrier = threading.Barrier(8)

    def worker(start):
        barrier.wait()
        return run(start)

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(worker, range(8)))
    for result in results:
        for i, text in result.items():
            assert text == serial[i], f"job {i} differs from its serial rendering"


def test_errors_from_threads_are_raised_in_their_own_thread():
    def bad(_):
        try:
            kvtlint.render([("notes.txt", "x")])
        except ValueError as error:
            return str(error)
        return None

    with ThreadPoolExecutor(max_workers=4) as pool:
        messages = list(pool.map(bad, range(8)))
    assert messages == ["unsupported file extension: 'notes.txt'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive)."] * 8


def test_other_threads_run_while_a_large_render_runs():
    unit = fixture_text("paper_basic.tex") + fixture_text("paper_code.tex")
    large = [("large.tex", unit * max(1, (12 << 20) // len(unit)))]
    window = {}
    done = threading.Event()

    def render_large():
        window["start"] = time.perf_counter()
        kvtlint.render(large)
        window["end"] = time.perf_counter()
        done.set()

    worker = threading.Thread(target=render_large)
    ticks = []
    worker.start()
    while not done.is_set():
        ticks.append(time.perf_counter())
    worker.join()

    start, end = window["start"], window["end"]
    assert end - start > 0.2, "the render is too short to show anything"
    inside = [t for t in ticks if start <= t <= end]
    # With the lock held for the whole call this thread would stand still from
    # the start of the render to its end: one gap as long as the render.
    gaps = [b - a for a, b in zip([start] + inside, inside + [end])]
    assert max(gaps) < (end - start) / 2, (max(gaps), end - start)
