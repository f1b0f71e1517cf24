#!/usr/bin/env python3
"""Start a new rule: its function, declaration, row, catalogue record and fixture lines.

    scripts/new_rule.py typography 005 ellipses

writes, for KVT-TYPO-005:
  - kvtlint-core/src/rules/typography/ellipses.cpp, a rule that already reads
    the shared facts and builds findings, with the places to fill marked FILL IN;
  - its declaration in the family's checks.hpp and its row in table.cpp (with
    whether it fixes, `--fixes`);
  - its catalogue record in catalogue/catalogue.cpp, in id order, whose title,
    source anchor and description are KVT_FILL_IN(...) placeholders: the build
    stops at each one, naming the record and the field, until it is written;
  - fixture lines in tests/fixtures/rules/ that fail the fixture test until
    they are replaced by a line the rule flags and a line it accepts;
  - the count of catalogue records in catalogue_test.cpp.
Then it prints the steps that are left. It checks everything before it writes
anything: a refused rule leaves the tree as it was.

FAMILY is the family's folder under kvtlint-core/src/rules/ (`typography`,
`cross_references`) or the family word of its ids (`typo`, `xref`); a folder
that holds two id families (code_style: CODE and WIDTH) needs the word.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SCOPES = {
    # option: (RuleScope, input type, formats)
    "tex-fragment": ("RuleScope::TexFragment", "TexInput", "tex_files"),
    "tex-file": ("RuleScope::TexFile", "TexInput", "tex_files"),
    "tex-file-required": ("RuleScope::TexFileRequired", "TexInput", "tex_files"),
    "raw-source": ("RuleScope::RawSource", "TexInput", "raw_source"),
    "bib": (None, "BibInput", "bib_files"),
    "submission": (None, "SubmissionInput", "tex_files"),
}
SEVERITIES = {"error": "Severity::Error", "warning": "Severity::Warning", "info": "Severity::Info"}
CONFIDENCES = {"high": "Confidence::High", "medium": "Confidence::Medium", "low": "Confidence::Low"}
SOURCE_KINDS = ("style_guide", "kvt_cls", "article_tex", "author_instructions")

ROW_ID = re.compile(r'\{"KVT-([A-Z]+)-(\d{3})"')
RECORD_ID = re.compile(r'^\s*"(KVT-[A-Z]+-\d{3})",\s*$')
DECLARATION = re.compile(r"^std::vector<Violation> check_\w+\(const \w+& input\);\s*$")
RECORD_COUNT = re.compile(r"(TEST\(Catalogue, RecordsInIdOrder\) \{\n.*?ASSERT_EQ\(rules\.size\(\), )(\d+)(u\);)",
                          re.S)


class Refused(Exception):
    """The rule cannot be added as asked; nothing was written."""


def read(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8") as handle:
        return handle.read()


def families(root):
    """Folder -> the id family words of its rows, from every family's table.cpp."""
    rules_dir = os.path.join(root, "kvtlint-core", "src", "rules")
    found = {}
    for folder in sorted(os.listdir(rules_dir)):
        table = os.path.join(rules_dir, folder, "table.cpp")
        if os.path.isfile(table):
            with open(table, encoding="utf-8") as handle:
                found[folder] = sorted({m.group(1) for m in ROW_ID.finditer(handle.read())})
    return found


def resolve_family(root, family):
    """(folder, id family word) for FAMILY given as a folder or as an id family word."""
    known = families(root)
    if family in known:
        words = known[family]
        if len(words) != 1:
            choices = " or ".join(w.lower() for w in words)
            raise Refused(f"{family} holds rules of {len(words)} id families: name one ({choices})")
        return family, words[0]
    for folder, words in known.items():
        if family.upper() in words:
            return folder, family.upper()
    listed = ", ".join(sorted(known))
    raise Refused(f"no rule family {family!r}: name a folder of kvtlint-core/src/rules ({listed}) "
                  "or the family word of its ids; a new family is added by hand "
                  "(see kvtlint-core/src/README.md)")


def catalogue_block(text):
    """(start, end) of the record table's body in catalogue.cpp."""
    start = text.index("constexpr RuleMeta kRules[] = {")
    end = text.index("\n};\n", start)
    return start, end


