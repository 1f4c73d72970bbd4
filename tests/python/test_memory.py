"""What a call that runs out of memory leaves behind: nothing. Each case runs in a child
interpreter under an address-space limit (or a memory cgroup) set just above what it maps, where
a call may give facts, the parse error or MemoryError, never a signal or facts with parts missing,
and the calls after it, with the limit lifted, give their facts."""
import concurrent.futures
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
import gc, json, os, resource, sys, threading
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


# A language's first call compiles its queries, which cannot be stopped part-way: whatever the room,
# under an address-space limit, it gives facts or an error, never an abort ("the reserve is spent"
# was one, where the compile churned through the memory held back for it). Each room in a process
# forked afresh from one that has made no call; rooms rise in steps of 64 KiB until four in a row
# give facts.
FIRST_CALLS_UNDER_ROOMS = """
import resource
name, text = sys.argv[1], sys.argv[2]
seen, facts_in_a_row, room = {}, 0, 1 << 20
while facts_in_a_row < 4 and room < 64 << 20:
    pid = os.fork()
    if pid == 0:
        code = 3
        try:
            limit(room)
            got = outcome(lambda: "facts" if vornik.extract(name, text)["symbols"] else "no symbols")
            code = {"facts": 0, "parse error": 1, "MemoryError": 2}.get(got, 3)
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    got = f"exit {os.WEXITSTATUS(status)}" if os.WIFEXITED(status) else f"signal {os.WTERMSIG(status)}"
    seen.setdefault(got, []).append(room >> 10)
    facts_in_a_row = facts_in_a_row + 1 if got == "exit 0" else 0
    room += 64 << 10
print(json.dumps(seen))
"""


def test_the_first_call_of_every_language_gives_facts_or_an_error_at_every_room():
    def sweep(name):
        return name, run_child(FIRST_CALLS_UNDER_ROOMS, name, SAMPLES[name])

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        outcomes = dict(pool.map(sweep, sorted(SAMPLES)))
    wrong = {name: {got: rooms[:5] for got, rooms in seen.items() if got not in {"exit 0", "exit 1", "exit 2"}}
             for name, seen in outcomes.items()}
    assert not any(wrong.values()), wrong
    assert all("exit 0" in seen and ("exit 1" in seen or "exit 2" in seen) for seen in outcomes.values()), outcomes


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


# --- a thread started under an address-space limit: its first allocations make the C library a new
# arena, which the limit refuses, and the runtime's block refused again after the reserve was given
# back aborted the process ("tree-sitter failed to allocate 70 bytes", 11.0-12.0 MiB of room).

UNION_TEXT = "def marker_fn(cur):\n    f(\"" + " UNION ".join(f"SELECT a{i} FROM t{i}" for i in range(1_100)) + "\")\n"

THREAD_STARTED_UNDER_THE_LIMIT = """
name, text = sys.argv[1], sys.argv[2]
limit(int(sys.argv[3]) << 18)
answers = []
worker = threading.Thread(target=lambda: answers.append(outcome(lambda: bool(vornik.extract(name, text)["symbols"]))))
worker.start()
worker.join()
limit(None)
print(json.dumps(answers))
"""


@pytest.mark.parametrize("name,text", [("a.py", UNION_TEXT), ("a.rs", f'fn f() {{ g("{SQL_TEXT}"); }}\n')],
                         ids=["python", "rust"])
def test_a_thread_started_under_an_address_space_limit_gets_an_error(name, text):
    for run in range(2):
        answers = {quarter_mib / 4: run_child(THREAD_STARTED_UNDER_THE_LIMIT, name, text, quarter_mib)
                   for quarter_mib in range(36, 66, 2)}
        wrong = {room: answer for room, answer in answers.items()
                 if answer not in ([True], ["parse error"], ["MemoryError"])}
        assert not wrong, run


