"""The cost of vornik.extract_with_bindings from Python in instructions (callgrind), against the C++
extraction inside it, per language: wall time on a shared machine is too noisy to see a few percent.

    python3 bench/extract_instructions.py DIR [DIR ...] [--module build/python] [--langs py,go]

For each language under the DIRs, a Python process extracts every file twice under callgrind and a
second one extracts them once; the difference is the second pass's whole cost as the caller sees it
(the call, the C++ extraction, writing the dictionaries, freeing them). The first pass leaves the
one-time work (query compilation, shared objects) out. Printed per language, in millions of
instructions: that cost, the C++ extraction (extract_file_with_bindings, inclusive), the writer
(write_facts, inclusive), and py/c++, writer/c++ and the rest (the call and the freeing) over c++.
Needs valgrind; takes about a minute per language for a few MB.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

DRIVER = r"""
import sys
sys.path.insert(0, sys.argv[1])
import vornik
passes = int(sys.argv[2])
files = []
for path in sys.argv[3:]:
    with open(path, "rb") as handle:
        files.append((path, handle.read().decode("utf-8")))
for _, source in files:
    source.encode("utf-8")  # the same in both runs
for _ in range(passes):
    for path, source in files:
        try:
            vornik.extract_with_bindings(path, source)
        except ValueError:
            pass
"""


def served_files(dirs, langs):
    import vornik
    by_lang = defaultdict(list)
    for root in dirs:
        for dirpath, _, names in os.walk(root):
            for name in sorted(names):
                path = os.path.join(dirpath, name)
                lang = vornik.language_of(path)
                if lang is None or (langs and lang not in langs):
                    continue
                try:
                    with open(path, "rb") as handle:
                        handle.read().decode("utf-8")
                except UnicodeDecodeError:
                    continue
                by_lang[lang].append(path)
    return by_lang


def inclusive(report, pattern):
    for line in report.splitlines():
        if re.search(pattern, line):
            return int(line.split()[0].replace(",", ""))
    return 0


def run(module, files, passes, work):
    out = os.path.join(work, f"callgrind.{passes}")
    script = os.path.join(work, "driver.py")
    with open(script, "w") as handle:
        handle.write(DRIVER)
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, script,
                    module, str(passes), *files],
                   check=True, capture_output=True, env=dict(os.environ, PYTHONHASHSEED="0"))
    report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                            check=True, capture_output=True, text=True).stdout
    return (inclusive(report, r"PROGRAM TOTALS"), inclusive(report, r"extract_file_with_bindings\("),
            inclusive(report, r"write_facts\("))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dirs", nargs="+")
    parser.add_argument("--module", default="build/python")
    parser.add_argument("--langs", default="", help="comma-separated language tags to keep")
    args = parser.parse_args()
    sys.path.insert(0, args.module)
    module = os.path.abspath(args.module)
    langs = {tag for tag in args.langs.split(",") if tag}
    print(f"{'language':12} {'files':>6} {'MB':>6} {'py M':>9} {'c++ M':>9} {'writer M':>9} "
          f"{'py/c++':>7} {'writer':>7} {'rest':>7}")
    for lang, files in sorted(served_files(args.dirs, langs).items()):
        with tempfile.TemporaryDirectory(prefix="vornik-instr-") as work:
            two = run(module, files, 2, work)
            one = run(module, files, 1, work)
        py, cxx, writer = (a - b for a, b in zip(two, one))
        size = sum(os.path.getsize(path) for path in files) / 1e6
        print(f"{lang:12} {len(files):6d} {size:6.2f} {py / 1e6:9.1f} {cxx / 1e6:9.1f} {writer / 1e6:9.1f} "
              f"{py / cxx:7.4f} {writer / cxx:7.4f} {(py - cxx - writer) / cxx:7.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
