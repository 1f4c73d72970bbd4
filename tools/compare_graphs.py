"""Compare the graphs two builds of the module resolve from the same facts, under both tiers.

    python3 tools/compare_graphs.py OLD_MODULE_DIR NEW_MODULE_DIR PATH... [--tier name,scope]
        [--lang rust,c] [--max-bytes N] [--limit N] [--quiet]

OLD_MODULE_DIR and NEW_MODULE_DIR each hold a `vornik.abi3.so` (e.g. build/python). Each PATH is a
file or a folder and makes one input: its files (folders walked, files whose extension the module
serves; `--lang` keeps only the given language tags, `--limit` the first N) are extracted once, by
the old module, and the same facts go to `build_graph` of both modules under each tier. Every run
is a child process of its own, so the two modules never meet in one interpreter and a crash is
reported as a difference, not lost.

Per input and tier, the output gives the counts of symbols and edges, then on a difference the
records only one side has ("-" old only, "+" new only), a changed error, or "same records, other
order" when only the order differs. Exit status: 0 when every graph is the same, 1 when any
differs, 2 on bad use.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import compare_facts

# Extracts the paths on stdin (one a line) and writes the list of facts as JSON to argv[1];
# files the module refuses are left out, as a caller building a graph would.
EXTRACT = r"""
import json, sys
import vornik
facts = []
for line in sys.stdin:
    path = line.rstrip("\n")
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    try:
        facts.append(vornik.extract(path, text))
    except Exception:
        pass
with open(sys.argv[1], "w") as out:
    json.dump(facts, out)
sys.stdout.write("%d\n" % len(facts))
"""

# Builds the graph of the facts in argv[1] under the tier argv[2] and writes it to argv[3]: a
# first line with the counts or the error, then one line per symbol and per edge, in order.
BUILD = r"""
import json, sys
import vornik
with open(sys.argv[1]) as f:
    facts = json.load(f)
with open(sys.argv[3], "w") as out:
    try:
        graph = vornik.build_graph(facts, tier=sys.argv[2])
    except Exception as e:
        out.write(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}) + "\n")
        sys.exit(0)
    out.write(json.dumps({"symbols": len(graph["symbols"]), "edges": len(graph["edges"]),
                          "keys": sorted(graph)}) + "\n")
    for kind in ("symbols", "edges"):
        for rec in graph[kind]:
            out.write(kind[0] + " " + json.dumps(rec, sort_keys=True) + "\n")
"""

# Folders of deliberately broken inputs (Go's testdata) are left out as well.
SKIPPED_DIRS = compare_facts.SKIPPED_DIRS | {"testdata"}


def fail(message):
    """Bad use or a broken module: exit status 2, apart from the 1 of a difference."""
    sys.stderr.write("compare_graphs: %s\n" % message)
    sys.exit(2)


def child(module_dir, code, args, stdin=""):
    env = dict(os.environ, PYTHONPATH=os.path.abspath(module_dir))
    return subprocess.run([sys.executable, "-c", code] + args, input=stdin, capture_output=True,
                          text=True, env=env)


def list_files(path, module_dir, langs, max_bytes, limit):
    kept = compare_facts.list_files([path], module_dir, langs, max_bytes, SKIPPED_DIRS)
    return kept[:limit] if limit else kept


def build(module_dir, facts_path, tier, out_path):
    """The graph's lines, or a one-line error when the child died."""
    proc = child(module_dir, BUILD, [facts_path, tier, out_path])
    if proc.returncode != 0:
        with open(out_path, "w") as out:
            out.write(json.dumps({"error": "child died (status %d): %s" % (
                proc.returncode, proc.stderr.strip()[-300:])}) + "\n")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def report_difference(old_path, new_path, shown):
    with open(old_path) as f:
        old = f.read().splitlines()
    with open(new_path) as f:
        new = f.read().splitlines()
    if old[:1] != new[:1]:
        print("    old: %s\n    new: %s" % (old[0], new[0]))
    gone, added = compare_facts.only_in(old[1:], new[1:]), compare_facts.only_in(new[1:], old[1:])
    if not gone and not added:
        print("    same records, other order")
        return
    for sign, lines in (("-", gone), ("+", added)):
        for line in lines[:shown]:
            print("    %s %s" % (sign, line[:400]))
        if len(lines) > shown:
            print("    %s ... %d more" % (sign, len(lines) - shown))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--tier", default="name,scope")
    parser.add_argument("--lang", default="")
    parser.add_argument("--max-bytes", type=int, default=2 << 20)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--shown", type=int, default=20, help="records shown per side of a difference")
    parser.add_argument("--quiet", action="store_true", help="print differences only")
    args = parser.parse_args()
    for module_dir in (args.old, args.new):
        if not os.path.isfile(os.path.join(module_dir, "vornik.abi3.so")):
            fail("no vornik.abi3.so in %s" % module_dir)
    tiers = [t for t in args.tier.split(",") if t]
    langs = {t for t in args.lang.split(",") if t}

    differs = False
    with tempfile.TemporaryDirectory(prefix="compare_graphs.") as work:
        for input_idx, path in enumerate(args.paths):
            files = list_files(path, args.old, langs, args.max_bytes, args.limit)
            facts_path = os.path.join(work, "facts%d.json" % input_idx)
            proc = child(args.old, EXTRACT, [facts_path], "\n".join(files) + "\n")
            if proc.returncode != 0:
                fail("extraction failed for %s:\n%s" % (path, proc.stderr))
            extracted = int(proc.stdout.strip() or 0)
            for tier in tiers:
                old_out = os.path.join(work, "old.txt")
                new_out = os.path.join(work, "new.txt")
                build(args.old, facts_path, tier, old_out)
                build(args.new, facts_path, tier, new_out)
                same = digest(old_out) == digest(new_out)
                with open(new_out) as f:
                    head = f.readline().strip()
                if not same:
                    differs = True
                if not same or not args.quiet:
                    print("%s %s (%d files) tier %s: %s" % (
                        "same" if same else "DIFFERS", path, extracted, tier, head))
                if not same:
                    report_difference(old_out, new_out, args.shown)
            os.remove(facts_path)
    sys.exit(1 if differs else 0)


if __name__ == "__main__":
    main()
