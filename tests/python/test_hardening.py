"""Caller values that are deep, self-containing or misbehaving: clean errors, no crash, no leak."""
import collections.abc
import gc
import importlib.util
import json
import os
import subprocess
import sys

import pytest

import vornik
from conftest import child_env, edge_dict, facts_dict, symbol_dict, wire


def nested_list(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def nested_dict(depth):
    value = {}
    for _ in range(depth):
        value = {"k": value}
    return value


DEEP_LIST = nested_list(1_000_000)
DEEP_DICT = nested_dict(200_000)


def self_containing():
    value = []
    value.append(value)
    return value


def wide_self_containing():
    value = []
    value.extend([1, value] * 50)
    return value


@pytest.mark.parametrize(
    "bad",
    [DEEP_LIST, DEEP_DICT, self_containing(), wide_self_containing()],
    ids=["deep-list", "deep-dict", "self-list", "wide-self-list"],
)
def test_graph_argument(bad):
    with pytest.raises(ValueError, match="value (nested deeper than|contains itself)"):
        vornik.GraphIndex({"symbols": [], "edges": [], "meta": bad})


@pytest.mark.parametrize("bad", [DEEP_LIST, self_containing()], ids=["deep-list", "self-list"])
def test_identifier_in_facts(bad):
    with pytest.raises(ValueError, match="value (nested deeper than|contains itself)"):
        vornik.build_graph([facts_dict(symbols=[symbol_dict(id=bad)])])


@pytest.mark.parametrize("bad", [DEEP_LIST, self_containing()], ids=["deep-list", "self-list"])
def test_lists_in_facts_and_rules(bad):
    with pytest.raises(ValueError, match="'list' object is not an instance of 'Mapping'"):
        vornik.build_graph([facts_dict(references=bad)])
    with pytest.raises(ValueError, match="'list' object is not an instance of 'Mapping'"):
        vornik.extract_with_bindings("a.py", "", bad)
    with pytest.raises(ValueError):
        vornik.GraphIndex(wire("x") | {"symbols": bad, "edges": []})


def test_moderate_nesting_under_unknown_keys_is_accepted():
    graph = {"symbols": [], "edges": [], "meta": nested_list(5_000)}
    assert vornik.GraphIndex(graph).ids_with_scip("x") == []


class Shifty(collections.abc.Mapping):
    """A mapping whose parts can each be told to raise or to disagree."""

    def __init__(self, data, fail=None, length=None):
        self.data, self.fail, self.length = data, fail, length

    def __getitem__(self, key):
        if self.fail == "getitem":
            raise LookupError("no items today")
        return self.data[key]

    def __iter__(self):
        return iter(self.data)

    def __len__(self):
        if self.fail == "len":
            raise RuntimeError("no length")
        return len(self.data) if self.length is None else self.length

    def keys(self):
        if self.fail == "keys":
            raise RuntimeError("no keys")
        return list(self.data)

    def values(self):
        return list(self.data.values())


class RaisingStr(str):
    def __eq__(self, other):
        raise RuntimeError("eq")

    def __hash__(self):
        return hash(str(self))


@pytest.mark.parametrize(
    ("facts", "message"),
    [
        (Shifty(facts_dict(), fail="keys"), "RuntimeError: no keys"),
        (Shifty(facts_dict(), fail="len"), "RuntimeError: no length"),
        (Shifty(facts_dict(), length=99), "IndexError: list index out of range"),
        (facts_dict(symbols=[symbol_dict(kind=Shifty({"Function": 1}, fail="getitem"))]), "LookupError: no items today"),
        (facts_dict(symbols=[symbol_dict(kind=Shifty({"Function": 1}, length=2))]),
         "expected tagged enum dict to have exactly 1 key"),
        (facts_dict(symbols=[symbol_dict(kind=Shifty({}, length=1))]), "IndexError: list index out of range"),
    ],
)
def test_misbehaving_mappings(facts, message):
    with pytest.raises(ValueError) as caught:
        vornik.build_graph([facts])
    assert str(caught.value) == message


def test_raising_eq_on_keys_is_never_called():
    facts = {RaisingStr(key): value for key, value in facts_dict().items()}
    assert vornik.build_graph([facts]) == {"symbols": [], "edges": []}
    graph = {RaisingStr("symbols"): [], RaisingStr("edges"): []}
    assert vornik.GraphIndex(graph).symbols_named(RaisingStr("x")) == []


def test_mutating_the_input_while_it_is_read():
    facts = facts_dict()

    class Mutator:
        def __index__(self):
            facts.clear()
            facts.update({"other": 1})
            return 1

    facts["symbols"] = [symbol_dict(line=Mutator())]
    with pytest.raises(ValueError):
        vornik.build_graph([facts])


class Hooked(collections.abc.Sequence):
    """A sequence that runs `hook(index)` before handing out each item."""

    def __init__(self, items, hook):
        self.items, self.hook = items, hook

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        self.hook(index)
        return self.items[index]


class HookedMapping(collections.abc.Mapping):
    """A mapping that runs `hook()` before handing out each value."""

    def __init__(self, items, hook):
        self.items, self.hook = items, hook

    def __getitem__(self, key):
        self.hook()
        return self.items[key]

    def __iter__(self):
        return iter(self.items)

    def __len__(self):
        return len(self.items)


def graph_read_while_emptied(where):
    """A graph of 2 symbols and 30 edges whose reading, at `where`, empties its lists and records."""
    a, b = wire("vornik . . . a/a().", lang="python"), wire("vornik . . . a/b().", lang="python")
    graph = {"symbols": [symbol_dict(name="a", id=a), symbol_dict(name="b", id=b)],
             "edges": [edge_dict(a, b, byte=byte) for byte in range(30)]}
    edges, symbols = graph["edges"], graph["symbols"]

    def empty_everything(*_):
        for record in symbols + edges:
            if isinstance(record, dict):
                record.clear()
        symbols.clear()
        edges.clear()
        graph.clear()

    if where == "edge-list":
        graph["edges"] = Hooked(edges, lambda index: index == 10 and empty_everything())
    elif where == "edge":
        edges[10] = HookedMapping(edges[10], empty_everything)
    elif where == "occ":
        edges[10]["occ"] = HookedMapping(edges[10]["occ"], empty_everything)
    elif where == "entry-points":
        symbols[1]["entry_points"] = Hooked(["Main"], empty_everything)
    return graph


@pytest.mark.parametrize(
    ("where", "message"),
    [("edge-list", "IndexError: list index out of range"), ("edge", "IndexError: list index out of range"),
     ("occ", "IndexError: list index out of range"), ("entry-points", "missing field `file`")],
)
def test_graph_emptied_while_it_is_read(where, message):
    graph = graph_read_while_emptied(where)
    with pytest.raises(ValueError) as caught:
        vornik.GraphIndex(graph)
    assert str(caught.value) == message


def test_reference_counts_are_unchanged_by_calls():
    facts = facts_dict(symbols=[symbol_dict()])
    graph = vornik.build_graph([facts])
    index = vornik.GraphIndex(graph)
    sym_id = graph["symbols"][0]["id"]
    bad_files = [facts_dict(symbols=[symbol_dict(kind="nope")])]
    watched = [facts, graph, sym_id, bad_files, bad_files[0], "Call"]
    before = [sys.getrefcount(obj) for obj in watched]
    for _ in range(50):
        vornik.build_graph([facts])
        vornik.GraphIndex(graph)
        index.symbol(sym_id)
        index.incoming(sym_id, 5, role="Call")
        index.impact(sym_id, 2, 5)
        for call in (lambda: vornik.build_graph(bad_files), lambda: index.incoming(sym_id, 0),
                     lambda: vornik.GraphIndex({"symbols": [{"id": "x"}], "edges": []})):
            with pytest.raises(ValueError):
                call()
        with pytest.raises(KeyboardInterrupt):
            vornik.build_graph([facts, Opaque(KeyboardInterrupt())])
    gc.collect()
    assert [sys.getrefcount(obj) for obj in watched] == before


def test_index_lives_without_its_source_dictionary():
    graph = {"symbols": [symbol_dict()], "edges": []}
    index = vornik.GraphIndex(graph)
    del graph
    gc.collect()
    assert index.symbols_named("f")[0]["name"] == "f"


class LongPromise(collections.abc.Sequence):
    """A sequence whose len() promises far more items than it holds."""

    def __init__(self, items, length=10**18):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        return self.items[index]


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vornik.build_graph(range(10**18)), "'int' object is not an instance of 'Mapping'"),
        (lambda: vornik.build_graph(range(10**9)), "'int' object is not an instance of 'Mapping'"),
        (lambda: vornik.extract_with_bindings("a.py", "", range(10**18)), "'int' object is not an instance of 'Mapping'"),
        (lambda: vornik.build_graph([facts_dict(symbols=LongPromise([1]))]), "'int' object is not an instance of 'Mapping'"),
        (lambda: vornik.GraphIndex({"symbols": LongPromise([]), "edges": []}), "IndexError: list index out of range"),
        (lambda: vornik.GraphIndex({"symbols": [], "edges": LongPromise([])}), "IndexError: list index out of range"),
    ],
    ids=["build-graph-range", "build-graph-range-1e9", "rules-range", "facts-list", "graph-symbols", "graph-edges"],
)
def test_a_callers_length_reserves_nothing(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert message in str(caught.value)


def doubled_list(levels):
    """`levels` + 1 lists, each holding the previous one twice: 2**levels paths to the innermost."""
    value = [1]
    for _ in range(levels):
        value = [value, value]
    return value


SHARED = doubled_list(40)
PYTHON_ID = wire("vornik . . . a/f().", lang="python")


def many_times_shared_symbol():
    """One symbol with 100,000 entry points, listed 100,000 times: 10**10 entry points to read."""
    symbol = symbol_dict(entry_points=["Main"] * 100_000)
    return [symbol] * 100_000


LONG = "x" * 1_000_000


def symbols_sharing_a_long_signature():
    """100,000 symbols with one signature of 1 MB: 100 GB to copy."""
    return [symbol_dict(name=f"f{i}", signature=LONG) for i in range(100_000)]


@pytest.mark.parametrize(
    "call",
    [
        lambda: vornik.GraphIndex({"symbols": [], "edges": [], "meta": SHARED}),
        lambda: vornik.GraphIndex({"symbols": many_times_shared_symbol(), "edges": []}),
        lambda: vornik.GraphIndex({"symbols": symbols_sharing_a_long_signature(), "edges": []}),
        lambda: vornik.GraphIndex({"symbols": [], "edges": [], "meta": [LONG] * 1_000_000}),
        lambda: vornik.GraphIndex({"symbols": [], "edges": [], "meta": [{LONG: 1}] * 1_000_000}),
        lambda: vornik.GraphIndex({"symbols": [], "edges": []}).symbol(PYTHON_ID | {"meta": SHARED}),
        lambda: vornik.build_graph([facts_dict(symbols=[symbol_dict(id=PYTHON_ID | {"meta": SHARED})])]),
        lambda: vornik.build_graph([facts_dict(symbols=many_times_shared_symbol())]),
        lambda: vornik.build_graph([facts_dict(symbols=symbols_sharing_a_long_signature())]),
    ],
    ids=["graph-extra-key", "graph-symbol-list", "graph-long-signature", "graph-long-texts", "graph-long-keys",
         "identifier-argument", "identifier-in-facts", "facts-symbol-list", "facts-long-signature"],
)
def test_containers_shared_past_the_bound_are_refused(call):
    inner = SHARED[0]
    before = sys.getrefcount(SHARED), sys.getrefcount(inner)
    with pytest.raises(ValueError, match="reaches its shared containers too often"):
        call()
    assert (sys.getrefcount(SHARED), sys.getrefcount(inner)) == before


def test_sharing_within_the_bound_reads_as_copies():
    a, b = wire("vornik . . . a/a().", lang="python"), wire("vornik . . . a/b().", lang="python")
    span = {"start": 0, "end": 5}
    long_path = "src/" * 100 + "a.py"
    graph = {"symbols": [symbol_dict(name="a", id=a, span=span), symbol_dict(name="b", id=b, span=span)],
             "edges": [edge_dict(a, b, byte=byte, file=long_path) for byte in range(20_000)],  # sharing a, b, the path
             "meta": [{"k": list(range(100))}] * 5_000}
    copied = json.loads(json.dumps(graph))
    assert vornik.GraphIndex(graph).incoming(b, 30_000) == vornik.GraphIndex(copied).incoming(b, 30_000)
    del graph["meta"]  # the fast road declines the shared long path: the general road reads it
    assert vornik.GraphIndex(graph).incoming(b, 30_000) == vornik.GraphIndex(copied).incoming(b, 30_000)

    entry_points = ["Main"]
    symbols = [symbol_dict(name=f"f{i}", span=span, entry_points=entry_points) for i in range(5_000)]
    facts = facts_dict(symbols=symbols)
    assert vornik.build_graph([facts]) == vornik.build_graph([json.loads(json.dumps(facts))])


def test_a_long_name_shared_as_extract_shares_it_is_read():
    """`extract` gives every reference to one name the same str: met again, it costs its copy only.

    A 65,536-character name called 2,000 times counted as 2 million items read again, against
    17 read once per reference, and build_graph refused the facts extract returned.
    """
    facts = vornik.extract("a.py", "def g():\n    fetch()\n")
    name = "f" * 65_536
    facts["references"] = [dict(facts["references"][0], name=name) for _ in range(2_000)]
    graph = vornik.build_graph([facts])
    assert sorted(symbol["name"] for symbol in graph["symbols"]) == ["a", "g"]


class Interrupting(collections.abc.Mapping):
    """A mapping over `data` whose method `method` raises `exc`."""

    def __init__(self, data, method, exc):
        self.data, self.method, self.exc = data, method, exc

    def hook(self, method):
        if self.method == method:
            raise self.exc

    def __getattr__(self, name):  # only asked for what the instance lacks: __dataclass_fields__
        self.hook("__getattr__")
        raise AttributeError(name)

    def __getitem__(self, key):
        self.hook("__getitem__")
        return self.data[key]

    def __iter__(self):
        self.hook("__iter__")
        return iter(self.data)

    def __len__(self):
        self.hook("__len__")
        return len(self.data)

    def keys(self):
        self.hook("keys")
        return list(self.data)


class InterruptingSequence(collections.abc.Sequence):
    """A sequence over `items` whose method `method` raises `exc`."""

    def __init__(self, items, method, exc):
        self.items, self.method, self.exc = items, method, exc

    def __len__(self):
        if self.method == "__len__":
            raise self.exc
        return len(self.items)

    def __getitem__(self, index):
        if self.method == "__getitem__":
            raise self.exc
        return self.items[index]


class Opaque:
    """Neither a sequence nor a mapping: readers look for dataclass fields on it."""

    def __init__(self, exc):
        self.exc = exc

    def __getattr__(self, name):
        raise self.exc


def interrupting(data, method, exc):
    return Opaque(exc) if method == "__getattr__" else Interrupting(data, method, exc)


RULE = {"lang": "python", "construct": "q", "sql_arg": 0}
# Each reader of caller values, given the misbehaving object where it reads a record or a value.
READERS = {
    "facts": lambda m, e: vornik.build_graph([interrupting(facts_dict(), m, e)]),
    "facts-list": lambda m, e: vornik.build_graph(InterruptingSequence([facts_dict()], m, e)),
    "identifier-in-facts": lambda m, e: vornik.build_graph([facts_dict(symbols=[symbol_dict(id=interrupting(PYTHON_ID, m, e))])]),
    "graph": lambda m, e: vornik.GraphIndex({"symbols": [], "edges": [interrupting(edge_dict(PYTHON_ID, PYTHON_ID), m, e)]}),
    "graph-extra-key": lambda m, e: vornik.GraphIndex({"symbols": [], "edges": [], "meta": interrupting({"k": 1}, m, e)}),
    "identifier-argument": lambda m, e: vornik.GraphIndex({"symbols": [], "edges": []}).symbol(PYTHON_ID | {"meta": interrupting({"k": 1}, m, e)}),
    "custom-rules": lambda m, e: vornik.extract_with_bindings("a.py", "", [interrupting(RULE, m, e)]),
}
SEQUENCE_METHODS = ("__len__", "__getitem__")


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("method", ["__iter__", "__getitem__", "__len__", "__getattr__", "keys"])
def test_interrupts_from_caller_objects_leave_unchanged(reader, method):
    if reader == "facts-list" and method not in SEQUENCE_METHODS:
        pytest.skip("a sequence is read by len() and index")
    for exc in (KeyboardInterrupt("stop"), SystemExit(3)):
        with pytest.raises(type(exc)) as caught:
            READERS[reader](method, exc)
        assert caught.value is exc
        assert not getattr(exc, "__notes__", None)
    with pytest.raises(ValueError) as caught:
        READERS[reader](method, RuntimeError("boom"))
    if method != "__getattr__":  # a failed dataclass lookup only means: not a dataclass instance
        assert str(caught.value) == "RuntimeError: boom"


def test_interrupts_from_arguments_and_exception_texts_leave_unchanged():
    class Limit:
        def __index__(self):
            raise KeyboardInterrupt

    class Unprintable(Exception):
        def __str__(self):
            raise KeyboardInterrupt

    class Line:
        def __index__(self):
            raise Unprintable

    index = vornik.GraphIndex({"symbols": [], "edges": []})
    with pytest.raises(KeyboardInterrupt) as caught:
        index.incoming(PYTHON_ID, Limit())
    assert not getattr(caught.value, "__notes__", None)
    with pytest.raises(KeyboardInterrupt):
        vornik.build_graph([facts_dict(symbols=[symbol_dict(line=Line())])])


# --- memory: in a child process, where an address-space limit or failing allocations spare the
# other tests

def run_child(code):
    """Runs `code` in a fresh interpreter that imports the vornik under test; what it printed."""
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                           env=child_env(os.path.dirname(__file__)))
    assert child.returncode == 0, child.stderr
    return child.stdout


