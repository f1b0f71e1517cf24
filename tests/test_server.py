"""kvt-lint server end to end, driven by a real client library (pytest-lsp):
positions in each encoding, pushed and pulled diagnostics, incremental edits,
quick fixes, fix all, ignore-this-line, configuration and database reloads,
hover and stale results."""
import asyncio
import pathlib
import subprocess

import pytest

pytest_lsp = pytest.importorskip("pytest_lsp")
pytest_asyncio = pytest.importorskip("pytest_asyncio")
from lsprotocol import types  # noqa: E402
from pytest_lsp import ClientServerConfig  # noqa: E402
from test_server_protocol import kvt_lint_path  # noqa: E402

pytestmark = pytest.mark.asyncio(loop_scope="function")


PAPER = (
    "\\documentclass{kvt}\n"
    "\\begin{document}\n"
    "We fit the model in R and compare it \\citep{k}.\n"
    "\\bibliography{refs}\n"
    "\\end{document}\n"
)
INCOMPLETE_BIB = "@article{k,\n  title={A}\n}\n"
COMPLETE_BIB = "@article{k,\n  title={A},\n  author={B},\n  journal={C},\n  year={2020}\n}\n"


def uri_of(path):
    return path.as_uri()


def capabilities(pull=False, resolve=False):
    document = types.TextDocumentClientCapabilities(
        publish_diagnostics=types.PublishDiagnosticsClientCapabilities(version_support=True),
        code_action=types.CodeActionClientCapabilities(
            is_preferred_support=True,
            code_action_literal_support=types.ClientCodeActionLiteralOptions(
                code_action_kind=types.ClientCodeActionKindOptions(
                    value_set=["quickfix", "source", "source.fixAll"]
                )
            ),
            resolve_support=types.ClientCodeActionResolveOptions(properties=["edit"]) if resolve else None,
        ),
        hover=types.HoverClientCapabilities(content_format=[types.MarkupKind.Markdown]),
    )
    if pull:
        document.diagnostic = types.DiagnosticClientCapabilities()
    return document


async def start(encodings=None, pull=False, resolve=False):
    client = await ClientServerConfig(server_command=[kvt_lint_path(), "server"]).start()
    client.registrations = []
    client.feature(types.CLIENT_REGISTER_CAPABILITY)(lambda params: client.registrations.extend(params.registrations))
    params = types.InitializeParams(
        capabilities=types.ClientCapabilities(
            general=types.GeneralClientCapabilities(position_encodings=encodings) if encodings else None,
            text_document=capabilities(pull, resolve),
            workspace=types.WorkspaceClientCapabilities(
                did_change_watched_files=types.DidChangeWatchedFilesClientCapabilities(dynamic_registration=True)
            ),
        )
    )
    result = await client.initialize_session(params)
    return client, result


@pytest_asyncio.fixture
async def client():
    client, _ = await start()
    yield client
    await client.shutdown_session()
    await client.stop()


async def opened(client, path, text=None, version=1, wait=True):
    """Opens `path` and waits for its diagnostics."""
    text = path.read_text(encoding="utf-8") if text is None else text
    uri = uri_of(path)
    client.diagnostics.pop(uri, None)
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(
            text_document=types.TextDocumentItem(uri=uri, language_id="latex", version=version, text=text)
        )
    )
    return await diagnostics_for(client, uri) if wait else None


async def diagnostics_for(client, uri, timeout=20):
    """Waits until diagnostics for `uri` arrive (after they were popped)."""
    async def wait():
        while uri not in client.diagnostics:
            await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
        return client.diagnostics[uri]
    return await asyncio.wait_for(wait(), timeout)


async def until(client, uri, predicate, timeout=20):
    """Waits until the diagnostics published for `uri` satisfy `predicate`."""
    async def wait():
        while not predicate(client.diagnostics.get(uri)):
            await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    await asyncio.wait_for(wait(), timeout)


