"""kvt-lint server without a client library: malformed input, the lifecycle,
exit codes, and nothing but protocol on standard output."""
import json
import os
import shutil
import subprocess
import sysconfig

import pytest


def kvt_lint_path():
    candidate = os.path.join(sysconfig.get_path("scripts"), "kvt-lint")
    if os.path.exists(candidate):
        return candidate
    found = shutil.which("kvt-lint")
    assert found, "kvt-lint is not installed"
    return found



class RawClient:
    def __init__(self):
        self.process = subprocess.Popen(
            [kvt_lint_path(), "server", "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )

    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = message if isinstance(message, bytes) else json.dumps(message).encode()
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def read(self):
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            byte = self.process.stdout.read(1)
            assert byte, "the server closed its output"
            header += byte
        assert header.startswith(b"Content-Length: ")
        return json.loads(self.process.stdout.read(int(header.split(b" ")[1].split(b"\r")[0])))

    def response(self):
        while True:
            message = self.read()
            if "method" not in message:
                return message


def test_protocol_errors_are_answered_and_the_server_keeps_running():
    raw = RawClient()
    raw.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover", "params": {}})
    assert raw.response()["error"]["code"] == -32002  # ServerNotInitialized
    raw.send({"jsonrpc": "2.0", "id": 2, "method": "initialize", "params": {"capabilities": {}}})
    assert raw.response()["result"]["capabilities"]["positionEncoding"] == "utf-16"
    raw.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    cases = [
        (b"{not json", -32700, None),  # ParseError, answered with a null id
        (b"[1, 2]", -32600, None),  # not an object
        ({"jsonrpc": "2.0", "id": 3, "method": "no/such"}, -32601, 3),
        ({"jsonrpc": "2.0", "id": 4, "method": "textDocument/hover", "params": {"textDocument": 7}}, -32602, 4),
        ({"jsonrpc": "2.0", "id": 5, "method": "initialize", "params": {}}, -32600, 5),
        # A position must hold non-negative integers: no float, however large.
        ({"jsonrpc": "2.0", "id": 8, "method": "textDocument/hover",
          "params": {"textDocument": {"uri": "file:///a.tex"}, "position": {"line": 1e20, "character": 0}}}, -32602, 8),
        ({"jsonrpc": "2.0", "id": 9, "method": "textDocument/codeAction",
          "params": {"textDocument": {"uri": "file:///a.tex"}, "range": {"start": {"line": -1, "character": 0}}}}, -32602, 9),
    ]
    for message, code, reply_id in cases:
        raw.send(message)
        reply = raw.response()
        assert reply["error"]["code"] == code and reply["id"] == reply_id, (message, reply)
    # A header block without a length is skipped; the next message is still read.
    raw.send_bytes(b"Content-Type: x\r\n\r\n")
    assert raw.response()["error"]["code"] == -32700
    raw.send({"jsonrpc": "2.0", "method": "$/unknownNotification", "params": {}})
    raw.send({"jsonrpc": "2.0", "id": 6, "method": "shutdown"})
    assert raw.response() == {"jsonrpc": "2.0", "id": 6, "result": None}
    raw.send({"jsonrpc": "2.0", "id": 7, "method": "textDocument/hover", "params": {}})
    assert raw.response()["error"]["code"] == -32600  # after shutdown
    raw.send({"jsonrpc": "2.0", "method": "exit"})
    assert raw.process.wait(timeout=10) == 0
    assert raw.process.stdout.read() == b""


@pytest.mark.parametrize("ending, code", [("exit", 1), ("close", 1)])
def test_exit_without_shutdown_is_code_one(ending, code):
    raw = RawClient()
    raw.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    raw.response()
    if ending == "exit":
        raw.send({"jsonrpc": "2.0", "method": "exit"})
    else:
        raw.process.stdin.close()
    assert raw.process.wait(timeout=10) == code


def test_server_rejects_unknown_arguments():
    result = subprocess.run([kvt_lint_path(), "server", "--tcp"], capture_output=True, text=True)
    assert result.returncode == 2 and "usage: kvt-lint server" in result.stderr


def test_a_request_cancelled_while_it_waits_is_answered_as_cancelled(tmp_path):
    # The worker is busy with a large paper's first lint when the hover and its
    # cancellation arrive: the hover is still waiting, so it is cancelled.
    paper = tmp_path / "big.tex"
    paper.write_text("\\documentclass{kvt}\n\\begin{document}\n" + "We use R and Python here.\n\n" * 20000 + "\\end{document}\n")
    raw = RawClient()
    raw.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    raw.response()
    uri = paper.as_uri()
    raw.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": uri, "languageId": "latex", "version": 1, "text": paper.read_text()}}})
    raw.send({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover",
              "params": {"textDocument": {"uri": uri}, "position": {"line": 2, "character": 7}}})
    raw.send({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 2}})
    reply = raw.response()
    assert reply["id"] == 2 and reply["error"]["code"] == -32800
    # A request after it is served as usual.
    raw.send({"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
              "params": {"textDocument": {"uri": uri}, "position": {"line": 2, "character": 7}}})
    assert "KVT-MARKUP-001" in raw.response()["result"]["contents"]["value"]
    raw.send({"jsonrpc": "2.0", "id": 4, "method": "shutdown"})
    raw.response()
    raw.send({"jsonrpc": "2.0", "method": "exit"})
    assert raw.process.wait(timeout=30) == 0
