"""Real Terraform files with one character deleted, as an editor hands them over at each keystroke:
every copy that deletes a quote, a brace, a dollar or a percent sign gives at least the facts a
recorded build gave (tests/data/hcl/one-deletion-facts.txt), records the copy lacks or adds against
the whole file. A scanner change is checked on valid files too; the damaged copies are where an
HCL change once read worse (a quoted string left open swapped strings and code to the end of the
block), while every valid file read the same.

The record was made before the HCL scanner let `${` open inside an open interpolation, with a build
of commit 55342df without grammars/patches/tree-sitter-hcl/04-*.patch (on every copy the same facts
as a build of 5d92275):

    PYTHONPATH=<that build>/python python3 tests/python/test_damaged_copies.py --record
"""
import collections
import json
import pathlib
import sys

import pytest

import vornik

DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "hcl"
RECORD = DATA / "one-deletion-facts.txt"
FILES = [
    "terraform-aws-rds/examples/cross-region-replica-postgres/main.tf",
    "terraform-aws-rds/examples/groups/main.tf",
    "terraform-aws-rds/modules/db_instance/main.tf",
]
DELETED = b'"{}$%'


def copies(path):
    """(offset, the copy's text) for each character of DELETED in the file."""
    data = (DATA / path).read_bytes()
    for offset, byte in enumerate(data):
        if byte in DELETED:
            yield offset, (data[:offset] + data[offset + 1:]).decode("utf-8")


def records(text, path):
    """The facts as position-free lines, in the order of their places in the text, or None for the
    parse error."""
    try:
        facts = vornik.extract(path, text)
    except ValueError:
        return None
    placed = [(s["span"]["start"], f"symbol {s['kind']} {s['id']['scip']}") for s in facts["symbols"]]
    placed += [(r["occ"]["byte"], f"reference {r['role']} {r['name']} {r['qualifier']}") for r in facts["references"]]
    placed += [(b["intro"], f"binding {b['kind']} {b['name']}") for b in facts["bindings"]]
    return [line for _, line in sorted(placed)]


def ranges(indices):
    """`3-17 20` for [3, ..., 17, 20]."""
    out = []
    for index in indices:
        if out and out[-1][1] == index - 1:
            out[-1][1] = index
        else:
            out.append([index, index])
    return " ".join(f"{a}-{b}" if a != b else f"{a}" for a, b in out)


def read_record():
    """{path: (the whole file's records, {offset: (records it lacks, records it adds)})}: the copies
    whose facts differ from the whole file's."""
    table = {}
    for line in RECORD.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("== "):
            whole, copies_of = table.setdefault(line[3:], ([], {}))
        elif line.startswith("@"):
            offset, _, lacked = line[1:].partition(" lacks ")
            indices = []
            for part in lacked.split():
                first, _, last = part.partition("-")
                indices += range(int(first), int(last or first) + 1)
            lacks = collections.Counter(whole[index] for index in indices)
            adds = collections.Counter()
            copies_of[int(offset)] = (lacks, adds)
        elif line.startswith("+ "):
            adds[json.loads(line[2:])] += 1
        else:
            whole.append(line.split(" ", 1)[1])
    return table


@pytest.mark.parametrize("path", FILES)
def test_no_copy_loses_what_the_recorded_build_gave(path):
    whole, recorded = read_record()[path]
    assert records((DATA / path).read_text(), path) == whole
    lost = []
    for offset, text in copies(path):
        lacks, adds = recorded.get(offset, (collections.Counter(), collections.Counter()))
        expected = collections.Counter(whole) - lacks + adds
        got = records(text, path)
        missing = expected if got is None else expected - collections.Counter(got)
        if missing:
            lost.append(f"{offset}: {sorted(missing.elements())[:3]}{' (the parse error)' if got is None else ''}")
    assert not lost, f"{len(lost)} copies of {path} lose facts: " + "; ".join(lost[:5])


def test_the_record_covers_these_copies():
    table = read_record()
    assert sorted(table) == sorted(FILES)
    for path, (_, recorded) in table.items():
        assert set(recorded) <= {offset for offset, _ in copies(path)}, path


def record():
    out = [
        "# Facts of tests/data/hcl's files with one character deleted (tests/python/test_damaged_copies.py),",
        "# by the build its docstring names. Per file (`== path`), the whole file's records, numbered in",
        "# the order of their places; then each copy whose facts differ, as `@offset lacks <numbers>`,",
        '# with the records it adds as `+ "record"` (a JSON string).',
    ]
    for path in FILES:
        whole = records((DATA / path).read_text(), path)
        assert not any("\n" in line for line in whole)
        out.append(f"== {path}")
        out += [f"{index} {line}" for index, line in enumerate(whole)]
        for offset, text in copies(path):
            got = records(text, path)
            assert got is not None, f"{path} {offset}: the parse error, which the record cannot hold"
            left = collections.Counter(got)
            lacked = []
            for index, line in enumerate(whole):
                if left[line] > 0:
                    left[line] -= 1
                else:
                    lacked.append(index)
            if not lacked and not +left:
                continue
            out.append(f"@{offset} lacks {ranges(lacked)}".rstrip())
            out += [f"+ {json.dumps(line)}" for line in sorted((+left).elements())]
    RECORD.write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    if sys.argv[1:] != ["--record"]:
        sys.exit("usage: PYTHONPATH=<build>/python python3 tests/python/test_damaged_copies.py --record")
    record()
