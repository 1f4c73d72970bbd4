"""What a call that runs out of memory leaves behind: nothing. Each case runs in a child
interpreter under an address-space limit (or a memory cgroup) set just above what it maps, where
a call may give facts, the parse error or MemoryError, never a signal or facts with parts missing,
and the calls after it, with the limit lifted, give their facts."""
import json
import os
import subprocess
import sys
import uuid

import pytest

from conftest import child_env

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the address space from /proc")

# A file a language's front end reads whole: a definition and a call in each.
SAMPLES = {
    "a.rs": "fn main() { helper(1); }\nfn helper(x: i32) {}\n",
    "a.ts": "function main() { helper(1); }\nfunction helper(x: number) {}\n",
    "a.js": "function main() { helper(1); }\nfunction helper(x) {}\n",
    "a.py": "def main():\n    helper(1)\n\ndef helper(x):\n    pass\n",
    "a.go": "package a\n\nfunc main() { helper(1) }\n\nfunc helper(x int) {}\n",
    "a.sh": "main() { helper 1; }\nhelper() { echo \"$1\"; }\n",
    "a.c": "void helper(int x) {}\nint main(void) { helper(1); return 0; }\n",
    "a.cpp": "void helper(int x) {}\nint main() { helper(1); return 0; }\n",
    "a.java": "class A { void main() { helper(1); } void helper(int x) {} }\n",
    "a.rb": "def main\n  helper(1)\nend\n\ndef helper(x)\nend\n",
    "a.php": "<?php\nfunction main() { helper(1); }\nfunction helper($x) {}\n",
    "a.swift": "func main() { helper(1) }\nfunc helper(_ x: Int) {}\n",
    "a.kt": "fun main() { helper(1) }\nfun helper(x: Int) {}\n",
    "a.sol": "contract A { function main() public { helper(1); } function helper(uint x) public {} }\n",
    "a.sql": "CREATE TABLE users (id INT);\nSELECT id FROM users;\n",
    "a.tf": "resource \"aws_instance\" \"web\" {\n  ami = var.ami\n}\n",
    "a.cs": "class A { void Main() { Helper(1); } void Helper(int x) {} }\n",
    "a.scala": "object A { def main(): Unit = helper(1)\n  def helper(x: Int): Unit = () }\n",
    "a.dart": "void main() { helper(1); }\nvoid helper(int x) {}\n",
    "a.lua": "local function helper(x) end\nfunction main() helper(1) end\n",
    "a.luau": "local function helper(x: number) end\nfunction main() helper(1) end\n",
    "a.pas": "program A;\nprocedure Helper(x: Integer); begin end;\nbegin Helper(1); end.\n",
    "a.svelte": "<script>\nfunction main() { helper(1); }\nfunction helper(x) {}\n</script>\n<p>{main()}</p>\n",
}

# Child code: `room` and `mapped()`, the limit set to what the process maps plus a room, and
# `outcome(call)`: "facts", "parse error", "MemoryError" or another error's text.
PRELUDE = """
import json, os, resource, sys, threading
import vornik

def mapped():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")

def limit(room):  # the soft limit only, so that it can be lifted again
    soft = resource.RLIM_INFINITY if room is None else mapped() + room
    resource.setrlimit(resource.RLIMIT_AS, (soft, resource.RLIM_INFINITY))

def outcome(call):
    try:
        return call()
    except MemoryError:
        return "MemoryError"
    except ValueError as error:
        return "parse error" if str(error).startswith("parse error in") else f"ValueError: {error}"
"""


def run_child(code, *args, cgroup=None):
    """The JSON the child printed; it must exit cleanly."""
    preexec = None
    if cgroup is not None:
        def preexec():
            with open(os.path.join(cgroup, "cgroup.procs"), "w") as procs:
                procs.write(str(os.getpid()))
    child = subprocess.run([sys.executable, "-c", PRELUDE + code, *map(str, args)], capture_output=True,
                           text=True, env=child_env(os.path.dirname(__file__)), preexec_fn=preexec, timeout=600)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    return json.loads(child.stdout)


# Each language's first extraction in the process compiles its queries: with a few MiB of room
# that fails, and the failure was kept for the process ("invalid tree-sitter query for `ruby`:
# out of memory" for every later file of the language, whatever the room).
FIRST_CALL_THEN_ROOM = """
samples = json.loads(sys.argv[2])
answers = {}
for name, text in samples.items():
    call = lambda: "facts" if vornik.extract(name, text)["symbols"] else "no symbols"
    limit(int(sys.argv[1]) << 20)
    first = outcome(call)
    limit(None)
    answers[name] = [first, outcome(call), outcome(call)]
print(json.dumps(answers))
"""


@pytest.mark.parametrize("room_mib", [1, 2, 3, 4, 6, 8, 12])
def test_a_call_out_of_memory_leaves_the_next_call_its_facts(room_mib):
    answers = run_child(FIRST_CALL_THEN_ROOM, room_mib, json.dumps(SAMPLES))
    for name, (first, second, third) in answers.items():
        assert first in {"facts", "parse error", "MemoryError"}, (name, first)
        assert (second, third) == ("facts", "facts"), (name, first, second, third)


