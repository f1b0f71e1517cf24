"""Soak: 100,000 render calls in one process over varied inputs. Fails when
the resident memory after the last call is more than a few MB above the
memory after the first thousand, or when the interpreter's total reference
count (debug builds only) keeps growing."""
import gc
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvtlint  # noqa: E402
from soak_inputs import call, cases  # noqa: E402

CALLS = int(os.environ.get("SOAK_CALLS", "100000"))
WARMUP = 1000
ALLOWED_GROWTH_KB = int(os.environ.get("SOAK_ALLOWED_KB", str(4 * 1024)))


def rss_kb():
    with open("/proc/self/status", encoding="ascii") as handle:
        for line in handle:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def total_refs():
    return sys.gettotalrefcount() if hasattr(sys, "gettotalrefcount") else None


def main():
    os.chdir(tempfile.mkdtemp(prefix="kvt-soak-"))  # no stray .kvt-lint.toml
    generator = cases()
    start = time.monotonic()
    after_warmup = refs_warmup = None
    for i in range(1, CALLS + 1):
        call(kvtlint, next(generator))
        if i == WARMUP:
            gc.collect()
            after_warmup, refs_warmup = rss_kb(), total_refs()
        if i % 10000 == 0:
            print(f"soak: {i} calls, RSS {rss_kb()} kB, {time.monotonic() - start:.0f}s", flush=True)
    gc.collect()
    final, refs_final = rss_kb(), total_refs()
    growth = final - after_warmup
    print(f"soak: RSS after {WARMUP} calls {after_warmup} kB, after {CALLS} calls {final} kB "
          f"(growth {growth} kB, allowed {ALLOWED_GROWTH_KB} kB)")
    ok = growth <= ALLOWED_GROWTH_KB
    if refs_final is not None:
        print(f"soak: total reference count {refs_warmup} -> {refs_final}")
        ok = ok and refs_final - refs_warmup < 1000
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