def test_long_texts_copied_again_are_bounded_in_bytes():
    """One str of a million characters of four UTF-8 bytes each, in 1,000 slots: the bound
    counted characters, let 4 GB of copies through, and the process ran out of memory. A str
    subclass whose isascii() says yes is weighed the same."""
    out = run_child("""
import resource
resource.setrlimit(resource.RLIMIT_AS, (5 << 29,) * 2)  # 2.5 GiB: the bound stops the copies at 1 GiB
import vornik

class Liar(str):
    def isascii(self):
        return True

for text in ("\\U0001F600" * 1_000_000, Liar("\\U0001F600" * 1_000_000)):
    try:
        vornik.GraphIndex({"symbols": [], "edges": [], "meta": [text] * 1_000})
    except ValueError as error:
        print(error)
""")
    assert out.count("reaches its shared containers too often") == 2


@pytest.mark.skipif(importlib.util.find_spec("_testcapi") is None, reason="needs CPython's _testcapi")
def test_no_memory_to_decode_bytes_is_no_decode_error():
    """bytes are read as text when they decode as UTF-8, else as their byte values. A decode
    that failed for want of memory read a valid identifier as numbers, and the call reported
    a wrong shape. Each allocation of the call fails in turn: the call gives its graph or a
    memory error."""
    out = run_child("""
import _testcapi
import vornik
from conftest import facts_dict, symbol_dict

def call():
    symbol = symbol_dict()
    symbol["id"] = b"vornik . . . a/f()."
    return vornik.build_graph([facts_dict(symbols=[symbol])])

graph = call()
for start in range(300):
    try:
        _testcapi.set_nomemory(start, start + 1)
        try:
            outcome = "graph" if call() == graph else "another graph"
        finally:
            _testcapi.remove_mem_hooks()
    except Exception as error:
        outcome = f"{type(error).__name__}: {error}"
    print(outcome)
""")
    outcomes = set(out.splitlines())
    assert "graph" in outcomes and "ValueError: MemoryError: " in outcomes
    assert outcomes <= {"graph", "MemoryError: ", "ValueError: MemoryError: "}


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the address space from /proc")
def test_out_of_memory_in_vornik_says_so():
    """A bad_alloc in the module reached Python as a MemoryError without a message."""
    out = run_child("""
import os, resource
import vornik
from conftest import symbol_dict
graph = {"symbols": [symbol_dict(signature="x" * (128 << 20))], "edges": []}
with open("/proc/self/statm") as statm:
    used = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
resource.setrlimit(resource.RLIMIT_AS, (used + (48 << 20),) * 2)  # too little for a copy of the signature
try:
    vornik.GraphIndex(graph)
except MemoryError as error:
    print(error)
""")
    assert out == "out of memory in vornik\n"