# Threads: the first Scala file fails for want of room on one thread; the others, with room, give
# facts (a failure kept for the process reached every thread).
THREADS_AFTER_A_FAILURE = """
text = sys.argv[1]
call = lambda: "facts" if vornik.extract("a.scala", text)["symbols"] else "no symbols"
first = []
go = threading.Event()
worker = threading.Thread(target=lambda: go.wait() and first.append(outcome(call)))
worker.start()  # its stack mapped before the limit
limit(3 << 20)
go.set(); worker.join()
limit(None)
later = []
workers = [threading.Thread(target=lambda: later.append(outcome(call))) for _ in range(8)]
for worker in workers: worker.start()
for worker in workers: worker.join()
print(json.dumps([first, later]))
"""


def test_threads_after_a_failed_first_call_give_facts():
    (first,), later = run_child(THREADS_AFTER_A_FAILURE, SAMPLES["a.scala"])
    assert first in {"parse error", "MemoryError"}
    assert later == ["facts"] * 8


# SQL in a string that the process has no memory to parse: the file's facts came back without its
# references (from 4.5 to 5.5 MiB of room in Python, 5.5 in Rust). 3,000 table names in one text
# handed to execute, knex.raw or sqlx::query, each room in a fresh process.
SQL_TEXT = " UNION ".join(f"SELECT a FROM t{i}" for i in range(3_000))
SQL_HOSTS = {
    "a.py": f'def f(cur):\n    cur.execute("{SQL_TEXT}")\n',
    "a.ts": f'function f() {{ knex.raw("{SQL_TEXT}"); }}\n',
    "a.rs": f'fn f() {{ sqlx::query("{SQL_TEXT}"); }}\n',
}

EMBEDDED_SQL_WITH_ROOM = """
name, text = sys.argv[1], sys.argv[2]
def call():
    facts = vornik.extract_with_bindings(name, text)
    return sum(ref["role"] == "TypeRef" and ref["cross_artifact"] for ref in facts["references"])
limit(int(sys.argv[3]) << 18)
print(json.dumps(outcome(call)))
"""


@pytest.mark.parametrize("name", sorted(SQL_HOSTS))
def test_sql_in_a_string_gives_every_reference_or_the_error(name):
    answers = {quarter_mib / 4: run_child(EMBEDDED_SQL_WITH_ROOM, name, SQL_HOSTS[name], quarter_mib)
               for quarter_mib in range(12, 33)}
    wrong = {room: answer for room, answer in answers.items() if answer not in {3_000, "parse error", "MemoryError"}}
    assert not wrong
    assert run_child(EMBEDDED_SQL_WITH_ROOM, name, SQL_HOSTS[name], 256 << 2) == 3_000


# --- a memory cgroup: the kernel ends a process that passes its limit, with no failed allocation to
# see. The module's parse looks at the room the cgroup leaves; memory a failed parse freed stayed in
# the thread's malloc arena, charged, where the next thread's parse could not use it.

def new_memory_cgroup(limit_bytes):
    """A new memory cgroup (v1, or v2 with the memory controller) with this limit, or None where the
    machine does not allow one."""
    name = f"vornik-test-{uuid.uuid4().hex[:8]}"
    for parent, limit_file in (("/sys/fs/cgroup/memory", "memory.limit_in_bytes"), ("/sys/fs/cgroup", "memory.max"),
                               ("/sys/fs/cgroup/unified", "memory.max")):
        if not os.path.exists(os.path.join(parent, limit_file)) and not os.path.exists(
                os.path.join(parent, "cgroup.subtree_control")):
            continue
        path = os.path.join(parent, name)
        try:
            os.mkdir(path)
        except OSError:
            continue
        try:
            with open(os.path.join(path, limit_file), "w") as limit:
                limit.write(str(limit_bytes))
            swap = os.path.join(path, "memory.memsw.limit_in_bytes" if limit_file.endswith("_bytes") else "memory.swap.max")
            if os.path.exists(swap):
                with open(swap, "w") as limit:
                    limit.write(str(limit_bytes) if limit_file.endswith("_bytes") else "0")
            return path
        except OSError:
            os.rmdir(path)
    return None


THREADS_IN_A_CGROUP = """
text = "a\\n" * 100_000  # 200 KB of Ruby whose parse peaks near 90 MiB
call = lambda: "facts" if vornik.extract("a.rb", text)["symbols"] else "no symbols"
answers = []
workers = [threading.Thread(target=lambda: answers.append(outcome(call))) for _ in range(4)]
for worker in workers: worker.start()
for worker in workers: worker.join()
print(json.dumps(answers))
"""


@pytest.mark.parametrize("limit_mib", [40, 50, 60, 80])
def test_threads_in_a_memory_cgroup_get_errors_not_the_kernels_kill(limit_mib):
    for run in range(3):
        cgroup = new_memory_cgroup(limit_mib << 20)
        if cgroup is None:
            pytest.skip("this machine lets no memory cgroup be made")
        try:
            answers = run_child(THREADS_IN_A_CGROUP, cgroup=cgroup)
        finally:
            os.rmdir(cgroup)
        assert len(answers) == 4 and set(answers) <= {"facts", "parse error", "MemoryError"}, (run, answers)