def record_spans(text):
    """[(id, start, end)] of every record, by character offsets into catalogue.cpp."""
    start, end = catalogue_block(text)
    lines = text[start:end].split("\n")
    spans = []
    offset = start
    offsets = []
    for line in lines:
        offsets.append(offset)
        offset += len(line) + 1
    opening = None
    for i, line in enumerate(lines):
        if line.startswith("    {"):
            opening = i
        match = RECORD_ID.match(line)
        if match and opening is not None:
            spans.append([match.group(1), offsets[opening], None])
    for i, span in enumerate(spans):
        span[2] = spans[i + 1][1] if i + 1 < len(spans) else end + 1
    return [tuple(s) for s in spans]


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def new_record(sibling, rule_id, formats, confidence, severity):
    """The record's text: the family's url fragment, category, source kind and
    guide section copied from `sibling` (the text of a record of the family)."""
    lines = sibling.rstrip("\n").split("\n")
    url = lines[0].strip()[1:]  # `KVT_SUBMISSIONS_URL "#typography",` or `std::nullopt,`
    category = lines[2].strip()
    source_kind = next((line.strip() for line in lines if line.strip().rstrip(",").strip('"') in SOURCE_KINDS),
                       '"style_guide",')
    section = lines[-2].strip()

    def fill_in(what):
        return f"KVT_FILL_IN({c_string(f'catalogue record {rule_id}: write its {what}')}),"

    fields = [
        url,
        f'"{rule_id}",',
        category,
        fill_in("title, the short statement every finding carries as its message (no final period)"),
        source_kind,
        fill_in("source anchor, where the journal states the rule (a style-guide fragment such as "
                f"\"#miscellaneous\", \"kvt.cls:LINE\" or \"article.tex:LINE\"), and check the source "
                f"kind before it ({source_kind.rstrip(',')})"),
        fill_in("description: the title followed by \".\", or a longer statement (then add the rule "
                "to the exceptions in catalogue_test.cpp)"),
        "{" + c_string(formats) + ', ""},',
        confidence + ",",
        section,
        severity + "},",
    ]
    return "    {" + fields[0] + "\n" + "".join(f"     {field}\n" for field in fields[1:])


def rule_source(folder, rule_id, function, input_type, fixes):
    """The rule's file: an opening comment to fill, and a function that already
    reads the shared facts and builds its findings."""
    header = f"""// {rule_id}: FILL IN what the rule flags and why, with a tiny example of the
// departure and of the accepted form:
//   FILL IN the departure        ->  FILL IN the accepted form
"""
    suggestion = '"FILL IN: what to write instead."'
    if input_type == "BibInput":
        if fixes:
            finding = f"""    const std::optional<CharSpan> span =
        field_value_span(input.chars, *entry, field->name, field->value);
    if (!span) {{  // a value the file does not hold as written (string macros)
      out.push_back(entry_violation(input.path, *entry, "{rule_id}", {suggestion}));
      continue;
    }}
    out.push_back(entry_violation_with_fix(input.path, *entry, "{rule_id}", {suggestion},
                                           Fix{{"FILL IN", "FILL IN: what the fix does",
                                               span->start, span->end}}));"""
        else:
            finding = f"""    out.push_back(entry_violation(input.path, *entry, "{rule_id}", {suggestion}));"""
        body = f"""std::vector<Violation> {function}(const BibInput& input) {{
  std::vector<Violation> out;
  for (const Entry* entry : referenced_entries(input.library, input.submission)) {{
    const Field* field = entry->field(kField);
    if (field == nullptr || field->value.find(kDeparture) == std::string::npos) continue;
{finding}
  }}
  return out;
}}"""
    else:
        tex = "input" if input_type == "TexInput" else "document"
        if fixes:
            finding = f"""const std::size_t pos = positions.at(at);
      const std::size_t end = positions.at(at + kDeparture.size());
      out.push_back(tex_violation_with_fix({{path}}, {{lines}}, pos, "{rule_id}", {suggestion},
                                           Fix{{"FILL IN", "FILL IN: what the fix does", pos, end}}));"""
        else:
            finding = f"""out.push_back(
          tex_violation({{path}}, {{lines}}, positions.at(at), "{rule_id}", {suggestion}));"""
        scan = f"""for (const SiteId id : {{facts}}.prose_runs()) {{
    const Node& node = *{{facts}}.site(id).node();
    const std::string_view text = node.text();
    BytePositions positions(node);
    for (std::size_t at = text.find(kDeparture); at != std::string_view::npos;
         at = text.find(kDeparture, at + kDeparture.size())) {{
      {finding}
    }}
  }}"""
        if input_type == "TexInput":
            loop = scan.replace("{facts}", "input.facts").replace("{path}", "input.path").replace(
                "{lines}", "input.line_index()")
            body = f"""std::vector<Violation> {function}(const TexInput& input) {{
  std::vector<Violation> out;
  {loop}
  return out;
}}"""
        else:
            loop = scan.replace("{facts}", "facts").replace("{path}", "document.path()").replace(
                "{lines}", "document.tex().line_index()")
            body = f"""std::vector<Violation> {function}(const SubmissionInput& input) {{
  std::vector<Violation> out;
  for (const TexDocument& document : input.submission.documents()) {{
    const DocumentFacts& facts = *document.facts;
    {loop}
  }}
  return out;
}}"""
    constants = '// FILL IN: what the rule looks for.\nconstexpr std::string_view kDeparture = "FILL IN";\n'
    if input_type == "BibInput":
        constants += '// The field it reads.\nconstexpr std::string_view kField = "title";\n'
    includes = ["<string>", "<string_view>", "<vector>"]
    if input_type == "BibInput" and fixes:
        includes.insert(0, "<optional>")
    local = [f'"rules/{folder}/checks.hpp"', '"rules/support/rule_helpers.hpp"']
    if input_type != "BibInput":
        local.append('"rules/support/tex_common.hpp"')
    return (
        "".join(f"#include {i}\n" for i in includes) + "\n"
        + "".join(f"#include {i}\n" for i in sorted(local)) + "\n"
        + "namespace kvt {\n\nnamespace {\n\n" + constants
        + "\n}  // namespace\n\n" + header + body + "\n\n}  // namespace kvt\n"
    )


