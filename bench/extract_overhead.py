"""Extraction from Python and from C++ against a bare tree-sitter parse of the same files, per
language, all three timed in this process, file by file.

    python3 bench/extract_overhead.py [DIR ...] [--lib build/bench/libvornik_bench_in_process.so] [--rounds 5]

Without DIR the files are bench_extract's generated units (one file per language; --bench-bin
writes them); with DIRs, every file under them whose path names a served language and that is
UTF-8. For each file in turn: its bare parse and its C++ extraction with the built-in
query-binding rules (the library, loaded with ctypes), then vornik.extract_with_bindings. Taking
turns file by file, the three see the same load on the machine, and each is timed in CPU time of
the thread (a shared machine's waits for a core left out). Each round extracts every file once;
per language the best round of each side is kept. Printed per language: the bare parse time, C++
extraction / parse, Python extraction / parse and Python / C++ (the boundary's cost).
Targets: Python within 1.35x of the parse, C++ within 1.25x.
Needs the module on PYTHONPATH (e.g. build/python) and the library built (bench/, a target of
every build with VORNIK_BENCH on).
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
from collections import defaultdict
from pathlib import Path

import vornik

import in_process  # beside this script

ROOT = Path(__file__).resolve().parent.parent


def corpus(root):
    """(language, path relative to root, text, bytes) of every served file under root that is
    UTF-8, and {language: files skipped for not being UTF-8}: Python needs text."""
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
                files.append((lang, rel, data.decode("utf-8"), data))
            except UnicodeDecodeError:
                skipped[lang] += 1
    return files, skipped


def one_round(lib, files):
    """Seconds of CPU time (parse, C++ extraction, Python extraction) over `files`, file by file."""
    parsed = ctypes.c_int()
    parse_ns = cpp_ns = 0
    python = 0.0
    for path, source, data in files:
        name = path.encode()
        parse_ns += lib.vornik_bench_parse(name, data, len(data), ctypes.byref(parsed))
        cpp_ns += lib.vornik_bench_extract(name, data, len(data))
        start = time.thread_time()
        try:
            vornik.extract_with_bindings(path, source)
        except ValueError:
            pass
        lib.vornik_bench_settle()  # as the library's calls end
        python += time.thread_time() - start
    return parse_ns / 1e9, cpp_ns / 1e9, python


def measure(lib, root, rounds):
    """{language: (parse_ms, cpp_ms, python_ms)}, each the best of the rounds; sizes; skipped."""
    files, skipped = corpus(root)
    by_lang = defaultdict(list)
    for lang, path, source, data in files:
        by_lang[lang].append((path, source, data))
    best = {}
    for lang, lang_files in sorted(by_lang.items()):
        one_round(lib, lang_files)  # warm caches
        times = [one_round(lib, lang_files) for _ in range(rounds)]
        best[lang] = tuple(min(side) * 1e3 for side in zip(*times))
    sizes = {lang: (len(lang_files), sum(len(data) for _, _, data in lang_files))
             for lang, lang_files in by_lang.items()}
    return best, sizes, skipped


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dirs", nargs="*")
    parser.add_argument("--lib", default=str(ROOT / "build" / "bench" / "libvornik_bench_in_process.so"))
    parser.add_argument("--bench-bin", default=str(ROOT / "build" / "bench" / "bench_extract"),
                        help="writes the generated units used without DIR")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    if not Path(args.lib).exists():
        print(f"{args.lib} not found: build the bench/ targets")
        return 1
    lib = in_process.load(args.lib)

    units = None
    dirs = args.dirs
    if not dirs:
        if not Path(args.bench_bin).exists():
            print(f"{args.bench_bin} not found: build the bench/ programs, or name DIRs")
            return 1
        units = tempfile.mkdtemp(prefix="vornik-units-")
        env = dict(os.environ, VORNIK_BENCH_WRITE_UNITS=units)
        subprocess.run([args.bench_bin, "--benchmark_filter=^$"], env=env, check=True, capture_output=True)
        dirs = [units]
    try:
        print(f"{'language':12} {'files':>6} {'MB':>7} {'parse ms':>9} {'c++/parse':>10} {'py/parse':>9} {'py/c++':>7}")
        totals = [0.0, 0.0, 0.0]
        for root in dirs:
            best, sizes, skipped = measure(lib, root, args.rounds)
            print(f"-- {root}")
            if skipped:
                listed = ", ".join(f"{lang} {count}" for lang, count in sorted(skipped.items()))
                print(f"   not UTF-8, left out: {sum(skipped.values())} files ({listed})")
            for lang, (parse, extract, py) in sorted(best.items()):
                files, size = sizes[lang]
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
