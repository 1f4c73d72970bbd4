"""Compare the facts, graphs and query answers of two builds of the module on the same files.

    python3 tools/compare_road.py OLD_MODULE_DIR NEW_MODULE_DIR [PATH...] [--tiers name,scope]
        [--limit N] [--stride N]

OLD_MODULE_DIR and NEW_MODULE_DIR each hold a `vornik.abi3.so` (e.g. build/python). PATH is a file
or folder (default: the interpreter's standard library); every file whose extension the module
serves is taken, in sorted order (`--limit` keeps the first N). Each module runs in its own child
process, which extracts every file, resolves the facts in each tier and indexes the graph, then
prints one digest per part: the facts, the graph dictionary (keys in their order), and the
answers of every query on every identifier of the graph (`--stride` asks every Nth only; impact
on every 25th of those). The index is built twice, from the graph as build_graph returned it and
from a copy with an extra top-level key, which GraphIndex reads the general way: both must
answer alike. Exit status: 0 when every digest agrees, 1 otherwise.
"""
import argparse
import json
import os
import subprocess
import sys
import sysconfig

WORKER = r"""
import hashlib, json, os, sys
import vornik

files, tiers, stride = json.loads(sys.stdin.read())

def digest(items):
    h = hashlib.sha256()
    for item in items:
        h.update(json.dumps(item).encode())
    return h.hexdigest()[:16]

def answers(index, graph):
    seen, ids = set(), []
    for symbol in graph["symbols"]:
        ids.append(symbol["id"])
    for edge in graph["edges"]:
        ids.extend((edge["from"], edge["to"]))
    unique = []
    for sid in ids:
        key = json.dumps(sid, sort_keys=True)
        if key not in seen:
            seen.add(key)
            unique.append(sid)
    unique = unique[::stride]
    h = hashlib.sha256()
    for n, sid in enumerate(unique):
        out = [index.symbol(sid), index.incoming(sid, 4294967295), index.outgoing(sid, 4294967295),
               index.ids_with_scip(sid["scip"]), index.incoming(sid, 3, role="Call", min_confidence="Scoped")]
        if n % 25 == 0:
            out.append(index.impact(sid, 3, 500))
        h.update(json.dumps(out).encode())
    names = sorted({s["name"] for s in graph["symbols"]})[::stride]
    for name in names:
        h.update(json.dumps(index.symbols_named(name)).encode())
    return h.hexdigest()[:16], len(unique)

facts = []
for path in files:
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    try:
        facts.append(vornik.extract(path, text))
    except ValueError:
        pass
out = {"facts": digest(facts), "files": len(facts)}
for tier in tiers:
    graph = vornik.build_graph(facts, tier)
    out[tier + ".graph"] = digest([list(graph)] + graph["symbols"] + graph["edges"])
    out[tier + ".size"] = [len(graph["symbols"]), len(graph["edges"])]
    out[tier + ".answers"], out[tier + ".ids"] = answers(vornik.GraphIndex(graph), graph)
    general = dict(graph, meta=None)
    out[tier + ".answers-general"], _ = answers(vornik.GraphIndex(general), graph)
    del graph, general
print(json.dumps(out))
"""


def list_files(paths, module_dir):
    candidates = []
    for path in paths:
        if os.path.isdir(path):
            for root, dirs, names in os.walk(path):
                dirs[:] = sorted(d for d in dirs if d not in {"__pycache__", ".git", "site-packages"})
                candidates.extend(os.path.join(root, name) for name in sorted(names))
        else:
            candidates.append(path)
    code = "import json, sys, vornik\nprint(json.dumps([vornik.language_of(p) for p in json.load(sys.stdin)]))"
    tags = json.loads(run(module_dir, code, candidates))
    return [p for p, tag in zip(candidates, tags) if tag is not None and os.path.isfile(p)]


def run(module_dir, code, payload):
    env = dict(os.environ, PYTHONPATH=os.path.abspath(module_dir))
    proc = subprocess.run([sys.executable, "-c", code], input=json.dumps(payload), capture_output=True,
                          text=True, env=env)
    if proc.returncode != 0:
        sys.exit("compare_road: the child for %s failed (status %d):\n%s" % (module_dir, proc.returncode, proc.stderr))
    return proc.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("old_dir")
    ap.add_argument("new_dir")
    ap.add_argument("paths", nargs="*", default=[sysconfig.get_paths()["stdlib"]])
    ap.add_argument("--tiers", default="name,scope")
    ap.add_argument("--limit", type=int, default=0, help="first N files only")
    ap.add_argument("--stride", type=int, default=1, help="query every Nth identifier")
    args = ap.parse_args()
    files = list_files(args.paths, args.new_dir)
    if args.limit:
        files = files[:args.limit]
    payload = [files, args.tiers.split(","), args.stride]
    old = json.loads(run(args.old_dir, WORKER, payload))
    new = json.loads(run(args.new_dir, WORKER, payload))
    differing = 0
    for key in old:
        mark = "same" if old[key] == new.get(key) else "DIFFERS"
        differing += mark != "same"
        print("%-24s %-8s %s%s" % (key, mark, old[key], "" if mark == "same" else " -> %s" % new.get(key)))
    for tier in args.tiers.split(","):
        if new.get(tier + ".answers") != new.get(tier + ".answers-general"):
            differing += 1
            print("%s: the direct and the general reading of the graph answer differently" % tier)
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
