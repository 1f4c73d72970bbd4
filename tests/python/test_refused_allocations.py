"""Every allocation the module makes refused in turn, as SQLite's tests do: a shim loaded with
LD_PRELOAD (tests/support/fail_alloc.c) refuses the Nth allocation of the module's code (its own
calls, and the runtime, the scanners and the C++ library compiled into it), alone or with every one
after it, for every N over one extraction of a small real file, after a first call and in a fresh
process. Each call must give the parse error or MemoryError (or, when no refusal reached it, the
same facts as without the shim), never a signal or other facts; the call after it must give the
same facts as a clean one; and the sweep must leave the module holding no more blocks than before
it."""
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest
import vornik

from conftest import child_env

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "memory"
SHIM_SOURCE = pathlib.Path(__file__).resolve().parent.parent / "support" / "fail_alloc.c"

FILES = sorted(path.name for path in DATA.iterdir())

# What both children start with: the shim's functions, aimed at the module's text, and the call:
# the facts of the file argv[1], or the error's text.
CHILD = r"""
import ctypes, hashlib, json, sys
import vornik

libc = ctypes.CDLL(None)
libc.vornik_fail_aim.argtypes = [ctypes.c_size_t, ctypes.c_size_t, ctypes.c_int]
libc.vornik_fail_from.argtypes = [ctypes.c_long, ctypes.c_long]
libc.vornik_fail_refused.restype = ctypes.c_long
libc.vornik_fail_held.restype = ctypes.c_long

def aim(mappings_only):
    for line in open("/proc/self/maps"):
        fields = line.split()
        if len(fields) >= 6 and fields[5] == vornik.__file__ and "x" in fields[1]:
            return libc.vornik_fail_aim(*[int(bound, 16) for bound in fields[0].split("-")], mappings_only)
    raise SystemExit("the module's text is not mapped")

path = sys.argv[1]
name = path.rsplit("/", 1)[-1]
text = open(path, encoding="utf-8").read()

def call():
    try:
        return vornik.extract_with_bindings(name, text)
    except MemoryError:
        return "MemoryError"
    except ValueError as error:
        return "parse error" if str(error).startswith("parse error in") else f"ValueError: {error}"
"""

# argv = file, refusals per point (-1: every allocation from the Nth on), 1 to refuse mappings only.
SWEEP = CHILD + r"""
refusals, mappings_only = int(sys.argv[2]), int(sys.argv[3])
aim(mappings_only)
clean = call()

def sweep(check):  # refuses from every point in turn: the points, and what the calls gave
    outcomes, wrong = {}, []
    point = 0
    while len(wrong) < 5:
        libc.vornik_fail_from(point, refusals)
        got = call()
        libc.vornik_fail_off()
        if libc.vornik_fail_refused() == 0:  # past the call's last allocation
            if got != clean:
                wrong.append([point, "without a refusal", "other facts" if isinstance(got, dict) else got])
            break
        outcome = got if isinstance(got, str) else "facts" if got == clean else "other facts"
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        # Facts only when the module got the memory another way (a block moved instead of grown).
        if outcome not in {"parse error", "MemoryError", "facts"}:
            wrong.append([point, "refused", outcome])
        after = call()
        if check and after != clean:
            wrong.append([point, "the call after", "other facts" if isinstance(after, dict) else after])
        point += 1
    return point, outcomes, wrong

points, outcomes, wrong = sweep(check=True)
# The first sweep also fills what the module makes once; a second one shows what each refused call
# leaves behind, in blocks of the C library and mappings of the module's own.
held = libc.vornik_fail_held()
sweep(check=False)
print(json.dumps({"points": points, "outcomes": outcomes, "wrong": wrong, "grown": libc.vornik_fail_held() - held}))
"""


@pytest.fixture(scope="session")
def shim(tmp_path_factory):
    """The shim, compiled for this machine."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None or not os.path.exists("/proc/self/maps"):
        pytest.skip("needs a C compiler and /proc to build and aim the allocation shim")
    library = tmp_path_factory.mktemp("shim") / "libfail_alloc.so"
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", str(library), str(SHIM_SOURCE)], check=True)
    return library


def sweep(shim, path, refusals, mappings_only=False):
    env = dict(child_env(), LD_PRELOAD=str(shim))
    child = subprocess.run([sys.executable, "-c", SWEEP, str(path), str(refusals), str(int(mappings_only))],
                           capture_output=True, text=True, env=env, timeout=900)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    result = json.loads(child.stdout)
    assert result["wrong"] == [], result
    # What the refused calls of a whole sweep left behind: nothing, but for the few lists the module
    # keeps for the next call (more or fewer as the calls end at other points).
    assert result["grown"] < 16, result
    return result


@pytest.mark.parametrize("refusals", [-1, 1], ids=["every-one-after", "one"])
@pytest.mark.parametrize("name", FILES)
def test_every_allocation_refused_in_turn(shim, name, refusals):
    result = sweep(shim, DATA / name, refusals)
    assert result["points"] > 20, result  # the shim saw the module's allocations


# The same from a fresh process: what the module makes once (its pools, its lists, a language's
# queries) is made in the first call, so a refusal there must end in an error too. Each point in a
# process forked from one that has made no call: N = 0 is the first allocation of the first call.
FRESH = CHILD + r"""
import os
refusals, mappings_only, clean = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
aim(mappings_only)