# --- a deep parse refused part-way: SQL queries nested in IN lists, whose parse ran out of memory
# among the closing parentheses, with the parser's stack holding the inner queries as one tall
# subtree. Giving that back asked for an array as long as the tree is tall (8 MiB at 150,000 deep),
# where the memory held back for the parser was spent: the process aborted ("tree-sitter failed to
# allocate 8388608 bytes: the reserve is spent"), on the main thread and on a thread, at rooms of
# about 522-540 MiB for 150,000 deep and 664-712 for 200,000 (below, the parse runs out before the
# nest is closed; above, with the tree whole). Each room in a process forked afresh; a small call after
# it, with the limit lifted, gives its facts.
DEEP_NEST_UNDER_ROOMS = """
depth, rooms, on_thread = int(sys.argv[1]), json.loads(sys.argv[2]), sys.argv[3] == "thread"
text = "SELECT * FROM t WHERE a IN " + "(SELECT a FROM t WHERE a IN " * depth + "(1)" + ")" * depth + ";"
deep = lambda: "facts" if vornik.extract("a.sql", text)["references"] else "no references"
small = lambda: "facts" if vornik.extract("a.sql", "SELECT a FROM t;")["references"] else "no references"
small()  # the queries compiled before any limit
seen = {}
for room in rooms:
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            answers = []
            if on_thread:  # its stack, arena and state made before the limit
                ready, go = threading.Event(), threading.Event()
                def work():
                    small(); ready.set(); go.wait()
                    answers.append(outcome(deep))
                worker = threading.Thread(target=work)
                worker.start(); ready.wait()
                limit(room << 20)
                go.set(); worker.join()
            else:
                limit(room << 20)
                answers.append(outcome(deep))
            limit(None)
            answers.append(outcome(small))
            os.write(write_end, json.dumps(answers).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    _, status = os.waitpid(pid, 0)
    with os.fdopen(read_end) as answer:
        got = answer.read()
    seen[room] = json.loads(got) if got else f"signal {os.WTERMSIG(status)}" if os.WIFSIGNALED(status) else "exit"
print(json.dumps(seen))
"""


@pytest.mark.parametrize("depth,rooms_mib", [(150_000, [526, 531, 536]), (200_000, [670, 690, 710])],
                         ids=["150000", "200000"])
@pytest.mark.parametrize("where", ["main", "thread"])
def test_a_deep_parse_refused_part_way_gives_an_error_not_a_signal(depth, rooms_mib, where):
    seen = run_child(DEEP_NEST_UNDER_ROOMS, depth, json.dumps(rooms_mib), where)
    wrong = {room: got for room, got in seen.items()
             if not isinstance(got, list) or got[0] not in {"facts", "parse error", "MemoryError"} or got[1] != "facts"}
    assert not wrong, wrong


# --- a memory cgroup: the kernel ends a process that passes its limit, with no failed allocation to
# see. The module counts what it allocates and reads the room the cgroup leaves as it goes; memory
# a call freed must not stay where the next call, on this thread or another, cannot use it.

def memory_cgroup():
    """A new memory cgroup (v1, or v2 with the memory controller) with no limit yet, and the files
    of its usage and its limits; None where the machine does not allow one."""
    name = f"vornik-test-{uuid.uuid4().hex[:8]}"
    for parent, usage, limit, swap in (
            ("/sys/fs/cgroup/memory", "memory.usage_in_bytes", "memory.limit_in_bytes", "memory.memsw.limit_in_bytes"),
            ("/sys/fs/cgroup", "memory.current", "memory.max", "memory.swap.max"),
            ("/sys/fs/cgroup/unified", "memory.current", "memory.max", "memory.swap.max")):
        if not os.path.exists(os.path.join(parent, limit)) and not os.path.exists(
                os.path.join(parent, "cgroup.subtree_control")):
            continue
        path = os.path.join(parent, name)
        try:
            os.mkdir(path)
        except OSError:
            continue
        if os.path.exists(os.path.join(path, limit)):
            return path, usage, limit, swap
        os.rmdir(path)
    return None