def change(client, uri, version, edits):
    """Sends incremental edits: (start_line, start_char, end_line, end_char, text)."""
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=version),
            content_changes=[
                types.TextDocumentContentChangePartial(
                    range=types.Range(start=types.Position(line=a, character=b), end=types.Position(line=c, character=d)),
                    text=text,
                )
                for a, b, c, d, text in edits
            ],
        )
    )


def apply_edits(text, edits):
    """Applies LSP TextEdits (UTF-16 positions) to `text` the way an editor does."""
    lines = text.splitlines(keepends=True) or [""]

    def offset(position):
        if position.line >= len(lines):
            return len(text)
        line = lines[position.line].rstrip("\r\n")
        start = sum(len(item) for item in lines[: position.line])
        units = 0
        for i, ch in enumerate(line):
            if units >= position.character:
                return start + i
            units += len(ch.encode("utf-16-le")) // 2
        return start + len(line)

    for edit in sorted(edits, key=lambda e: (e.range.start.line, e.range.start.character), reverse=True):
        text = text[: offset(edit.range.start)] + edit.new_text + text[offset(edit.range.end) :]
    return text


def record_publishes(client):
    """Every publishDiagnostics from now on, as (uri, version, rule ids)."""
    published = []
    features = client.protocol.fm.features
    original = features[types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS]

    def record(params):
        published.append((params.uri, params.version, codes(params.diagnostics)))
        return original(params)

    features[types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS] = record
    return published


def codes(diagnostics):
    return sorted(d.code for d in diagnostics)


async def actions_at(client, uri, line, only=None):
    return await client.text_document_code_action_async(
        types.CodeActionParams(
            text_document=types.TextDocumentIdentifier(uri=uri),
            range=types.Range(start=types.Position(line=line, character=0), end=types.Position(line=line, character=200)),
            context=types.CodeActionContext(diagnostics=[], only=only),
        )
    )


@pytest.mark.parametrize(
    "offered, negotiated, line_end",
    [
        (None, "utf-16", "\r\n"),
        (["utf-8", "utf-16"], "utf-8", "\r\n"),
        (["utf-32"], "utf-32", "\r\n"),
        (["latin-1", "utf-16"], "utf-16", "\r\n"),
        # A lone CR ends an editor's line but not the linter's.
        (None, "utf-16", "\r"),
    ],
)
async def test_ranges_are_exact_in_the_negotiated_encoding(tmp_path, offered, negotiated, line_end):
    # An emoji (two UTF-16 units, four bytes) before the finding, on the second line.
    prefix = "Fit \U0001F600 é in "
    text = "\\section{Intro}" + line_end + prefix + "R today." + line_end
    path = tmp_path / "emoji.tex"
    path.write_bytes(text.encode("utf-8"))
    client, result = await start(offered)
    try:
        assert result.capabilities.position_encoding == negotiated
        diagnostics = await opened(client, path, text)
        [finding] = [d for d in diagnostics if d.code == "KVT-MARKUP-001"]
        width = {"utf-8": lambda s: len(s.encode("utf-8")),
                 "utf-16": lambda s: len(s.encode("utf-16-le")) // 2,
                 "utf-32": len}[negotiated]
        assert finding.range.start == types.Position(line=1, character=width(prefix))
        assert finding.range.end == types.Position(line=1, character=width(prefix + "R"))
        # An incremental edit in the same encoding, just before the R: the finding moves with it.
        change(client, uri_of(path), 2, [(1, width(prefix), 1, width(prefix), "the ")])
        client.diagnostics.pop(uri_of(path))
        [moved] = [d for d in await diagnostics_for(client, uri_of(path)) if d.code == "KVT-MARKUP-001"]
        assert moved.range.start.character == width(prefix + "the ")
    finally:
        await client.shutdown_session()
        await client.stop()