def digest(got):
    return got if isinstance(got, str) else hashlib.sha256(json.dumps(got, sort_keys=True).encode()).hexdigest()

# The child's exit status: what the call gave (0 its facts, 1 the parse error, 2 MemoryError, 3
# anything else), 4 more when the call after it gave other facts, 8 more when nothing was refused.
outcomes, wrong, point = {}, [], 0
while len(wrong) < 5:
    pid = os.fork()
    if pid == 0:
        status = 3
        try:
            libc.vornik_fail_from(point, refusals)
            got = digest(call())
            libc.vornik_fail_off()
            status = {clean: 0, "parse error": 1, "MemoryError": 2}.get(got, 3)
            status += 4 * (digest(call()) != clean) + 8 * (libc.vornik_fail_refused() == 0)
        finally:
            os._exit(status)
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status):
        wrong.append([point, f"signal {os.WTERMSIG(status)}"])
    else:
        code = os.WEXITSTATUS(status)
        if code & 8:
            if code != 8:
                wrong.append([point, "without a refusal", code])
            break
        outcomes[code & 3] = outcomes.get(code & 3, 0) + 1
        if code & 3 == 3 or code & 4:
            wrong.append([point, "refused" if code & 3 == 3 else "the call after", code])
    point += 1
print(json.dumps({"points": point, "outcomes": outcomes, "wrong": wrong}))
"""


# Mappings alone for two files: the parser's chunks and the reserve are mapped alike for all.
FIRST_CALL_SWEEPS = [(name, refusals, 0) for name in FILES for refusals in (-1, 1)] + \
                    [(name, -1, 1) for name in ("cache.cpp", "report.rb")]


@pytest.mark.parametrize("name,refusals,mappings_only", FIRST_CALL_SWEEPS)
def test_every_allocation_of_a_first_call_refused_in_turn(shim, name, refusals, mappings_only):
    clean = hashlib.sha256(json.dumps(vornik.extract_with_bindings(name, (DATA / name).read_text(encoding="utf-8")),
                                      sort_keys=True).encode()).hexdigest()
    env = dict(child_env(), LD_PRELOAD=str(shim))
    child = subprocess.run([sys.executable, "-c", FRESH, str(DATA / name), str(refusals), str(mappings_only), clean],
                           capture_output=True, text=True, env=env, timeout=900)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    result = json.loads(child.stdout)
    assert result["wrong"] == [] and result["points"] > (2 if mappings_only else 20), result


# The parser's blocks come from chunks the module maps, and chunks a call freed serve the next
# calls: a process that has run a call maps few. In a fresh process a file maps chunks all through
# its parse, and each mapping refused (with those after it) ends the parse at another point: in a
# scan, a reduction, error recovery, a nested parse of SQL. One process a point.
LARGE = {
    "a.py": "".join(f"def load{i}(cur, key):\n    cur.execute(\"SELECT a.id, b.total FROM accounts{i} a "
                    f"JOIN orders b ON b.account = a.id WHERE a.key = %s\", (key,))\n"
                    f"    return [row[0] + {i} for row in cur.fetchall()]\n\n" for i in range(600)),
    "a.rb": "".join(f"class Report{i} < Base\n  def body(rows)\n    <<~TEXT\n      #{{rows.size}} rows for {i}\n"
                    f"      #{{rows.map {{ |r| r[:name] }}.join(\", \")}}\n    TEXT\n  end\nend\n" for i in range(600)),
}

ONE_POINT = CHILD + r"""
point = int(sys.argv[2])
aim(1)

def digest(got):
    return got if isinstance(got, str) else hashlib.sha256(json.dumps(got, sort_keys=True).encode()).hexdigest()

