"""Summarise a source tree with vornik: facts per file, the graph under both tiers, and one impact query.

    python3 examples/summary.py [DIR]     # DIR defaults to this repository

Walks DIR (skipping build*/, node_modules/ and hidden directories), extracts every file whose
language vornik serves, resolves the facts with the tiers "name" and "scope", indexes each
graph and prints what it found.
"""
import collections
import os
import sys
import time
from pathlib import Path

import vornik

SKIPPED_DIRS = {"node_modules", "__pycache__"}


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(
            d for d in dirnames if d not in SKIPPED_DIRS and not d.startswith((".", "build"))
        )
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if vornik.language_of(path) is not None:
                yield path


def extract_tree(root):
    facts, skipped = [], collections.Counter()
    for path in source_files(root):
        try:
            with open(path, encoding="utf-8") as handle:
                source = handle.read()
        except (OSError, UnicodeDecodeError):
            skipped["unreadable"] += 1
            continue
        rel = os.path.relpath(path, root)
        try:
            facts.append(vornik.extract_with_bindings(rel, source))
        except ValueError as error:  # a language whose front end is not built yet, or a parse failure
            skipped[str(error).split(" ")[0] + " " + vornik.language_of(path)] += 1
    return facts, skipped


def most_called(graph, index):
    counts = collections.Counter()
    for edge in graph["edges"]:
        if index.symbol(edge["to"]) is not None:
            counts[(edge["to"]["scip"], edge["to"].get("lang"), edge["to"].get("file"))] += 1
    if not counts:
        return None
    (scip, lang, file), _ = counts.most_common(1)[0]
    return {"version": 1, "scip": scip, **({"lang": lang} if lang is not None else {"file": file})}


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    started = time.perf_counter()
    facts, skipped = extract_tree(root)
    extracted = time.perf_counter()

    per_lang = collections.Counter(f["lang"] for f in facts)
    print(f"vornik summary of {root}")
    print(f"  files: {len(facts)} extracted in {extracted - started:.3f}s")
    for lang, count in sorted(per_lang.items()):
        print(f"    {lang:<12} {count}")
    for reason, count in sorted(skipped.items()):
        print(f"    (skipped {count}: {reason})")
    print(f"  symbols: {sum(len(f['symbols']) for f in facts)}, "
          f"references: {sum(len(f['references']) for f in facts)}")

    for tier in ("name", "scope"):
        t0 = time.perf_counter()
        graph = vornik.build_graph(facts, tier)
        t1 = time.perf_counter()
        index = vornik.GraphIndex(graph)
        t2 = time.perf_counter()
        print(f"  tier {tier!r}: {len(graph['symbols'])} symbols, {len(graph['edges'])} edges "
              f"(resolved in {t1 - t0:.3f}s, indexed in {t2 - t1:.3f}s)")
        by_kind = collections.Counter((e["role"], e["provenance"]) for e in graph["edges"])
        for (role, provenance), count in sorted(by_kind.items()):
            print(f"    {role:<16} {provenance:<14} {count}")

    target = most_called(graph, index)
    if target is None:
        print("  no edge ends at a defined symbol: no impact query to show")
        return
    answer = index.impact(target, 3, 15)
    print(f"  impact of {target['scip']} (depth 3, at most 15 rows, truncated: {answer['truncated']}):")
    for row in answer["steps"]:
        via = row["via"]
        print(f"    {row['depth']}  {row['symbol']['scip']}  ({via['role']}, {row['path_confidence']}, "
              f"{via['occ']['file']}:{via['occ']['line']})")
    print(f"  total {time.perf_counter() - started:.3f}s")


if __name__ == "__main__":
    main()