def run_in_cgroup(code, room, *args):
    """What a child that prints "ready" once set up, then waits for a line, printed at the end; run
    in a memory cgroup whose limit is set, when the child is ready, to what it holds then plus
    `room` bytes. None when the kernel ended the child."""
    made = memory_cgroup()
    if made is None:
        pytest.skip("this machine lets no memory cgroup be made")
    path, usage_file, limit_file, swap_file = made

    def join():
        with open(os.path.join(path, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    try:
        child = subprocess.Popen([sys.executable, "-c", PRELUDE + code, *map(str, args)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 env=child_env(os.path.dirname(__file__)), preexec_fn=join)
        try:
            assert child.stdout.readline().strip() == "ready", child.stderr.read()[-2000:]
            with open(os.path.join(path, usage_file)) as usage:
                limit = int(usage.read()) + room
            with open(os.path.join(path, limit_file), "w") as limit_out:
                limit_out.write(str(limit))
            if os.path.exists(os.path.join(path, swap_file)):
                with open(os.path.join(path, swap_file), "w") as swap_out:
                    swap_out.write(str(limit) if swap_file.endswith("_bytes") else "0")
            out, err = child.communicate("\n", timeout=900)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
    finally:
        os.rmdir(path)
    if child.returncode == -9:
        return None
    assert child.returncode == 0, f"exit {child.returncode}: {err[-2000:]}"
    return json.loads(out.splitlines()[-1])


# Code-like texts of 120 to 200 KB, the size of a large real file, in the languages whose scanners
# and front ends hold the most: what a call holds grows with them.
UNITS = {
    "a.cpp": lambda i: (f"namespace n{i} {{\nclass Widget{i} : public Base {{\n public:\n  int compute(int x) const "
                        f"{{ return helper(x) + value_ * {i}; }}\n  void update(const std::vector<int>& xs) {{ for (int x "
                        f": xs) {{ if (x > {i}) value_ += x; else log(x); }} }}\n private:\n  int value_ = 0;\n}};\n}}\n"),
    "a.cs": lambda i: (f"namespace N{i} {{\n  public class Widget{i} : Base {{\n    private int value = 0;\n    public int "
                       f"Compute(int x) {{ return Helper(x) + value * {i}; }}\n    public void Update(List<int> xs) {{ "
                       f"foreach (var x in xs) {{ if (x > {i}) value += x; else Log(x); }} }}\n  }}\n}}\n"),
    "a.svelte": lambda i: (f"<div class=\"row{i}\">\n  <span on:click={{() => handle{i}(item)}}>{{item.name}}</span>\n"
                           f"  {{#if show{i}}}<Widget value={{{i}}} />{{:else}}<p>none</p>{{/if}}\n</div>\n"),
    "a.php": lambda i: (f"class Widget{i} extends Base {{\n    private $value = 0;\n    public function compute($x) {{ return "
                        f"$this->helper($x) + $this->value * {i}; }}\n    public function update(array $xs) {{ foreach ($xs as "
                        f"$x) {{ if ($x > {i}) {{ $this->value += $x; }} else {{ log_it($x); }} }} }}\n}}\n"),
    "a.sql": lambda i: (f"CREATE TABLE t{i} (id INT PRIMARY KEY, name TEXT, owner INT REFERENCES users(id));\nSELECT a.id, "
                        f"b.name FROM t{i} a JOIN users b ON a.owner = b.id WHERE a.id > {i} ORDER BY b.name;\n"),
    "a.sh": lambda i: (f"function task{i}() {{\n  local name=\"$1\"\n  if [ -n \"$name\" ]; then\n    echo \"task {i}: "
                       f"$name\" | grep -v skip >> \"$LOG\"\n  else\n    helper_{i} \"$@\"\n  fi\n}}\n"),
    "a.scala": lambda i: (f"object Widget{i} extends Base {{\n  private var value = 0\n  def compute(x: Int): Int = helper(x) + "
                          f"value * {i}\n  def update(xs: List[Int]): Unit = xs.foreach {{ x => if (x > {i}) value += x else "
                          f"log(x) }}\n}}\n"),
    "a.rb": lambda i: (f"class Widget{i} < Base\n  def compute(x)\n    helper(x) + @value * {i}\n  end\n\n  def update(xs)\n"
                       f"    xs.each {{ |x| x > {i} ? @value += x : log(x) }}\n  end\nend\n"),
    "a.tf": lambda i: (f"resource \"aws_instance\" \"web{i}\" {{\n  ami           = var.ami\n  instance_type = \"t2.micro\"\n"
                       f"  tags = {{\n    Name = \"web-${{var.env}}-{i}\"\n  }}\n  depends_on = [aws_vpc.main]\n}}\n"),
    "a.swift": lambda i: (f"class Widget{i}: Base {{\n    private var value = 0\n    func compute(_ x: Int) -> Int {{ return "
                          f"helper(x) + value * {i} }}\n    func update(_ xs: [Int]) {{ for x in xs {{ if x > {i} {{ value += x "
                          f"}} else {{ log(x) }} }} }}\n}}\n"),
    "a.go": lambda i: (f"func rewrite{i}(v *Value) bool {{\n\tb := v.Block\n\tfor {{\n\t\tx := v.Args[0]\n\t\tif x.Op != Op{i} "
                       f"{{\n\t\t\tbreak\n\t\t}}\n\t\tv.reset(OpCopy{i})\n\t\tv.AddArg(x)\n\t\treturn b.Func.Config.ok({i})\n"
                       f"\t}}\n\treturn false\n}}\n"),
}
HEADS = {"a.php": "<?php\n", "a.go": "package ssa\n\n",
         "a.svelte": "<script>\n  export let items = [];\n  function handle(x) { console.log(x); }\n</script>\n"}


def real_sized(name, size=160_000):
    parts, length, i = [HEADS.get(name, "")], 0, 0
    while length < size:
        parts.append(UNITS[name](i))
        length += len(parts[-1])
        i += 1
    return "".join(parts)


# A call that runs out of memory, then a 200 KB Go file: the Go file gave the parse error after
# the failed call where a clean process under the same room gave its facts (the first reading of
# the room came early after a reading had found little, and took the freed memory for taken).
AFTER_A_FAILED_CALL = """
go = open(sys.argv[1], encoding="utf-8").read()
big = "x = 1\\n" * 3_000_000  # 18 MB of Python, more than the room
call = lambda: len(vornik.extract("a.go", go)["symbols"])
print("ready", flush=True)
sys.stdin.readline()
first = outcome(lambda: vornik.extract("big.py", big)) if sys.argv[2] == "fail first" else "none"
del big
print(json.dumps([first] + [outcome(call) for _ in range(3)]))
"""


def test_a_call_after_one_that_ran_out_in_a_cgroup_fares_as_in_a_clean_process(tmp_path):
    go = tmp_path / "a.go"
    go.write_text(real_sized("a.go", 200_000), encoding="utf-8")
    for room_mib in (12, 16, 24):
        clean = run_in_cgroup(AFTER_A_FAILED_CALL, room_mib << 20, go, "clean")
        after = run_in_cgroup(AFTER_A_FAILED_CALL, room_mib << 20, go, "fail first")
        assert clean is not None and after is not None, room_mib
        assert after[0] in {"parse error", "MemoryError"} and after[1:] == clean[1:], (room_mib, clean, after)
    assert isinstance(clean[1], int), clean  # the largest room holds the Go file


# Threads, each extracting ten large files in turn, in a cgroup that leaves 24 MiB or more beyond
# what the process holds: the kernel ended the process at every thread count, where one thread
# alone lived. Calls hold the interpreter's lock, so they never overlap; what each call left
# behind in its thread's arena did.
THREADS_IN_A_CGROUP = """
texts = json.loads(open(sys.argv[1], encoding="utf-8").read())
threads = int(sys.argv[2])
go = threading.Barrier(threads + 1)
answers = []

def work():
    go.wait()
    for name, text in texts.items():
        answers.append(outcome(lambda: bool(vornik.extract(name, text)["symbols"])))

workers = [threading.Thread(target=work) for _ in range(threads)]
for worker in workers: worker.start()
print("ready", flush=True)
sys.stdin.readline()
go.wait()
for worker in workers: worker.join()
print(json.dumps(answers))
"""


@pytest.mark.parametrize("threads", [1, 4, 16])
def test_threads_in_a_memory_cgroup_get_facts_or_errors_not_the_kernels_kill(tmp_path, threads):
    texts = tmp_path / "texts.json"
    texts.write_text(json.dumps({name: real_sized(name) for name in UNITS if name != "a.go"}), encoding="utf-8")
    for room_mib in (24, 32, 48):
        answers = run_in_cgroup(THREADS_IN_A_CGROUP, room_mib << 20, texts, threads)
        assert answers is not None, f"{threads} threads killed with {room_mib} MiB of room"
        assert len(answers) == 10 * threads and set(answers) <= {True, "parse error", "MemoryError"}, answers
