"""Every entry point in a memory cgroup, where the kernel ends a process that passes the limit
instead of refusing it an allocation: build_graph, GraphIndex and its queries count the Python
objects of their results too, and give the result or MemoryError; and a call that a fresh process
completes under a room completes after earlier calls whose results were dropped. Each case runs
in a child process."""
import json

import pytest

from test_memory import run_in_cgroup


# A project of many small Python modules calling each other, made here: 120 files whose graph holds
# about 30,000 edges (some 25 MiB of Python objects), small enough to extract in a second.
def project_source(index, files=120, functions=25):
    lines = [f"from m{(index + 1) % files} import *", f"import m{(index + 7) % files}", ""]
    for f in range(functions):
        calls = "; ".join([f"g{(f + k) % functions}_{index}()" for k in range(1, 9)] +
                          [f"g{(f + k) % functions}_{(index + 1) % files}()" for k in range(1, 5)])
        lines += [f"def g{f}_{index}(a, b=None):", f"    {calls}", f"    return m{(index + 7) % files}.g{f}_{index}(a)", ""]
    return "\n".join(lines)


# The graph of the project under a room, then its index and the queries on it; the kernel ended
# the process where the graph's Python objects, uncounted, passed the limit (build_graph at 20 to
# 30 MiB of room, in both tiers).
GRAPH_THEN_INDEX = """
files = json.loads(open(sys.argv[1], encoding="utf-8").read())
facts = [vornik.extract(name, text) for name, text in files.items()]
gc.collect()
print("ready", flush=True)
sys.stdin.readline()
graph = outcome(lambda: vornik.build_graph(facts, sys.argv[2]))
answers = [graph if isinstance(graph, str) else len(graph["edges"])]
if not isinstance(graph, str):
    index = outcome(lambda: vornik.GraphIndex(graph))
    answers.append(index if isinstance(index, str) else "index")
    if not isinstance(index, str):
        some = graph["symbols"][0]["id"]
        answers.append([outcome(lambda: type(query()).__name__) for query in (
            lambda: index.symbols_named("g0_0"), lambda: index.incoming(some, 10**6),
            lambda: index.impact(some, 50, 10**6), lambda: index.ids_with_scip(some["scip"]))])
print(json.dumps(answers))
"""


@pytest.fixture(scope="module")
def project(tmp_path_factory):
    path = tmp_path_factory.mktemp("project") / "files.json"
    path.write_text(json.dumps({f"m{i}.py": project_source(i) for i in range(120)}), encoding="utf-8")
    return path


@pytest.mark.parametrize("tier", ["name", "scope"])
def test_build_graph_and_index_give_their_result_or_memory_error(project, tier):
    for room_mib in (16, 22, 28, 34, 50):
        answers = run_in_cgroup(GRAPH_THEN_INDEX, room_mib << 20, project, tier)
        assert answers is not None, f"{tier} tier killed with {room_mib} MiB of room"
        if answers[0] == "MemoryError":
            continue
        assert isinstance(answers[0], int) and answers[1] in {"index", "MemoryError"}, (room_mib, answers)
        if answers[1] == "index":
            assert set(answers[2]) <= {"list", "dict", "MemoryError"}, (room_mib, answers)


# A 200 KB Go file three times after one small call, each result dropped before the next: the
# first gave its symbols and the next two the parse error or MemoryError (at 26 and 30 MiB of room),
# the interpreter's arenas pinned by numbers and dictionaries the module kept, made in the middle
# of the first result, and its table of texts kept.
BIG_GO_THREE_TIMES = """
go = open(sys.argv[1], encoding="utf-8").read()
vornik.extract("small.go", "package a\\n\\nfunc main() { helper(1) }\\n")
gc.collect()
print("ready", flush=True)
sys.stdin.readline()
answers = []
for _ in range(3):
    answers.append(outcome(lambda: len(vornik.extract("a.go", go)["symbols"])))
    gc.collect()
print(json.dumps(answers))
"""


def test_a_large_file_gives_the_same_after_a_large_result_was_dropped(tmp_path):
    from test_memory import real_sized
    go = tmp_path / "a.go"
    go.write_text(real_sized("a.go", 200_000), encoding="utf-8")
    for room_mib in (26, 30):
        answers = run_in_cgroup(BIG_GO_THREE_TIMES, room_mib << 20, go)
        assert answers is not None and len(set(answers)) == 1, (room_mib, answers)
    assert isinstance(answers[0], int), answers
