"""The whole road on a folder: extract every file, resolve (scope tier), index, then the name tier.

    python3 bench/road.py [FOLDER] [--lib build/bench/libvornik_bench_in_process.so] [--rounds 3]

FOLDER defaults to the interpreter's standard library. Every file under it whose extension the
module serves and whose bytes are UTF-8 is read (so that both sides see the same bytes). The
module has no parse-only entry, so the bare parse of each file is made by a library of bench/
(loaded with ctypes) in this process, right before the file's extraction: taking turns file by
file, the two see the same load on the machine; and each of the --rounds rounds runs the whole
road, so that the later stages span the same time as the parse. Every time is CPU time of the
thread (a shared machine's waits for a core left out); the parse and each stage keep their best
round. Per stage the table shows the time, its ratio to the bare parse, and the peak memory the
stage's first run added over the memory held when it started (Linux; resident pages, so memory
an earlier stage freed and the allocator kept is reused without showing). Target: extract + build_graph scope + GraphIndex within 3x the parse.
Needs the module on PYTHONPATH (e.g. build/python) and the library built (bench/, a target of
every build with VORNIK_BENCH on).
"""
import argparse
import ctypes
import os
import sysconfig
import time
from pathlib import Path

import vornik

import in_process  # beside this script

ROOT = Path(__file__).resolve().parent.parent


def read_files(folder):
    files = []
    for dirpath, dirs, names in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if d not in {"__pycache__", "site-packages", ".git"})
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            if vornik.language_of(path) is None or not os.path.isfile(path):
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


class Stages:
    """Per stage, the best CPU seconds over the rounds and the peak MB its first run added over the
    memory held when it started (the peak is reset to the current size before that run)."""

    def __init__(self):
        self.best = {}
        self.peak = {}

    def run(self, name, call, seconds_of=None):
        """call()'s result; `seconds_of(result)` gives the seconds that count, when not the whole call."""
        first = name not in self.best
        if first:
            with open("/proc/self/clear_refs", "w") as refs:
                refs.write("5")
            before = resident_mb()
        start = time.thread_time()
        result = call()
        seconds = time.thread_time() - start if seconds_of is None else seconds_of(result)
        if first:
            self.peak[name] = peak_mb() - before
        self.best[name] = min(self.best.get(name, float("inf")), seconds)
        return result


class Road:
    """The extraction, each file's bare parse made right before it; keeps the best parse time."""

    def __init__(self, lib_path, files):
        self.lib = in_process.load(lib_path)
        self.files = [(path, text, path.encode(), text.encode()) for path, text in files]
        self.parse_seconds = float("inf")
        self.parse_failed = 0

    def extract_all(self):
        """(facts, CPU seconds of the extractions alone)."""
        facts = []
        parsed = ctypes.c_int()
        parse_ns = failed = 0
        extract_seconds = 0.0
        for path, text, name, data in self.files:
            parse_ns += self.lib.vornik_bench_parse(name, data, len(data), ctypes.byref(parsed))
            failed += parsed.value == 0
            start = time.thread_time()
            try:
                facts.append(vornik.extract(path, text))
            except ValueError:
                pass
            self.lib.vornik_bench_settle()  # as the parse ends
            extract_seconds += time.thread_time() - start
        if parse_ns / 1e9 < self.parse_seconds:
            self.parse_seconds, self.parse_failed = parse_ns / 1e9, failed
        return facts, extract_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", default=sysconfig.get_paths()["stdlib"])
    parser.add_argument("--lib", default=str(ROOT / "build" / "bench" / "libvornik_bench_in_process.so"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    files = read_files(args.folder)
    size = sum(len(text.encode()) for _, text in files)
    road = Road(args.lib, files)

    # Round by round through the whole road, so that every stage and the parse span the same time.
    stages = Stages()
    notes = {}
    for _ in range(args.rounds):
        facts = stages.run("extract", road.extract_all, seconds_of=lambda result: result[1])[0]
        notes["extract"] = f"{len(facts)} files"
        for tier in ("scope", "name"):
            graph = stages.run(f"build_graph {tier}", lambda: vornik.build_graph(facts, tier))
            notes[f"build_graph {tier}"] = f"{len(graph['symbols'])} symbols, {len(graph['edges'])} edges"
            index = stages.run(f"GraphIndex {tier}", lambda: vornik.GraphIndex(graph))
            del graph, index
        del facts

    base = road.parse_seconds
    print(f"{args.folder}: {len(files)} files, {size / 2**20:.1f} MB; bare parse {base:.2f}s "
          f"(CPU, best of {args.rounds}, file by file before each extraction, {road.parse_failed} failed)")
    print(f"{'stage':<20} {'CPU s':>8} {'x parse':>8} {'peak MB':>8}  note")
    for name, seconds in stages.best.items():
        print(f"{name:<20} {seconds:8.2f} {seconds / base:8.2f} {stages.peak[name]:8.0f}  {notes.get(name, '')}")
    total = sum(list(stages.best.values())[:3])
    print(f"road (extract + build_graph scope + GraphIndex scope): {total:.2f}s = {total / base:.2f}x the parse "
          f"(target 3x)")


if __name__ == "__main__":
    main()
