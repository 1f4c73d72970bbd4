"""Threads under an address-space limit: a thread's first call of the module, made when the caller
has filled the address space, and a pool started after the limit that keeps its results, give
results or MemoryError and never end the process. The C library allocates a loaded module's
dynamic thread-local storage, and registers a thread-local's destructor, with malloc, and a
refusal there aborts: the module keeps its thread state out of both."""
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest
import vornik

from conftest import child_env

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the address space from /proc")

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"

PRELUDE = r"""
import concurrent.futures, json, os, pathlib, resource, sys, threading
threading.stack_size(1 << 20)  # eight threads must start in a small room
import vornik

def mapped():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")

def limit(room):
    resource.setrlimit(resource.RLIMIT_AS, (mapped() + room, resource.RLIM_INFINITY))

data = pathlib.Path(sys.argv[1])
files = sorted(p for p in (data / "dart").rglob("*.dart"))[:16] + sorted((data / "memory").iterdir())
texts = [(p.name, p.read_text(encoding="utf-8")) for p in files]
"""


def run(code, *args):
    child = subprocess.run([sys.executable, "-c", PRELUDE + code, str(DATA), *map(str, args)], capture_output=True,
                           text=True, env=child_env(os.path.dirname(__file__)), timeout=600)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-3000:]}"
    return json.loads(child.stdout.splitlines()[-1])


def test_the_modules_thread_state_needs_no_dynamic_tls():
    """What a thread reaches of the module is in static TLS (set up with the thread's stack) or in
    memory the module maps: a dynamic TLS block, or a thread_local with a destructor, would be the
    C library's malloc at a thread's first use, where a refusal aborts."""
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("needs readelf (binutils)")
    headers = subprocess.run([readelf, "-lW", vornik.__file__], capture_output=True, text=True, check=True).stdout
    tls = [line.split() for line in headers.splitlines() if line.split()[:1] == ["TLS"]]
    assert len(tls) <= 1
    if tls:
        assert int(tls[0][5], 16) <= 64, f"the module's TLS segment holds {int(tls[0][5], 16)} bytes"
    relocations = subprocess.run([readelf, "-rW", vornik.__file__], capture_output=True, text=True, check=True).stdout
    dynamic = [line for line in relocations.splitlines() if "DTPMOD" in line or "DTPOFF" in line or "TLSDESC" in line]
    assert dynamic == []
    symbols = subprocess.run([readelf, "-sW", "--dyn-syms", vornik.__file__], capture_output=True, text=True).stdout
    assert "__cxa_thread_atexit" not in symbols
    assert "__tls_get_addr" not in symbols


# Threads started under the limit wait while the caller fills the address space and frees a little;
# then each makes its first call of the module, of one kind.
FIRST_CALLS = r"""
facts = [vornik.extract(name, text) for name, text in texts]
graph = vornik.build_graph(facts, tier="scope")
index = vornik.GraphIndex(graph)
some_id = graph["symbols"][0]["id"]
kinds = {
    "extract": lambda: len(vornik.extract(*texts[0])["symbols"]),
    "extract_with_bindings": lambda: len(vornik.extract_with_bindings(*texts[-1])["symbols"]),
    "build_graph": lambda: len(vornik.build_graph(facts[:4], tier="scope")["symbols"]),
    "GraphIndex": lambda: vornik.GraphIndex(graph) is not None,
    "query": lambda: len(index.incoming(some_id, limit=5)),
    "symbols_named": lambda: len(index.symbols_named("main")),
}
freed_steps = [0, 4 << 10, 64 << 10, 1 << 20]
outcomes, go, threads = {}, {}, []

def first_call(key, kind):
    # Each outcome a constant, written over a key made beforehand: with the room spent, a new
    # object of the caller's own could fail to be made here, which is no fault of the module.
    go[key].wait()
    try:
        kinds[kind]()
        outcomes[key] = "result"
    except MemoryError:
        outcomes[key] = "MemoryError"
    except ValueError as error:  # the parser ran out
        outcomes[key] = "parse error" if str(error).startswith("parse error in") else repr(error)

limit(int(sys.argv[2]) << 20)  # before the threads start: they get no arena of the C library's own
for freed in freed_steps:
    for kind in kinds:
        key = f"{kind} {freed}"
        go[key] = threading.Event()
        outcomes[key] = "unset"
        thread = threading.Thread(target=first_call, args=(key, kind))
        thread.start()
        threads.append((key, freed, thread))

hoard, size = [], 64 << 20
while size >= 16:  # down to the interpreter's small blocks: nothing is left

    try:
        hoard.append(bytearray(size))
    except MemoryError:
        size //= 2
hoard.sort(key=len)  # the smallest first, to free a little at a time
for key, freed, thread in threads:
    while freed > 0 and hoard and len(hoard[0]) <= (1 << 20):
        freed -= len(hoard.pop(0))
    go[key].set()
    thread.join()
del hoard
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
after = len(vornik.extract(*texts[0])["symbols"])
print(json.dumps({"outcomes": outcomes, "after": after}))
"""


