"""A call's outcome is a function of the room it is given: more room never turns facts into an
error, and what earlier calls left behind (a large file, a refusal) never makes a call need more.
Every refusal the module meets gives back what it keeps and asks once more before the call ends;
the copy the interpreter makes of a str that is not ASCII, as a call reads it, is counted first.

The sweeps fork children of one interpreter that has imported the module and made no call, each
setting its own limit, so that every room is tried from the same start in a fraction of a second."""
import json
import os

import pytest

from test_memory import SAMPLES, run_child, run_in_cgroup

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="reads the limits from /proc")

MiB = 1 << 20

# Child code: `sweep(cases, rooms, kind)` forks a child of this interpreter for each case and room,
# which sets the limit (RLIMIT_AS or RLIMIT_DATA) to what it is charged with plus the room, runs
# the case and reports its outcome; four at a time. A case is the name of a function of the child's
# code, with its arguments.
SWEEP = """
import select

def charged(kind):
    key = "VmSize:" if kind == "AS" else "VmData:"
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(key))

# The limit of the sweep's kind set to `room` above `base`, or lifted for None.
def set_room(room, base=None):
    resource_id = resource.RLIMIT_AS if KIND == "AS" else resource.RLIMIT_DATA
    # A room below nothing the process holds is a limit of a page.
    soft = resource.RLIM_INFINITY if room is None else max((charged(KIND) if base is None else base) + room, 4096)
    resource.setrlimit(resource_id, (soft, resource.RLIM_INFINITY))

# A case whose name ends in "_at" sets the limit itself, given the room and what the child was
# charged with as it started.
def in_child(kind, room, case):
    global KIND
    KIND = kind
    if case[0].endswith("_at"):
        return globals()[case[0]](room, charged(kind), *case[1:])
    set_room(room)
    return globals()[case[0]](*case[1:])

def sweep(cases, rooms, kind, at_once=4):
    jobs = [(case, room) for case in cases for room in rooms]
    answers, running = {}, {}
    while jobs or running:
        while jobs and len(running) < at_once:
            case, room = jobs.pop(0)
            read_end, write_end = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(read_end)
                try:
                    answer = in_child(kind, room, case)
                except BaseException as error:
                    answer = repr(error)
                os.write(write_end, json.dumps(answer).encode())
                os._exit(0)
            os.close(write_end)
            running[read_end] = (pid, json.dumps(case), room)
        ready, _, _ = select.select(list(running), [], [])
        for fd in ready:
            pid, case, room = running.pop(fd)
            chunks = []
            while chunk := os.read(fd, 65536):
                chunks.append(chunk)
            os.close(fd)
            _, status = os.waitpid(pid, 0)
            answer = json.loads(b"".join(chunks)) if chunks else f"signal {os.waitstatus_to_exitcode(status)}"
            answers.setdefault(case, {})[room] = answer
    return answers

def extract(name, text, times=1):
    return [outcome(lambda: bool(vornik.extract(name, text)["symbols"])) for _ in range(times)]
"""


def assert_monotone(answers, rooms):
    """Each case's outcomes, room by room, are errors up to some room and facts from there on; a
    call made again in the same room fares as the first."""
    for case, by_room in answers.items():
        outcomes = [by_room[str(room)] for room in rooms]
        shown = [(room / MiB, outcome) for room, outcome in zip(rooms, outcomes)]
        assert all(isinstance(outcome, list) and set(outcome) <= {True, "parse error", "MemoryError"}
                   for outcome in outcomes), (case, shown)
        facts = [outcome[0] is True for outcome in outcomes]
        assert all(outcome[1:] == outcome[:-1] or not facts[i] for i, outcome in enumerate(outcomes)), (case, shown)
        first = facts.index(True) if True in facts else len(facts)
        assert all(facts[first:]), (case, shown)


SCALA_LINE = "object A { def f = g(1) }\n"


def scala_file():
    """Scala of about 140 KB, the size of a large real file."""
    unit = ("object Widget{i} extends Base {{\n  private var value = 0\n  def compute(x: Int): Int = helper(x) + "
            "value * {i}\n  def update(xs: List[Int]): Unit = xs.foreach {{ x => if (x > {i}) value += x else "
            "log(x) }}\n  lazy val table: Map[String, Int] = Map(\"a{i}\" -> {i}, \"b{i}\" -> compute({i}))\n}}\n")
    return "".join(unit.format(i=i) for i in range(520))


# argv: a file holding the cases, the rooms and the limit's kind.
RUN_SWEEP = SWEEP + """
with open(sys.argv[1], encoding="utf-8") as plan:
    cases, rooms, kind = json.load(plan)
print(json.dumps(sweep(cases, rooms, kind)))
"""


def run_sweep(tmp_path, cases, rooms, kind):
    plan = tmp_path / f"plan-{kind}.json"
    plan.write_text(json.dumps([cases, rooms, kind]), encoding="utf-8")
    return run_child(RUN_SWEEP, plan)


