"""Reference-leak check: every function and method, with valid and invalid arguments, in a loop.

    python3 bench/leak_check.py [--iterations 100000]

Prints the resident memory every tenth of the run; memory that keeps growing after the first
tenth means a leak. Exits 1 when it grew by more than --tolerance-mb from the first checkpoint.
Needs the module on PYTHONPATH.
"""
import argparse
import gc
import os
import sys
import time

import vornik

SOURCE = "import os\n\ndef helper(value):\n    return value\n\ndef main():\n    helper(1)\n    os.path.join('a')\n"
RULES = [{"lang": "python", "construct": "run_sql", "sql_arg": 0}]
SHARED = [[1, [2]]] * 50  # one list reached fifty times: read through the bound on repeats


class Interrupting:
    """Raises KeyboardInterrupt when a reader looks for its dataclass fields."""

    def __getattr__(self, name):
        raise KeyboardInterrupt


def rss_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def expect(exception, call, *args, **kwargs):
    try:
        call(*args, **kwargs)
    except exception:
        return
    raise AssertionError(f"{call} did not raise {exception.__name__}")


def one_round(facts, graph, index, symbol_id):
    vornik.extract("m.py", SOURCE)
    expect(ValueError, vornik.extract, "m.txt", SOURCE)
    expect(TypeError, vornik.extract, "m.py", 5)
    expect(TypeError, vornik.extract, "m.py")
    vornik.extract_with_bindings("m.py", SOURCE, RULES)
    expect(ValueError, vornik.extract_with_bindings, "m.py", SOURCE, [{"lang": "Python", "construct": "", "sql_arg": 0}])
    expect(ValueError, vornik.extract_with_bindings, "m.py", SOURCE, [{"lang": "python", "sql_arg": -1}])
    vornik.build_graph([facts], "scope")
    vornik.build_graph((facts,))
    expect(ValueError, vornik.build_graph, [dict(facts, symbols=[{"id": [1]}])])
    expect(ValueError, vornik.build_graph, [facts], "other")
    expect(ValueError, vornik.build_graph, [{"file": "a", "references": [{"role": "nope"}]}])
    vornik.language_of("a.ts")
    vornik.language_of("Makefile")
    expect(TypeError, vornik.language_of, None)
    vornik.GraphIndex(graph)
    expect(ValueError, vornik.GraphIndex, {"symbols": [{"id": "vornik . . . m/"}], "edges": []})
    expect(ValueError, vornik.GraphIndex, {"symbols": [], "edges": [{"from": {"version": 1}}]})
    expect(ValueError, vornik.GraphIndex, {"symbols": graph["symbols"] * 2, "edges": []})
    expect(ValueError, vornik.GraphIndex, {"symbols": [], "edges": [], "x": [object()]})
    vornik.GraphIndex({"symbols": [], "edges": [], "x": SHARED})
    expect(KeyboardInterrupt, vornik.build_graph, [facts, Interrupting()])
    expect(KeyboardInterrupt, vornik.GraphIndex, {"symbols": [], "edges": [], "x": Interrupting()})
    index.symbol(symbol_id)
    expect(ValueError, index.symbol, "vornik . . . m/")
    index.symbols_named("helper")
    index.ids_with_scip(symbol_id["scip"])
    index.incoming(symbol_id, 10)
    index.outgoing(symbol_id, 10, role="Call", min_confidence="NameOnly", provenance="SymbolTable")
    expect(ValueError, index.incoming, symbol_id, 0)
    expect(ValueError, index.outgoing, symbol_id, 5, role="call")
    expect(OverflowError, index.incoming, symbol_id, -1)
    index.impact(symbol_id, 3, 10)
    expect(ValueError, index.impact, dict(symbol_id, version=2), 3, 10)
    expect(TypeError, index.impact, symbol_id)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--iterations", type=int, default=100_000)
    parser.add_argument("--tolerance-mb", type=float, default=16.0)
    args = parser.parse_args()

    facts = vornik.extract("m.py", SOURCE)
    graph = vornik.build_graph([facts])
    index = vornik.GraphIndex(graph)
    helper = next(s for s in graph["symbols"] if s["name"] == "helper")
    symbol_id = helper["id"]

    step = max(1, args.iterations // 10)
    start = time.perf_counter()
    first = None
    for done in range(1, args.iterations + 1):
        one_round(facts, graph, index, symbol_id)
        if done % step == 0:
            gc.collect()
            now = rss_mb()
            first = now if first is None else first
            print(f"{done:>8} rounds  rss {now:8.1f} MB  ({time.perf_counter() - start:.0f}s)", flush=True)
    growth = rss_mb() - first
    print(f"growth after the first checkpoint: {growth:+.1f} MB (tolerance {args.tolerance_mb} MB)")
    return 0 if growth <= args.tolerance_mb else 1


if __name__ == "__main__":
    sys.exit(main())
