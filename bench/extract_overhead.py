"""Cost of the Python boundary for extraction: vornik.extract_with_bindings from Python against the
same extraction in C++ (bench_extract's corpus benchmark) over the same files.

    python3 bench/extract_overhead.py [CORPUS_DIR] [--bench-bin build/bench/bench_extract] [--rounds 5]

CORPUS_DIR defaults to the standard library's asyncio package. Both sides read every ".py" file
under it (recursively, bytes as they are), extract each file on its own with the built-in
query-binding rules, and report the best round. The target is at most 30% over C++.
Needs the module on PYTHONPATH (e.g. build/python) and bench_extract built (Google Benchmark).
"""
import argparse
import json
import os
import subprocess
import sys
import sysconfig
import time
from pathlib import Path

import vornik

ROOT = Path(__file__).resolve().parent.parent


def corpus(root):
    files = []
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            if name.endswith(".py"):
                path = os.path.join(dirpath, name)
                with open(path, "rb") as handle:
                    data = handle.read()
                try:
                    files.append((os.path.relpath(path, root), data.decode("utf-8")))
                except UnicodeDecodeError:
                    pass  # C++ takes the bytes as they are; Python needs text
    return files


def python_round(files):
    failed = 0
    start = time.perf_counter()
    for path, source in files:
        try:
            vornik.extract_with_bindings(path, source)
        except ValueError:
            failed += 1
    return time.perf_counter() - start, failed


def cpp_extract_ms(bench_bin, root, rounds):
    env = dict(os.environ, VORNIK_BENCH_PYTHON_CORPUS=str(root))
    out = subprocess.run(
        [str(bench_bin), "--benchmark_filter=extract_vs_parse_corpus/python", "--benchmark_format=json",
         f"--benchmark_repetitions={rounds}", "--benchmark_report_aggregates_only=false"],
        env=env, check=True, capture_output=True, text=True,
    ).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(run["extract_ms"] for run in runs), runs[0]["files"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus", nargs="?", default=os.path.join(sysconfig.get_paths()["stdlib"], "asyncio"))
    parser.add_argument("--bench-bin", default=str(ROOT / "build" / "bench" / "bench_extract"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    files = corpus(args.corpus)
    size = sum(len(source.encode()) for _, source in files)
    python_round(files)  # warm caches
    best, failed = min(python_round(files) for _ in range(args.rounds))
    print(f"corpus {args.corpus}: {len(files)} files, {size / 1e6:.2f} MB, {failed} refused")
    print(f"python  extract_with_bindings: {best * 1e3:9.1f} ms  (best of {args.rounds})")
    if not Path(args.bench_bin).exists():
        print(f"{args.bench_bin} not found: build the bench/ programs to compare with C++")
        return 0
    cpp_ms, cpp_files = cpp_extract_ms(args.bench_bin, args.corpus, args.rounds)
    ratio = best * 1e3 / cpp_ms
    print(f"c++     extract_file_with_bindings: {cpp_ms:9.1f} ms  ({int(cpp_files)} files)")
    print(f"ratio python / c++: {ratio:.3f}  (boundary overhead {100 * (ratio - 1):+.1f}%, target <= +30%)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
