#!/usr/bin/env python3
"""Edit-to-diagnostics latency of `kvt-lint server`, against re-running the
command, and the server's memory over a long run of edits.

Latency is measured from sending a `didChange` to receiving the
`publishDiagnostics` that carries the new version, on manuscripts of about
100 KB and 1 MB built from the test fixtures' text; the command's figure is a
whole `kvt-lint --format concise` process on the same text saved to disk. The
soak sends 10,000 edits, each answered before the next, and samples the
server's resident memory: it must stay flat once warm.

    python3 bench/server_latency.py [--kvt-lint PATH] [--edits N] [--soak N]
"""
import argparse
import glob
import json
import os
import queue
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Server:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.messages = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.process.stdout
        while True:
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                byte = out.read(1)
                if not byte:
                    self.messages.put(None)
                    return
                header += byte
            length = int(header.split(b":")[1].split(b"\r\n")[0])
            self.messages.put((time.perf_counter(), json.loads(out.read(length))))

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        return self.wait(lambda m: m.get("id") == self.next_id and "method" not in m)

    def wait(self, match, timeout=120):
        deadline = time.monotonic() + timeout
        while True:
            item = self.messages.get(timeout=max(0.01, deadline - time.monotonic()))
            if item is None:
                raise RuntimeError("the server exited")
            at, message = item
            if match(message):
                return at, message

    def published(self, uri, version):
        return self.wait(
            lambda m: m.get("method") == "textDocument/publishDiagnostics"
            and m["params"]["uri"] == uri
            and m["params"].get("version") == version
        )

    def rss_kb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def cpu_ms(self):
        """CPU time the server has used, all its threads: comparable on a busy machine."""
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.process.wait(timeout=30)


def manuscript(size):
    """A paper of about `size` bytes: the fixtures' bodies repeated."""
    pieces = []
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "fixtures", "**", "*.tex"), recursive=True)):
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
        body = text.split("\\begin{document}", 1)[-1].split("\\end{document}", 1)[0]
        pieces.append(body.replace("\\documentclass", "%"))
    chunk = "\n".join(pieces)
    head = "\\documentclass{kvt}\n\\begin{document}\n"
    text = head
    while len(text.encode()) < size:
        text += chunk
    return text + "\n\\end{document}\n"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(p / 100 * (len(ordered) - 1))))]


def bench_server(kvt_lint, folder, text, edits):
    path = os.path.join(folder, "paper.tex")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    uri = "file://" + path
    server = Server([kvt_lint, "server"])
    server.request("initialize", {"capabilities": {}})
    server.notify("initialized", {})
    server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "latex", "version": 1, "text": text}})
    server.published(uri, 1)
    line = text.count("\n") // 2
    latencies = []
    cpu_before = server.cpu_ms()
    for version in range(2, edits + 2):
        # Typing in the middle of the paper: add a word, then take it away.
        change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 0}}, "text": "R "}
        if version % 2:
            change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 2}}, "text": ""}
        sent = time.perf_counter()
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]})
        at, _ = server.published(uri, version)
        latencies.append((at - sent) * 1000)
    cpu = (server.cpu_ms() - cpu_before) / edits
    rss = server.rss_kb()
    server.close()
    return latencies, rss, cpu


def bench_command(kvt_lint, folder, text, runs):
    path = os.path.join(folder, "paper.tex")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    times = []
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([kvt_lint, "--format", "concise", "--exit-zero", path], cwd=folder, capture_output=True, check=True)
        times.append((time.perf_counter() - start) * 1000)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000 / runs
    return times, cpu