@pytest.mark.parametrize("kind", ["AS", "DATA"])
def test_more_room_never_turns_a_first_calls_facts_into_an_error(tmp_path, kind):
    """The first call of a process, which also compiles its language's queries: every language's
    sample at 1 MiB steps, a line and a large file of Scala (the largest queries) at 0.5 MiB."""
    rooms = [room * MiB for room in range(2, 41)]
    answers = run_sweep(tmp_path, [["extract", name, text] for name, text in sorted(SAMPLES.items())], rooms, kind)
    assert_monotone(answers, rooms)
    rooms = [room * MiB // 2 for room in range(30, 90)]
    cases = [["extract", "a.scala", SCALA_LINE, 3], ["extract", "b.scala", scala_file(), 3]]
    assert_monotone(run_sweep(tmp_path, cases, rooms, kind), rooms)


# --- a str that is not ASCII: the interpreter's copy of it, made as the call reads its argument (an
# encoder's buffer of 2 to 4 bytes a code point, then the copy it keeps), was not counted: in a
# memory cgroup leaving 2 to 10 MiB, a file of 2 to 4 MB with Latin or CJK comments got the process
# ended by the kernel, where the same file in ASCII gave the parse error.
NON_ASCII_TEXT = """
text = open(sys.argv[1], encoding="utf-8").read()
print("ready", flush=True)
sys.stdin.readline()
print(json.dumps(outcome(lambda: bool(vornik.extract("a.py", text)["symbols"]))))
"""

COMMENTS = {"latin": "# commentaire déjà là, réfléchi à l'été\n", "cjk": "# 这是一个注释，说明下面的函数怎么用\n"}


@pytest.mark.parametrize("language, functions", [("latin", 40_000), ("cjk", 24_000)])
def test_a_text_that_is_not_ascii_is_refused_by_the_module_not_ended_by_the_kernel(tmp_path, language, functions):
    path = tmp_path / "a.py"
    path.write_text("".join(f"{COMMENTS[language]}def f{i}(x):\n    return g{i}(x) + {i}\n\n" for i in range(functions)),
                    encoding="utf-8")
    for room_mib in (1, 2, 4, 6, 8, 10):
        answer = run_in_cgroup(NON_ASCII_TEXT, room_mib * MiB, path)
        assert answer is not None, f"the kernel ended the process with {room_mib} MiB of room"
        assert answer in {True, "parse error", "MemoryError"}, answer


# --- what came before: a large file's call, or a refused build_graph, then the same calls a fresh
# process makes. After a file of 55,670 references, a first call of a 100 KB file was refused where
# the second and third, the module's lists given back by the first's refusal, gave facts; the
# lists that call took from the large one's were its to give back first.
HISTORIES = SWEEP + """
def large_then_at(room, base, big, text):
    vornik.extract("big.py", big)  # its result dropped at once
    gc.collect()
    set_room(room)  # above what the process holds now, as a caller sets a limit after the call
    return extract("a.py", text, 3)

def graph():
    return outcome(lambda: bool(vornik.build_graph(FACTS, "scope")["symbols"]))

def graph_fresh_at(room, base):
    set_room(room, base)
    return [graph()]

def graph_after_a_refusal_at(room, base):
    set_room(9 << 20, base)
    refused = graph()
    set_room(None)
    gc.collect()
    set_room(room, base)  # the same limit as the fresh one's
    return [refused is not True, graph()]

with open(sys.argv[1], encoding="utf-8") as plan:
    cases, rooms, kind, files = json.load(plan)
FACTS = [vornik.extract(name, text) for name, text in (files or {}).items()]
gc.collect()
print(json.dumps(sweep(cases, rooms, kind)))
"""


def run_histories(tmp_path, cases, rooms, kind, files=None):
    plan = tmp_path / f"histories-{kind}.json"
    plan.write_text(json.dumps([cases, rooms, kind, files]), encoding="utf-8")
    return run_child(HISTORIES, plan)


def python_text(functions, start=0):
    return "".join(f"def f{i}(x):\n    return g{i}(x) + h(x, {i}) + k(x)\n\n" for i in range(start, start + functions))


def first_facts(by_room, rooms, at=0):
    """The least room whose outcome's `at`-th call gave facts."""
    return next((room for room in rooms if by_room[str(room)][at] is True), None)


@pytest.mark.parametrize("kind", ["AS", "DATA"])
def test_a_call_after_a_large_one_fares_as_the_calls_after_it(tmp_path, kind):
    # Below what the process holds too: the large call left memory the module gives back.
    rooms = [room * MiB for room in range(-64, 33, 2)]
    big, text = python_text(18_000), python_text(300)
    answers = run_histories(tmp_path, [["large_then_at", big, text], ["extract", "a.py", text, 3]], rooms, kind)
    after, fresh = answers[json.dumps(["large_then_at", big, text])], answers[json.dumps(["extract", "a.py", text, 3])]
    shown = [(room / MiB, after[str(room)]) for room in rooms]
    # Where a later call gives facts, the first does too. (A later call may fare worse: the first
    # left the language's compiled queries, which the process keeps, in the same room.)
    assert all(after[str(room)][0] is True or True not in after[str(room)][1:] for room in rooms), shown
    # The room is counted from what the process holds after the large call: the module's lists and
    # pools given back are room too, so it needs no more than a fresh process.
    assert first_facts(after, rooms) is not None and first_facts(fresh, rooms) is not None, (shown, fresh)
    assert first_facts(after, rooms) <= first_facts(fresh, rooms) + MiB // 2, (shown, fresh)


def test_a_graph_after_a_refused_one_needs_no_more_room_than_in_a_fresh_process(tmp_path):
    from test_memory_entry_points import project_source
    files = {f"m{index}.py": project_source(index, files=60) for index in range(60)}
    rooms = [room * MiB // 2 for room in range(20, 140, 2)]
    answers = run_histories(tmp_path, [["graph_fresh_at"], ["graph_after_a_refusal_at"]], rooms, "AS", files)
    fresh, after = answers[json.dumps(["graph_fresh_at"])], answers[json.dumps(["graph_after_a_refusal_at"])]
    assert all(after[str(room)][0] is True for room in rooms), after  # refused at 9 MiB
    assert first_facts(fresh, rooms) is not None, fresh
    assert first_facts(after, rooms, 1) is not None, after
    assert first_facts(after, rooms, 1) <= first_facts(fresh, rooms) + MiB // 2, (fresh, after)