@pytest.mark.parametrize("room_mib", [48, 96])
def test_a_threads_first_call_after_the_caller_filled_the_address_space(room_mib):
    got = run(FIRST_CALLS, room_mib)
    outcomes = got["outcomes"]
    assert len(outcomes) == 24 and got["after"] > 0, got
    # "unset": the thread's own Python failed before or after the call, for want of memory.
    assert set(outcomes.values()) <= {"result", "MemoryError", "parse error", "unset"}, outcomes
    assert sum(outcome != "unset" for outcome in outcomes.values()) >= 12, outcomes


# A pool of 8 threads started after the limit, making indexes and querying them, keeping every index
# and result and some memory of the caller's own, catching MemoryError, three rounds. The threads
# are started at once, while the room is free: the interpreter's own start of a thread can wait
# for ever when its new thread runs out of memory before it reports itself started
# (ThreadPoolExecutor starts its threads as work comes, when the room may be spent).
POOL = r"""
facts = [vornik.extract(name, text) for name, text in texts]
groups = [facts[i:i + 4] for i in range(0, len(facts), 4)] * 4  # 24 graphs a round: every thread works
limit(int(sys.argv[2]) << 20)
kept, counts = [], {"index": 0, "query": 0, "MemoryError": 0, "RuntimeError": 0}
work, taking = groups * 3, threading.Lock()

def task(group):
    try:
        kept.append(bytearray(2 << 20))  # the caller's own first: a thread's first call finds less
        graph = vornik.build_graph(group, tier="scope")
        index = vornik.GraphIndex(graph)
        kept.append(index)
        counts["index"] += 1
        for symbol in graph["symbols"][:20]:
            kept.append(index.symbols_named(symbol["name"]))
            kept.append(index.incoming(symbol["id"], limit=5))
            kept.append(index.outgoing(symbol["id"], limit=5))
            kept.append(index.impact(symbol["id"], max_depth=2, limit=20))
            counts["query"] += 1
    except MemoryError:
        counts["MemoryError"] += 1

def worker():
    while True:
        with taking:
            if not work:
                return
            group = work.pop()
        task(group)

threads = [threading.Thread(target=worker) for _ in range(8)]
started = []
for thread in threads:
    try:
        thread.start()
        started.append(thread)
    except RuntimeError:  # a thread that could not start
        counts["RuntimeError"] += 1
for thread in started:
    thread.join()
print(json.dumps(counts))
"""


@pytest.mark.parametrize("room_mib", [24, 40, 64, 100, 160])
def test_a_pool_started_under_the_limit_keeping_its_results(room_mib):
    counts = run(POOL, room_mib)
    assert counts["index"] + counts["MemoryError"] + counts["RuntimeError"] > 0, counts


SHIM_SOURCE = pathlib.Path(__file__).resolve().parent.parent / "support" / "fail_alloc.c"

IMPORT_REFUSED = r"""
import ctypes, json, sys
libc = ctypes.CDLL(None)
libc.vornik_fail_aim_library.argtypes = [ctypes.c_char_p, ctypes.c_int]
libc.vornik_fail_from.argtypes = [ctypes.c_long, ctypes.c_long]
libc.vornik_fail_refused.restype = ctypes.c_long
libc.vornik_fail_aim_library(b"/vornik.abi3.so", 0)
libc.vornik_fail_from(int(sys.argv[1]), -1)
try:
    import vornik
    outcome = "imported"
except (ImportError, MemoryError) as error:
    outcome = type(error).__name__
libc.vornik_fail_off()
refused = libc.vornik_fail_refused()
after = None
if outcome == "imported":
    after = len(vornik.extract("a.py", "def f():\n    g()\n")["symbols"])
print(json.dumps([outcome, refused, after]))
"""


def test_import_with_every_allocation_of_the_module_refused_from_the_nth(tmp_path):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("needs a C compiler to build the allocation shim")
    shim = tmp_path / "libfail_alloc.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", str(shim), str(SHIM_SOURCE)], check=True)
    env = child_env(os.path.dirname(__file__))
    env["LD_PRELOAD"] = str(shim)
    seen = {}
    for point in range(0, 64):
        child = subprocess.run([sys.executable, "-c", IMPORT_REFUSED, str(point)], capture_output=True, text=True,
                               env=env, timeout=120)
        assert child.returncode == 0, f"refused from {point}: exit {child.returncode}: {child.stderr[-2000:]}"
        outcome, refused, after = json.loads(child.stdout)
        assert outcome in {"imported", "ImportError", "MemoryError"}, (point, outcome)
        if outcome == "imported":
            assert after and after > 0, (point, after)
        seen[outcome] = seen.get(outcome, 0) + 1
        if refused == 0:  # past the import's last allocation
            break
    assert seen.get("imported", 0) > 0, seen
