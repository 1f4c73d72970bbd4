"""GraphIndex construction on a generated graph of 1,000,000 edges (seeded), then a few queries.

    python3 bench/graph_index_build.py [--edges 1000000] [--symbols 100000] [--seed 7]

Prints the time to build the graph dictionary in Python (not vornik's), GraphIndex(graph)
(conversion, reading and indexing) and its ratio to a json.dumps of the same graph, the memory
the dictionary takes, the peak memory added while indexing, and the process's peak memory.
Needs the module on PYTHONPATH; the peak figures need Linux (/proc/self).
"""
import argparse
import json
import random
import resource
import time

import vornik

ROLES = ["Call", "Read", "Write", "TypeRef", "Import"]
CONFIDENCES = ["Heuristic", "NameOnly", "Scoped", "Exact"]


def make_graph(edge_count, symbol_count, seed):
    rng = random.Random(seed)
    ids = [
        {"version": 1, "scip": f"vornik . . . pkg{i % 97}/mod{i % 1009}/fn{i}().", "lang": "python"}
        for i in range(symbol_count)
    ]
    symbols = [
        {"id": ids[i], "name": f"fn{i}", "kind": "Function", "visibility": "Public", "entry_points": [],
         "file": f"pkg{i % 97}/mod{i % 1009}.py", "line": 1 + i % 500, "span": {"start": i, "end": i + 10},
         "signature": f"def fn{i}()"}
        for i in range(symbol_count)
    ]
    edges = []
    for n in range(edge_count):
        source, target = rng.randrange(symbol_count), rng.randrange(symbol_count)
        edges.append({
            "from": {"version": 1, "scip": ids[source]["scip"], "lang": "python"},
            "to": {"version": 1, "scip": ids[target]["scip"], "lang": "python"},
            "role": rng.choice(ROLES),
            "confidence": rng.choice(CONFIDENCES),
            "provenance": "ScopeGraph",
            # the byte makes every edge key distinct
            "occ": {"file": symbols[source]["file"], "line": 1 + n % 400, "col": n % 80, "byte": n},
        })
    return {"symbols": symbols, "edges": edges}, ids


def resident_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize() / 2**20


def reset_peak():
    """Sets the process's peak resident size to its current one (Linux: clear_refs 5)."""
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def peak_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--edges", type=int, default=1_000_000)
    parser.add_argument("--symbols", type=int, default=100_000)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    before_graph = resident_mb()
    t0 = time.perf_counter()
    graph, ids = make_graph(args.edges, args.symbols, args.seed)
    t1 = time.perf_counter()
    graph_mb = resident_mb() - before_graph
    reset_peak()
    before_index = resident_mb()
    t1 = time.perf_counter()
    index = vornik.GraphIndex(graph)
    t2 = time.perf_counter()
    index_peak_mb = peak_mb() - before_index
    index_kept_mb = resident_mb() - before_index
    t3 = time.perf_counter()
    text = json.dumps(graph)
    t4 = time.perf_counter()
    del text
    print(f"graph: {args.symbols} symbols, {args.edges} edges (dictionary built in {t1 - t0:.2f}s, {graph_mb:.0f} MB)")
    print(f"GraphIndex(graph): {t2 - t1:.2f}s; json.dumps(graph): {t4 - t3:.2f}s; ratio {(t2 - t1) / (t4 - t3):.2f}")
    print(f"memory while indexing: peak +{index_peak_mb:.0f} MB ({index_peak_mb / graph_mb:.2f} of the dictionary), "
          f"kept +{index_kept_mb:.0f} MB")

    rng = random.Random(args.seed + 1)
    probes = [ids[rng.randrange(len(ids))] for _ in range(1000)]
    t3 = time.perf_counter()
    for probe in probes:
        index.incoming(probe, 100)
    t4 = time.perf_counter()
    for probe in probes[:100]:
        index.impact(probe, 3, 200)
    t5 = time.perf_counter()
    print(f"incoming(limit 100): {1e6 * (t4 - t3) / len(probes):.1f} us per call")
    print(f"impact(depth 3, limit 200): {1e3 * (t5 - t4) / 100:.2f} ms per call")
    print(f"peak memory: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")


if __name__ == "__main__":
    main()