def fixture_lines(rule_id, name):
    return (f"% {rule_id} ({name}): FILL IN a line the rule flags, its expectation under it\n"
            f"% (the column of the finding), and a line it accepts.\n"
            f"FILL IN a line {rule_id} flags\n"
            f"% expect: {rule_id} @-1:1\n"
            f"FILL IN a line {rule_id} accepts\n")


def plan_fixture(root, folder, word, rule_id, name, input_type):
    """(path, new text) of the fixture file that gets the lines to fill."""
    fixtures = os.path.join("tests", "fixtures", "rules")
    if input_type == "BibInput":
        path = os.path.join(fixtures, f"{name}.bib")
        if os.path.exists(os.path.join(root, path)):
            raise Refused(f"{path} exists already")
        return path, f"% rules: {rule_id}\n" + fixture_lines(rule_id, name)
    path = os.path.join(fixtures, f"{folder}.tex")
    if not os.path.exists(os.path.join(root, path)):
        return path, f"% rules: KVT-{word}\n" + fixture_lines(rule_id, name)
    text = read(root, path)
    selections = re.findall(r"^% rules:(.*)$", text, re.M)
    covered = not selections or any(rule_id.startswith(p) for s in selections for p in s.split())
    if not covered:
        text = re.sub(r"^% rules:(.*)$", lambda m: m.group(0) + " " + rule_id, text, count=1, flags=re.M)
    end = text.rfind("\\end{document}")
    if end == -1:
        return path, text.rstrip("\n") + "\n" + fixture_lines(rule_id, name)
    return path, text[:end] + fixture_lines(rule_id, name) + text[end:]


def plan(root, family, number, name, scope, fixes, severity, confidence):
    """Every file to write, as {relative path: new text}, and the rule's facts."""
    if not re.fullmatch(r"\d{1,3}", number) or int(number) == 0:
        raise Refused(f"NUMBER must be 1 to 999 (e.g. 005), not {number!r}")
    if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
        raise Refused(f"NAME must be a file name in lower case, digits and underscores "
                      f"(e.g. ellipses), not {name!r}")
    folder, word = resolve_family(root, family)
    rule_id = f"KVT-{word}-{int(number):03d}"
    function = f"check_{word.lower()}_{int(number):03d}"
    rule_scope, input_type, formats = SCOPES[scope]
    rules_dir = os.path.join("kvtlint-core", "src", "rules", folder)
    source_path = os.path.join(rules_dir, f"{name}.cpp")
    if os.path.exists(os.path.join(root, source_path)):
        raise Refused(f"{source_path} exists already")

    catalogue_path = os.path.join("kvtlint-core", "src", "catalogue", "catalogue.cpp")
    catalogue = read(root, catalogue_path)
    spans = record_spans(catalogue)
    ids = [span[0] for span in spans]
    if rule_id in ids:
        raise Refused(f"{rule_id} is in the catalogue already")
    table_path = os.path.join(rules_dir, "table.cpp")
    table = read(root, table_path)
    if f'"{rule_id}"' in table:
        raise Refused(f"{rule_id} has a row in {table_path} already")
    siblings = [span for span in spans if span[0].startswith(f"KVT-{word}-")]
    if not siblings:
        raise Refused(f"no catalogue record of the KVT-{word} family to take its category from")
    sibling = catalogue[siblings[-1][1]:siblings[-1][2]]
    record = new_record(sibling, rule_id, formats, CONFIDENCES[confidence], SEVERITIES[severity])
    later = [span for span in spans if span[0] > rule_id]
    at = later[0][1] if later else catalogue_block(catalogue)[1] + 1
    catalogue = catalogue[:at] + record + catalogue[at:]

    fixes_word = "Fixes::Yes" if fixes else "Fixes::No"
    if rule_scope:
        row = f'      {{"{rule_id}", {rule_scope}, {function}, {fixes_word}}},\n'
    else:
        row = f'      {{"{rule_id}", {function}, {fixes_word}}},\n'
    rows_end = table.index("\n  };", table.index("kRows[] = {")) + 1
    table = table[:rows_end] + row + table[rows_end:]

    checks_path = os.path.join(rules_dir, "checks.hpp")
    checks = read(root, checks_path).split("\n")
    last = max((i for i, line in enumerate(checks) if DECLARATION.match(line)), default=None)
    if last is None:
        raise Refused(f"no rule declaration in {checks_path} to put the new one after")
    checks.insert(last + 1, f"std::vector<Violation> {function}(const {input_type}& input);")

    test_path = os.path.join("kvtlint-core", "tests", "catalogue_test.cpp")
    test = read(root, test_path)
    if not RECORD_COUNT.search(test):
        raise Refused(f"no record count in TEST(Catalogue, RecordsInIdOrder) of {test_path}")
    test = RECORD_COUNT.sub(lambda m: m.group(1) + str(len(spans) + 1) + m.group(3), test)

    fixture_path, fixture = plan_fixture(root, folder, word, rule_id, name, input_type)
    files = {
        source_path: rule_source(folder, rule_id, function, input_type, fixes),
        checks_path: "\n".join(checks),
        table_path: table,
        catalogue_path: catalogue,
        test_path: test,
        fixture_path: fixture,
    }
    return files, {"id": rule_id, "function": function, "source": source_path,
                   "catalogue": catalogue_path, "fixture": fixture_path, "fixes": fixes}