def soak(kvt_lint, folder, edits):
    text = manuscript(4000)
    path = os.path.join(folder, "soak.tex")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    uri = "file://" + path
    server = Server([kvt_lint, "server"])
    server.request("initialize", {"capabilities": {}})
    server.notify("initialized", {})
    server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "latex", "version": 1, "text": text}})
    server.published(uri, 1)
    samples = []
    for version in range(2, edits + 2):
        change = {"range": {"start": {"line": 3, "character": 0}, "end": {"line": 3, "character": 0}}, "text": "R "}
        if version % 2:
            change = {"range": {"start": {"line": 3, "character": 0}, "end": {"line": 3, "character": 2}}, "text": ""}
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]})
        server.published(uri, version)
        if version % 100 == 0:
            # Code actions and hovers too, as an editor asks for them while typing.
            position = {"line": 3, "character": 0}
            server.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": position})
            server.request(
                "textDocument/codeAction",
                {"textDocument": {"uri": uri}, "range": {"start": position, "end": position}, "context": {"diagnostics": []}},
            )
        if version % 500 == 0:
            samples.append((version, server.rss_kb()))
    server.close()
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kvt-lint", default=os.environ.get("KVT_LINT") or shutil.which("kvt-lint"))
    parser.add_argument("--edits", type=int, default=60)
    parser.add_argument("--soak", type=int, default=10000)
    args = parser.parse_args()
    if not args.kvt_lint:
        sys.exit("kvt-lint not found: pass --kvt-lint PATH")
    args.kvt_lint = os.path.abspath(args.kvt_lint)  # the command runs in a scratch folder
    results = {"cores": os.cpu_count(), "sizes": {}}
    with tempfile.TemporaryDirectory(prefix="kvt-bench-server-") as folder:
        for label, size, goal in (("100 KB", 100_000, 20), ("1 MB", 1_000_000, 150)):
            text = manuscript(size)
            edits = args.edits if size < 500_000 else max(10, args.edits // 3)
            served, rss, served_cpu = bench_server(args.kvt_lint, folder, text, edits)
            command, command_cpu = bench_command(args.kvt_lint, folder, text, max(5, edits // 3))
            row = {
                "bytes": len(text.encode()),
                "server_p50_ms": round(percentile(served, 50), 1),
                "server_p95_ms": round(percentile(served, 95), 1),
                "command_p50_ms": round(percentile(command, 50), 1),
                "command_p95_ms": round(percentile(command, 95), 1),
                "server_cpu_ms_per_edit": round(served_cpu, 1),
                "command_cpu_ms_per_run": round(command_cpu, 1),
                "goal_p95_ms": goal,
                "server_rss_mb": round(rss / 1024, 1),
                "edits": edits,
            }
            results["sizes"][label] = row
            print(
                f"{label:>6} ({row['bytes']} bytes): server p50 {row['server_p50_ms']} ms, p95 {row['server_p95_ms']} ms "
                f"(goal {goal}); command p50 {row['command_p50_ms']} ms, p95 {row['command_p95_ms']} ms; "
                f"CPU per edit: server {row['server_cpu_ms_per_edit']} ms, command {row['command_cpu_ms_per_run']} ms; "
                f"server RSS {row['server_rss_mb']} MB; load average {os.getloadavg()[0]:.1f}",
                flush=True,
            )
        if args.soak:
            samples = soak(args.kvt_lint, folder, args.soak)
            warm = samples[min(1, len(samples) - 1)][1]
            last = samples[-1][1]
            results["soak"] = {"edits": args.soak, "rss_kb": samples, "growth_kb_after_warmup": last - warm}
            print(f"soak: {args.soak} edits, RSS {warm} kB after warm-up -> {last} kB at the end "
                  f"({last - warm:+d} kB); samples every 500 edits: {[kb for _, kb in samples]}")
    out = os.path.join(ROOT, "bench", "out")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "server_latency.json"), "w") as handle:
        json.dump(results, handle, indent=2)
    growth = results.get("soak", {}).get("growth_kb_after_warmup", 0)
    if growth > 8 * 1024:
        sys.exit(f"soak: resident memory grew by {growth} kB")


if __name__ == "__main__":
    main()