libc.vornik_fail_from(point, -1)
got = digest(call())
libc.vornik_fail_off()
print(json.dumps({"refused": libc.vornik_fail_refused(), "got": got, "after": digest(call())}))
"""


@pytest.mark.parametrize("name", sorted(LARGE))
def test_every_mapping_refused_in_turn_in_a_fresh_process(shim, tmp_path, name):
    path = tmp_path / name
    path.write_text(LARGE[name], encoding="utf-8")
    clean = hashlib.sha256(json.dumps(vornik.extract_with_bindings(name, LARGE[name]), sort_keys=True).encode()).hexdigest()
    env = dict(child_env(), LD_PRELOAD=str(shim))
    wrong = []
    for point in range(1_000):
        child = subprocess.run([sys.executable, "-c", ONE_POINT, str(path), str(point)], capture_output=True, text=True,
                               env=env, timeout=300)
        assert child.returncode == 0, f"point {point}: exit {child.returncode}: {child.stderr[-2000:]}"
        result = json.loads(child.stdout)
        if result["refused"] == 0:
            break
        if result["got"] not in {"parse error", "MemoryError", clean} or result["after"] != clean:
            wrong.append([point, result])
    assert point > 10 and not wrong, (point, wrong)


# Every block of the C library the module asks for refused, from the import on or from after it,
# its mappings given (the import's, or none). The C++ library's fallback for the memory of a thrown exception was a pool it
# allocated with malloc as the module loaded: with that malloc refused the import went on, and the
# first exception thrown ended the process. Each call, made more times than the module has slots of
# its own for exceptions, gives its result (the one a clean call gives) or MemoryError.
BLOCKS_REFUSED = r"""
import ctypes, json, sys
when, facts, graph = sys.argv[1], *json.load(open(sys.argv[2]))
libc = ctypes.CDLL(None)
libc.vornik_fail_aim.argtypes = [ctypes.c_size_t, ctypes.c_size_t, ctypes.c_int]
libc.vornik_fail_aim_library.argtypes = [ctypes.c_char_p, ctypes.c_int]
libc.vornik_fail_from.argtypes = [ctypes.c_long, ctypes.c_long]
libc.vornik_fail_refused.restype = ctypes.c_long
BLOCKS_ONLY = 2
if when == "import":
    libc.vornik_fail_aim_library(b"/vornik.abi3.so", BLOCKS_ONLY)
    libc.vornik_fail_from(0, -1)
try:
    import vornik
except (ImportError, MemoryError) as error:
    print(json.dumps({"import": type(error).__name__, "refused": libc.vornik_fail_refused()}))
    raise SystemExit(0)
# The index a query asks is made with nothing refused; the refusals go on after it.
libc.vornik_fail_off()
some_id = graph["symbols"][0]["id"]
index = vornik.GraphIndex(graph)
for line in open("/proc/self/maps"):
    fields = line.split()
    if len(fields) >= 6 and fields[5] == vornik.__file__ and "x" in fields[1]:
        libc.vornik_fail_aim(*[int(bound, 16) for bound in fields[0].split("-")], BLOCKS_ONLY)
libc.vornik_fail_from(0, -1)
calls = {
    "extract": lambda: vornik.extract("a.py", "def f():\n    g()\n"),
    "extract_with_bindings": lambda: vornik.extract_with_bindings("a.rb", "class A\n  def f; g; end\nend\n"),
    "build_graph": lambda: vornik.build_graph(facts, tier="scope"),
    "GraphIndex": lambda: vornik.GraphIndex(graph) is not None,
    "query": lambda: index.incoming(some_id, limit=5),
    "symbols_named": lambda: index.symbols_named("main"),
}
outcomes = {}
for name, call in calls.items():
    for _ in range(100):
        try:
            got = call()
        except MemoryError:
            got = "MemoryError"
        except Exception as error:
            got = f"{type(error).__name__}: {error}"
        outcomes.setdefault(name, []).append(got)
libc.vornik_fail_off()
refused = libc.vornik_fail_refused()
wrong = {name: sorted({str(got) for got in seen if got != "MemoryError" and got != call()})
         for name, call in calls.items() for seen in [outcomes[name]]}
print(json.dumps({"import": "imported", "refused": refused,
                  "MemoryError": sum(seen.count("MemoryError") for seen in outcomes.values()),
                  "wrong": {name: got for name, got in wrong.items() if got}}))
"""


@pytest.mark.parametrize("when", ["import", "after"], ids=["from-the-import", "after-the-import"])
def test_every_block_refused_with_mappings_given(shim, tmp_path, when):
    facts = [vornik.extract(name, (DATA / name).read_text(encoding="utf-8")) for name in ("cache.cpp", "orders.py")]
    inputs = tmp_path / "inputs.json"
    inputs.write_text(json.dumps([facts, vornik.build_graph(facts, tier="scope")]), encoding="utf-8")
    env = dict(child_env(), LD_PRELOAD=str(shim))
    child = subprocess.run([sys.executable, "-c", BLOCKS_REFUSED, when, str(inputs)], capture_output=True, text=True,
                           env=env, timeout=300)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    result = json.loads(child.stdout)
    assert result["refused"] > 0, result
    if result["import"] == "imported":
        assert result["wrong"] == {} and result["MemoryError"] > 0, result