def write(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as handle:
            handle.write(text)
    formatter = shutil.which("clang-format")
    sources = [os.path.join(root, p) for p in files if p.endswith((".cpp", ".hpp"))]
    if formatter:
        subprocess.run([formatter, "-i", *sources], check=True, cwd=root)
    return formatter is not None


def remaining_steps(facts, formatted):
    rule_id = facts["id"]
    steps = [
        f"fill in the record's KVT_FILL_IN fields in {facts['catalogue']} "
        "(title, source anchor, description); the build stops at each until then",
        f"write the rule in {facts['source']}: its opening comment, what it looks for, "
        "its suggestion" + (" and its fix" if facts["fixes"] else ""),
        f"replace the FILL IN lines of {rule_id} in {facts['fixture']} with a line the rule flags "
        "(its `% expect:` under it) and a line it accepts"
        + ("; one of its findings there must carry a fix" if facts["fixes"] else ""),
        "build and run the fixture and catalogue tests: cmake --build build/tests -j2 "
        "--target kvtlint_core_tests && ctest --test-dir build/tests/kvtlint-core "
        "-R 'RuleFixture|Catalogue|Engine'",
        "regenerate the golden files, whose SARIF logs list every rule: make golden "
        "(then review git diff kvtlint-core/tests/golden/)",
        f"write docs/rules/{rule_id}.md (see docs/rules/README.md)",
        "if the rule checks a provision of the journal's guide, name it in that provision's row "
        "of kvtlint-core/src/catalogue/coverage.cpp",
        "make format-check && make test",
    ]
    if not formatted:
        steps.insert(0, "clang-format was not found: run make format")
    return steps


def main(argv=None):
    parser = argparse.ArgumentParser(description="Start a new rule in one place.")
    parser.add_argument("family", metavar="FAMILY",
                        help="the family's folder (typography) or id word (typo)")
    parser.add_argument("number", metavar="NUMBER", help="the rule's number, e.g. 005")
    parser.add_argument("name", metavar="NAME", help="the file name of the rule, e.g. ellipses")
    parser.add_argument("--scope", choices=SCOPES, default="tex-fragment",
                        help="what the rule reads (default: every TeX-like document, "
                             "R Markdown fragments included)")
    parser.add_argument("--fixes", action="store_true",
                        help="the rule attaches fixes to its findings (declared Fixes::Yes)")
    parser.add_argument("--severity", choices=SEVERITIES, default="warning")
    parser.add_argument("--confidence", choices=CONFIDENCES, default="high")
    parser.add_argument("--root", default=ROOT, help="the checkout to write into (default: this one)")
    args = parser.parse_args(argv)
    try:
        files, facts = plan(args.root, args.family, args.number, args.name, args.scope, args.fixes,
                            args.severity, args.confidence)
    except Refused as refused:
        print(f"new_rule.py: {refused}", file=sys.stderr)
        return 2
    formatted = write(args.root, files)
    print(f"{facts['id']} ({facts['function']}) started; written:")
    for relative in files:
        print(f"  {relative}")
    print("Left to do:")
    for number, step in enumerate(remaining_steps(facts, formatted), 1):
        print(f"  {number}. {step}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
