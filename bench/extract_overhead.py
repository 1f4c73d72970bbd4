"""Extraction from Python against a bare tree-sitter parse of the same files, per language, in one run:
vornik.extract_with_bindings from Python, and bench_extract's bare parse and C++ extraction of the
same files (its extract_vs_parse_files benchmarks).

    python3 bench/extract_overhead.py [DIR ...] [--bench-bin build/bench/bench_extract] [--rounds 5]

Without DIR the files are bench_extract's generated units (one file per language); with DIRs, every
file under them whose path names a served language and that is UTF-8 (both sides time the same
files; how many were left out is printed). Each side extracts every file on its own with
the built-in query-binding rules and reports its best round, in CPU time of the thread (a shared
machine's waits for a core left out). Printed per language: the bare parse
time, C++ extraction / parse, Python extraction / parse and Python / C++ (the boundary's cost).
Targets: Python within 1.35x of the parse, C++ within 1.25x.
Needs the module on PYTHONPATH (e.g. build/python) and bench_extract built (Google Benchmark).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from collections import defaultdict
from pathlib import Path

import vornik

ROOT = Path(__file__).resolve().parent.parent


def corpus(root):
    """(language, path relative to root, text) of every served file under root that is UTF-8, and
    {language: files skipped for not being UTF-8}. Python needs text, so those are left out; the
    C++ side is given the same files (mirror)."""
    files = []
    skipped = defaultdict(int)
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            lang = vornik.language_of(rel)
            if lang is None:
                continue
            with open(path, "rb") as handle:
                data = handle.read()
            try:
                files.append((lang, rel, data.decode("utf-8")))
            except UnicodeDecodeError:
                skipped[lang] += 1
    return files, skipped


def mirror(root, files, into):
    """A copy of exactly `files` of root under `into`, for bench_extract to read (copies, not links:
    it names a file by its resolved path)."""
    for _, rel, _ in files:
        copy = os.path.join(into, rel)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(os.path.join(root, rel), copy)


def python_round(files):
    start = time.thread_time()
    for path, source in files:
        try:
            vornik.extract_with_bindings(path, source)
        except ValueError:
            pass
    return time.thread_time() - start


def cpp_rounds(bench_bin, root, rounds):
    """{language: (parse_ms, extract_ms)}, each the best of the rounds."""
    env = dict(os.environ, VORNIK_BENCH_FILES=str(root))
    out = subprocess.run(
        [str(bench_bin), "--benchmark_filter=extract_vs_parse_files/", "--benchmark_format=json",
         f"--benchmark_repetitions={rounds}", "--benchmark_report_aggregates_only=false",
         "--benchmark_min_time=0.01"],  # a round each repetition, as on the Python side
        env=env, check=True, capture_output=True, text=True,
    ).stdout
    best = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        lang = run["name"].split("/")[1]
        parse, extract = best.get(lang, (float("inf"), float("inf")))
        best[lang] = (min(parse, run["parse_ms"]), min(extract, run["extract_ms"]))
    return best


def measure(root, bench_bin, rounds):
    files, skipped = corpus(root)
    by_lang = defaultdict(list)
    for lang, path, source in files:
        by_lang[lang].append((path, source))
    python_ms = {}
    for lang, lang_files in sorted(by_lang.items()):
        python_round(lang_files)  # warm caches
        python_ms[lang] = min(python_round(lang_files) for _ in range(rounds)) * 1e3
    sizes = {lang: (len(lang_files), sum(len(s.encode()) for _, s in lang_files))
             for lang, lang_files in by_lang.items()}
    with tempfile.TemporaryDirectory(prefix="vornik-utf8-") as same_files:
        mirror(root, files, same_files)
        cpp = cpp_rounds(bench_bin, same_files, rounds)
    return python_ms, cpp, sizes, skipped


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dirs", nargs="*")
    parser.add_argument("--bench-bin", default=str(ROOT / "build" / "bench" / "bench_extract"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    if not Path(args.bench_bin).exists():
        print(f"{args.bench_bin} not found: build the bench/ programs")
        return 1

    units = None
    dirs = args.dirs
    if not dirs:
        units = tempfile.mkdtemp(prefix="vornik-units-")
        env = dict(os.environ, VORNIK_BENCH_WRITE_UNITS=units)
        subprocess.run([args.bench_bin, "--benchmark_filter=^$"], env=env, check=True, capture_output=True)
        dirs = [units]
    try:
        print(f"{'language':12} {'files':>6} {'MB':>7} {'parse ms':>9} {'c++/parse':>10} {'py/parse':>9} {'py/c++':>7}")
        totals = [0.0, 0.0, 0.0]
        for root in dirs:
            python_ms, cpp, sizes, skipped = measure(root, args.bench_bin, args.rounds)
            print(f"-- {root}")
            if skipped:
                listed = ", ".join(f"{lang} {count}" for lang, count in sorted(skipped.items()))
                print(f"   not UTF-8, left out on both sides: {sum(skipped.values())} files ({listed})")
            for lang in sorted(python_ms):
                if lang not in cpp:
                    continue
                parse, extract = cpp[lang]
                files, size = sizes[lang]
                py = python_ms[lang]
                totals[0] += parse
                totals[1] += extract
                totals[2] += py
                print(f"{lang:12} {files:6d} {size / 1e6:7.2f} {parse:9.1f} {extract / parse:10.3f} "
                      f"{py / parse:9.3f} {py / extract:7.3f}")
        parse, extract, py = totals
        if parse > 0:
            print(f"{'overall':12} {'':6} {'':7} {parse:9.1f} {extract / parse:10.3f} {py / parse:9.3f} "
                  f"{py / extract:7.3f}   (targets: c++/parse <= 1.25, py/parse <= 1.35)")
    finally:
        if units:
            shutil.rmtree(units, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