async def test_pushed_diagnostics_follow_incremental_edits_and_carry_versions(client, tmp_path):
    path = tmp_path / "paper.tex"
    path.write_text(PAPER)
    (tmp_path / "refs.bib").write_text(INCOMPLETE_BIB)
    diagnostics = await opened(client, path)
    markup = [d for d in diagnostics if d.code == "KVT-MARKUP-001"]
    assert len(markup) == 1 and markup[0].source == "kvt-lint" and markup[0].severity == types.DiagnosticSeverity.Warning
    assert markup[0].code_description.href.startswith("https://")
    assert "Wrap 'R' in \\proglang{R}." in markup[0].message
    # The database the paper reaches is published under its own URI, its finding on the entry's first line.
    await until(client, uri_of(tmp_path / "refs.bib"), lambda found: found is not None)
    bib = client.diagnostics[uri_of(tmp_path / "refs.bib")]
    [missing] = [d for d in bib if d.code == "KVT-BIBTEX-003"]
    assert missing.range == types.Range(start=types.Position(line=0, character=0), end=types.Position(line=0, character=11))
    assert missing.severity == types.DiagnosticSeverity.Error

    publishes = record_publishes(client)
    # Unsaved edits count: a second R, then the first one removed.
    change(client, uri_of(path), 2, [(2, 37, 2, 37, "with R ")])
    client.diagnostics.pop(uri_of(path))
    assert codes(await diagnostics_for(client, uri_of(path))).count("KVT-MARKUP-001") == 2
    change(client, uri_of(path), 3, [(2, 20, 2, 21, "it")])
    client.diagnostics.pop(uri_of(path))
    after = await diagnostics_for(client, uri_of(path))
    assert [d.range.start.character for d in after if d.code == "KVT-MARKUP-001"] == [43]
    assert [version for uri, version, _ in publishes if uri == uri_of(path)][-1] == 3


async def test_pulled_diagnostics_full_then_unchanged(tmp_path):
    path = tmp_path / "paper.tex"
    path.write_text(PAPER)
    client, _ = await start(pull=True)
    try:
        client.text_document_did_open(
            types.DidOpenTextDocumentParams(
                text_document=types.TextDocumentItem(uri=uri_of(path), language_id="latex", version=1, text=PAPER)
            )
        )
        ident = types.TextDocumentIdentifier(uri=uri_of(path))
        first = await client.text_document_diagnostic_async(types.DocumentDiagnosticParams(text_document=ident))
        assert first.kind == "full" and "KVT-MARKUP-001" in codes(first.items)
        again = await client.text_document_diagnostic_async(
            types.DocumentDiagnosticParams(text_document=ident, previous_result_id=first.result_id)
        )
        assert again.kind == "unchanged" and again.result_id == first.result_id
        change(client, uri_of(path), 2, [(2, 20, 2, 21, "it")])
        third = await client.text_document_diagnostic_async(
            types.DocumentDiagnosticParams(text_document=ident, previous_result_id=first.result_id)
        )
        assert third.kind == "full" and "KVT-MARKUP-001" not in codes(third.items)
        # A client that pulls gets no pushed diagnostics for the documents it can pull.
        assert uri_of(path) not in client.diagnostics
    finally:
        await client.shutdown_session()
        await client.stop()


async def test_quick_fix_applies_the_exact_span_and_relints(client, tmp_path):
    path = tmp_path / "paper.tex"
    path.write_text(PAPER)
    await opened(client, path)
    actions = await actions_at(client, uri_of(path), 2)
    [fix] = [a for a in actions if a.kind == "quickfix" and a.is_preferred]
    assert fix.diagnostics[0].code == "KVT-MARKUP-001"
    [edit] = fix.edit.changes[uri_of(path)]
    fixed = apply_edits(PAPER, [edit])
    assert "We fit the model in \\proglang{R} and compare it" in fixed
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(path), version=2),
            content_changes=[types.TextDocumentContentChangePartial(range=edit.range, text=edit.new_text)],
        )
    )
    client.diagnostics.pop(uri_of(path))
    assert "KVT-MARKUP-001" not in codes(await diagnostics_for(client, uri_of(path)))


