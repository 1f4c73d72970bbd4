"""The module under whatever malloc the process runs with: a service may preload jemalloc, tcmalloc
or mimalloc, or a debugging malloc (glibc's, tcmalloc's). The module reads and writes only memory it was given or
mapped, so every run gives the same facts, graphs and answers as one under glibc's own malloc, and
valgrind's memcheck finds no invalid access in it. Each run in a child process."""
import glob
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from conftest import child_env

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent

# Every file of the tests' own that the module serves, extracted once, then both graphs, an index
# of each and a few queries: the digest of all of it.
WALK = r"""
import hashlib, json, os, sys
import vornik

digest = hashlib.sha256()
facts = []
for folder, _, names in sorted(os.walk(sys.argv[1])):
    for name in sorted(names):
        path = os.path.join(folder, name)
        if vornik.language_of(path) is None:
            continue
        try:
            text = open(path, "rb").read().decode("utf-8")
        except UnicodeDecodeError:
            continue
        try:
            got = vornik.extract_with_bindings(path, text)
            facts.append(got)
        except (ValueError, MemoryError) as error:
            got = type(error).__name__
        digest.update(json.dumps(got, sort_keys=True).encode())
for tier in ("name", "scope"):
    graph = vornik.build_graph(facts, tier=tier)
    index = vornik.GraphIndex(graph)
    digest.update(json.dumps(graph, sort_keys=True).encode())
    for symbol in graph["symbols"][:200:7]:
        answers = [index.incoming(symbol["id"], limit=20), index.outgoing(symbol["id"], limit=20),
                   index.impact(symbol["id"], max_depth=3, limit=50)]
        digest.update(json.dumps(answers, sort_keys=True).encode())
print(json.dumps({"files": len(facts), "digest": digest.hexdigest()}))
"""

LIBRARY_DIRS = ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/lib/x86_64-linux-gnu",
                "/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"]


def library(pattern):
    for folder in LIBRARY_DIRS:
        found = sorted(glob.glob(os.path.join(folder, pattern)))
        if found:
            return found[0]
    return None


# Each malloc with the settings that make it show a misuse soonest. What they check are the C
# library's blocks: the module's C++ objects under 64 KiB and the interpreter's; the parser's blocks
# are the module's own, which memcheck (below) and the sanitizer build check.
# - jemalloc fills new blocks with 0xa5 and freed ones with 0x5a: a read of either changes the
#   digest.
# - tcmalloc and mimalloc: other layouts, nothing checked. Debian's mimalloc 2.0.9 is built without
#   its secure mode and its debug checks (MIMALLOC_VERBOSE=1 says "secure level: 0"), and has no
#   setting that turns them on.
# - tcmalloc's debugging library (in the same package as tcmalloc): a guard word on either side of
#   every block, checked as it is freed (a write past it aborts), freed blocks filled with 0xcd and
#   checked as they leave a queue of 10 MB (a write after free aborts), new ones filled with 0xab,
#   and a block freed twice or by the wrong kind of free aborts.
# - glibc's debugging malloc checks the heap's own records as each block is freed, and fills new
#   blocks with 0x5a and freed ones with 0xa5.
MALLOCS = {
    "jemalloc": ("libjemalloc.so.2", {"MALLOC_CONF": "junk:true"}),
    "tcmalloc": ("libtcmalloc_minimal.so.4", {}),
    "tcmalloc-debug": ("libtcmalloc_minimal_debug.so.4", {}),
    "mimalloc": ("libmimalloc.so.2*", {}),
    "glibc-debug": ("libc_malloc_debug.so.0", {"MALLOC_CHECK_": "3", "MALLOC_PERTURB_": "165"}),
}


def walk(env):
    child = subprocess.run([sys.executable, "-c", WALK, "tests"], capture_output=True, text=True, env=env,
                           cwd=ROOT, timeout=600)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    return json.loads(child.stdout)


@pytest.fixture(scope="module")
def plain():
    return walk(child_env())


@pytest.mark.parametrize("name", sorted(MALLOCS))
def test_every_malloc_gives_the_same_facts_graphs_and_answers(plain, name):
    pattern, settings = MALLOCS[name]
    path = library(pattern)
    if path is None:
        pytest.skip(f"{pattern} is not installed (scripts/setup.sh installs it)")
    assert walk(dict(child_env(), LD_PRELOAD=path, **settings)) == plain
    assert plain["files"] > 200


# A few calls of every kind under memcheck, the interpreter on the C library's malloc so that
# valgrind sees its blocks too; the module tells memcheck of its own heaps' blocks (the core's test
# UnderMemcheck shows it sees a misuse of them). Any error whose stack passes through the module
# fails: an invalid read, write or free, or a use of memory never written.
UNDER_VALGRIND = r"""
import vornik
texts = {"a.py": "import os\n\ndef f(x):\n    return g(x) + os.path.join('a', 'b')\n\ndef g(y):\n    return [y]\n",
         "b.go": "package b\n\nfunc F() int { return G(1) }\nfunc G(x int) int { return x }\n",
         "c.rs": "fn main() { let v = vec![1, 2]; helper(&v); }\nfn helper(v: &[i32]) {}\n",
         "d.rb": "class A\n  def f(x) = <<~T\n    #{x}\n  T\nend\n"}
facts = [vornik.extract_with_bindings(name, text) for name, text in texts.items()]
for tier in ("name", "scope"):
    index = vornik.GraphIndex(vornik.build_graph(facts, tier=tier))
    for symbol in index.symbols_named("f"):
        index.incoming(symbol["id"], limit=10), index.outgoing(symbol["id"], limit=10)
        index.impact(symbol["id"], max_depth=3, limit=10)
print("done")
"""


def memcheck(tmp_path, code, *args):
    """The errors valgrind's memcheck reports in the module while the child runs `code`."""
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        pytest.skip("valgrind is not installed (scripts/setup.sh installs it)")
    log = tmp_path / "memcheck.log"
    env = dict(child_env(), PYTHONMALLOC="malloc")
    child = subprocess.run([valgrind, "--tool=memcheck", "--num-callers=40", f"--log-file={log}",
                            sys.executable, "-c", code, *args], capture_output=True, text=True, env=env, cwd=ROOT,
                           timeout=1800)
    assert child.returncode == 0, child.stderr[-2000:]
    # Errors are paragraphs: a heading line, then the stack, then a line with the pid alone.
    paragraphs = re.split(r"^==\d+== *\n", log.read_text(), flags=re.MULTILINE)
    errors = [paragraph for paragraph in paragraphs if "Command:" not in paragraph and
              re.search(r"== (Invalid|Mismatched)|vornik::|vornik\.abi3|: ts_|tree_sitter_", paragraph)]
    return errors


def test_valgrind_finds_no_error_in_the_module(tmp_path):
    errors = memcheck(tmp_path, UNDER_VALGRIND)
    assert not errors, "\n".join(errors[:3])[:4000]


# Every file of the tests' own, once: what a call leaves in the memory the module keeps for the
# next (a mapping that held a list of records, served again as a block that must read as zero)
# is seen only over many calls. Two minutes under memcheck: run once, with the sweep.
@pytest.mark.sweep
def test_valgrind_finds_no_error_in_the_module_over_every_test_file(tmp_path):
    errors = memcheck(tmp_path, WALK, "tests")
    assert not errors, "\n".join(errors[:3])[:4000]
