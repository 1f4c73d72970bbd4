"""The whole road on a folder: extract every file, resolve (scope tier), index, then the name tier.

    python3 bench/road.py [FOLDER] [--parse-bin build/bench/bench_parse_files] [--rounds 3]

FOLDER defaults to the interpreter's standard library. Every file under it whose extension the
module serves and whose bytes are UTF-8 is read (so that both sides see the same bytes); the bare
parse of the same files is timed by bench_parse_files (in a child process run right before the
road), since the module has no parse-only entry. Every stage, and the parse, is the best of
--rounds runs. Per stage the table shows the time, its ratio to the bare parse, and the peak
memory the stage's first run added over the memory held when it started (Linux; resident
pages, so memory an earlier stage freed and the allocator kept is reused without showing). Target: extract + build_graph scope + GraphIndex within 3x the parse.
Needs the module on PYTHONPATH (e.g. build/python).
"""
import argparse
import json
import os
import subprocess
import sysconfig
import time
from pathlib import Path

import vornik

ROOT = Path(__file__).resolve().parent.parent


def read_files(folder):
    files = []
    for dirpath, dirs, names in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if d not in {"__pycache__", "site-packages", ".git"})
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            if "\n" in path or vornik.language_of(path) is None or not os.path.isfile(path):
                continue
            with open(path, "rb") as handle:
                data = handle.read()
            try:
                files.append((path, data.decode("utf-8")))
            except UnicodeDecodeError:
                pass
    return files


def resident_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def peak_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def stage(run, rounds):
    """(best seconds of `rounds` calls, peak MB the first call added, the last call's result).

    The peak is reset to the current size before the first call; a call's result is dropped
    before the next call."""
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")
    before = resident_mb()
    best = float("inf")
    peak = 0.0
    for round_number in range(rounds):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        if round_number == 0:
            peak = peak_mb() - before
        if round_number + 1 < rounds:
            del result
    return best, peak, result


def extract_all(files):
    facts = []
    for path, text in files:
        try:
            facts.append(vornik.extract(path, text))
        except ValueError:
            pass
    return facts


def bare_parse_seconds(parse_bin, files, rounds):
    paths = "".join(path + "\n" for path, _ in files)
    out = subprocess.run([str(parse_bin), str(rounds)], input=paths, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", default=sysconfig.get_paths()["stdlib"])
    parser.add_argument("--parse-bin", default=str(ROOT / "build" / "bench" / "bench_parse_files"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    files = read_files(args.folder)
    size = sum(len(text.encode()) for _, text in files)
    parse = bare_parse_seconds(args.parse_bin, files, args.rounds)
    print(f"{args.folder}: {len(files)} files, {size / 2**20:.1f} MB; "
          f"bare parse {parse['seconds']:.2f}s (best of {args.rounds}, {parse['failed']} failed)")

    rows = []
    seconds, peak, facts = stage(lambda: extract_all(files), args.rounds)
    rows.append(("extract", seconds, peak, f"{len(facts)} files"))
    for tier in ("scope", "name"):
        seconds, peak, graph = stage(lambda: vornik.build_graph(facts, tier), args.rounds)
        rows.append((f"build_graph {tier}", seconds, peak, f"{len(graph['symbols'])} symbols, {len(graph['edges'])} edges"))
        seconds, peak, index = stage(lambda: vornik.GraphIndex(graph), args.rounds)
        rows.append((f"GraphIndex {tier}", seconds, peak, ""))
        del graph, index

    base = parse["seconds"]
    print(f"{'stage':<20} {'seconds':>8} {'x parse':>8} {'peak MB':>8}  note")
    for name, seconds, peak, note in rows:
        print(f"{name:<20} {seconds:8.2f} {seconds / base:8.2f} {peak:8.0f}  {note}")
    road = sum(seconds for name, seconds, _, _ in rows[:3])
    print(f"road (extract + build_graph scope + GraphIndex scope): {road:.2f}s = {road / base:.2f}x the parse "
          f"(target 3x)")


if __name__ == "__main__":
    main()