FIX_ALL_PAPER = (
    "\\documentclass{kvt}\n\\begin{document}\n"
    "We use R and Python, see (\\ref{eq:a}).\r\n"
    "\\begin{equation}x\\label{eq:a}\\end{equation}\n"
    "Then R again.\n\\end{document}\n"
)


@pytest.mark.parametrize("resolve", [False, True])
async def test_fix_all_equals_the_command_fix(tmp_path, resolve):
    path = tmp_path / "paper.tex"
    path.write_bytes(FIX_ALL_PAPER.encode())
    copy = tmp_path / "copy" / "paper.tex"
    copy.parent.mkdir()
    copy.write_bytes(FIX_ALL_PAPER.encode())
    subprocess.run([kvt_lint_path(), "--fix", str(copy)], capture_output=True, cwd=copy.parent)
    expected = copy.read_bytes().decode()
    assert expected != FIX_ALL_PAPER

    client, _ = await start(resolve=resolve)
    try:
        await opened(client, path, FIX_ALL_PAPER)
        actions = await actions_at(client, uri_of(path), 0, only=["source.fixAll"])
        [fix_all] = actions
        assert fix_all.kind == "source.fixAll.kvt-lint"
        if resolve:
            assert fix_all.edit is None
            fix_all = await client.code_action_resolve_async(fix_all)
        assert apply_edits(FIX_ALL_PAPER, fix_all.edit.changes[uri_of(path)]) == expected
        # Only what was asked for: no quick fixes under `only`.
        assert all(a.kind == "source.fixAll.kvt-lint" for a in actions)
    finally:
        await client.shutdown_session()
        await client.stop()


@pytest.mark.parametrize(
    "name, text, line, expected_line",
    [
        ("plain.tex", "We use R here.\n", 0, "We use R here. % kvt-lint: ignore KVT-MARKUP-001"),
        # A directive already on the line gets the id added.
        ("more.tex", "We use R here. % kvt-lint: ignore KVT-TYPO-001\n", 0,
         "We use R here. % kvt-lint: ignore KVT-TYPO-001, KVT-MARKUP-001"),
        ("chunked.Rnw", "<<a>>=\nx <- 1\n@\nWe use R here.\n", 3, "We use R here. % kvt-lint: ignore KVT-MARKUP-001"),
        ("prose.Rmd", "---\ntitle: A\n---\n\nWe use R here.\n", 4, "We use R here. <!-- kvt-lint: ignore KVT-MARKUP-001 -->"),
        # A database gets a comment line of its own before the entry.
        ("refs.bib", "@article{k,\n  title={A}\n}\n", 0, "% kvt-lint: ignore KVT-BIBTEX-003"),
    ],
)
async def test_ignore_this_line_inserts_a_directive_that_silences_the_finding(client, tmp_path, name, text, line, expected_line):
    path = tmp_path / name
    path.write_text(text)
    rule = "KVT-BIBTEX-003" if name.endswith(".bib") else "KVT-MARKUP-001"
    assert rule in codes(await opened(client, path))
    actions = await actions_at(client, uri_of(path), line)
    [ignore] = [a for a in actions if a.title == f"Ignore {rule} on this line"]
    edited = apply_edits(text, ignore.edit.changes[uri_of(path)])
    assert expected_line in edited.splitlines()
    change_all = types.DidChangeTextDocumentParams(
        text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(path), version=2),
        content_changes=[types.TextDocumentContentChangeWholeDocument(text=edited)],
    )
    client.text_document_did_change(change_all)
    client.diagnostics.pop(uri_of(path))
    assert rule not in codes(await diagnostics_for(client, uri_of(path)))


async def test_no_ignore_action_where_a_comment_cannot_silence(client, tmp_path):
    # A line of R code in a Sweave chunk: a % there would be R, not a directive, and would break the code.
    text = "<<a>>=\nx <- c(" + ", ".join(["1"] * 60) + ")\n@\n"
    path = tmp_path / "chunk.Rnw"
    path.write_text(text)
    diagnostics = await opened(client, path)
    assert "KVT-WIDTH-001" in [d.code for d in diagnostics if d.range.start.line == 1]
    actions = await actions_at(client, uri_of(path), 1)
    assert not [a for a in actions if a.title.startswith("Ignore")]


async def test_configuration_and_database_changes_relint_their_papers(client, tmp_path):
    paper = tmp_path / "paper.tex"
    paper.write_text(PAPER)
    bib = tmp_path / "refs.bib"
    bib.write_text(INCOMPLETE_BIB)
    assert "KVT-MARKUP-001" in codes(await opened(client, paper))
    await until(client, uri_of(bib), lambda found: found is not None and "KVT-BIBTEX-003" in codes(found))

    (tmp_path / ".kvt-lint.toml").write_text('ignore_rules = ["KVT-MARKUP-001"]\n')
    client.diagnostics.pop(uri_of(paper))
    client.workspace_did_change_watched_files(
        types.DidChangeWatchedFilesParams(
            changes=[types.FileEvent(uri=uri_of(tmp_path / ".kvt-lint.toml"), type=types.FileChangeType.Created)]
        )
    )
    assert "KVT-MARKUP-001" not in codes(await diagnostics_for(client, uri_of(paper)))

    bib.write_text(COMPLETE_BIB)
    client.diagnostics.pop(uri_of(bib))
    client.workspace_did_change_watched_files(
        types.DidChangeWatchedFilesParams(changes=[types.FileEvent(uri=uri_of(bib), type=types.FileChangeType.Changed)])
    )
    await until(client, uri_of(bib), lambda found: found is not None and "KVT-BIBTEX-003" not in codes(found))

    # An open configuration's unsaved text counts as the file would.
    client.diagnostics.pop(uri_of(paper))
    await opened(client, tmp_path / ".kvt-lint.toml", "ignore_rules = []\n", wait=False)
    assert "KVT-MARKUP-001" in codes(await diagnostics_for(client, uri_of(paper)))

    # An open database's unsaved text counts too, and its findings come from the paper's lint.
    await opened(client, bib, INCOMPLETE_BIB, version=1, wait=False)
    await until(client, uri_of(bib), lambda found: found is not None and "KVT-BIBTEX-003" in codes(found))


async def test_hover_shows_the_rule_page(client, tmp_path):
    path = tmp_path / "paper.tex"
    path.write_text(PAPER)
    await opened(client, path)
    hover = await client.text_document_hover_async(
        types.HoverParams(text_document=types.TextDocumentIdentifier(uri=uri_of(path)), position=types.Position(line=2, character=20))
    )
    page = pathlib.Path(__file__).parent.parent / "docs" / "rules" / "KVT-MARKUP-001.md"
    assert hover.contents.kind == types.MarkupKind.Markdown
    assert hover.contents.value == page.read_text(encoding="utf-8")
    assert hover.range.start == types.Position(line=2, character=20)
    nothing = await client.text_document_hover_async(
        types.HoverParams(text_document=types.TextDocumentIdentifier(uri=uri_of(path)), position=types.Position(line=4, character=2))
    )
    assert nothing is None


async def test_a_burst_of_edits_never_publishes_a_stale_result(client, tmp_path):
    # Version v holds v copies of " R": whatever is published for a version must be that version's findings.
    path = tmp_path / "burst.tex"
    base = "Text" + "\n" * 3
    path.write_text(base)
    await opened(client, path)
    publishes = record_publishes(client)
    for version in range(2, 42):
        change(client, uri_of(path), version, [(0, 4, 0, 4, " R")])
    def mine():
        return [(version, ids.count("KVT-MARKUP-001")) for uri, version, ids in publishes if uri == uri_of(path)]

    async def final():
        while not mine() or mine()[-1][0] != 41:
            await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)

    await asyncio.wait_for(final(), 30)
    published = mine()
    assert all(count == version - 1 for version, count in published), published
    assert [v for v, _ in published] == sorted(v for v, _ in published)
