"""Round trips and random malformed input, generated with hypothesis."""
import copy

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import vornik

NAMES = st.sampled_from(["alpha", "beta", "gamma", "delta", "omega"])


@st.composite
def python_modules(draw):
    """A few small Python files that define functions calling each other across files."""
    file_count = draw(st.integers(1, 3))
    sources = {}
    for file_idx in range(file_count):
        lines = []
        for name in draw(st.lists(NAMES, min_size=1, max_size=3, unique=True)):
            callees = draw(st.lists(NAMES, max_size=3))
            body = "".join(f"    {callee}()\n" for callee in callees) or "    pass\n"
            lines.append(f"def {name}():\n{body}")
        if file_idx > 0:
            lines.insert(0, f"from m0 import {draw(NAMES)}\n")
        sources[f"m{file_idx}.py"] = "\n".join(lines)
    return sources


def as_tuples(value):
    """The same facts with every list turned into a tuple: readers take any sequence."""
    if isinstance(value, list):
        return tuple(as_tuples(item) for item in value)
    if isinstance(value, dict):
        return {key: as_tuples(item) for key, item in value.items()}
    return value


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(python_modules(), st.sampled_from(["name", "scope"]))
def test_extract_build_index_round_trip(sources, tier):
    facts = [vornik.extract(path, source) for path, source in sources.items()]
    before = copy.deepcopy(facts)
    graph = vornik.build_graph(facts, tier)
    assert facts == before, "build_graph leaves its input unchanged"
    assert vornik.build_graph(as_tuples(facts), tier) == graph
    index = vornik.GraphIndex(graph)
    for symbol in graph["symbols"]:
        assert index.symbol(symbol["id"]) == symbol
        assert symbol["id"] in index.ids_with_scip(symbol["id"]["scip"])
    for edge in graph["edges"]:
        assert edge in index.incoming(edge["to"], 2**32 - 1)
        assert edge in index.outgoing(edge["from"], 2**32 - 1)


JSONISH = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats() | st.text(max_size=5),
    lambda inner: st.lists(inner, max_size=4) | st.dictionaries(st.text(max_size=4), inner, max_size=4),
    max_leaves=12,
)


def mutate(value, path_choice, replacement):
    """Replaces one node of a nested value (chosen by an index into its nodes) with `replacement`."""
    nodes = []

    def walk(node, parent, key):
        nodes.append((parent, key))
        if isinstance(node, dict):
            for k, v in list(node.items()):
                walk(v, node, k)
        elif isinstance(node, list):
            for i, v in enumerate(node):
                walk(v, node, i)

    walk(value, None, None)
    parent, key = nodes[path_choice % len(nodes)]
    if parent is None:
        return replacement
    parent[key] = replacement
    return value


def sample_facts():
    return vornik.extract("m.py", "import os\n\ndef alpha(x):\n    beta(x)\n\nclass K:\n    def run(self):\n        self.go()\n")


@settings(max_examples=300, deadline=None)
@given(st.integers(0, 10_000), JSONISH)
def test_malformed_facts_give_value_errors(choice, replacement):
    facts = mutate(sample_facts(), choice, replacement)
    try:
        graph = vornik.build_graph([facts])
    except ValueError:
        return
    vornik.GraphIndex(graph)


@settings(max_examples=300, deadline=None)
@given(st.integers(0, 10_000), JSONISH)
def test_malformed_graphs_give_value_errors(choice, replacement):
    graph = mutate(vornik.build_graph([sample_facts()]), choice, replacement)
    if not isinstance(graph, dict):
        graph = {"symbols": [], "edges": [graph]}
    try:
        index = vornik.GraphIndex(graph)
    except ValueError:
        return
    for symbol in graph.get("symbols", []):
        try:
            index.symbol(symbol["id"])
        except (ValueError, TypeError, KeyError):
            pass


@settings(max_examples=200, deadline=None)
@given(JSONISH)
def test_any_value_as_a_graph(value):
    try:
        vornik.GraphIndex({"symbols": value, "edges": value} if not isinstance(value, dict) else value)
    except ValueError:
        pass


@settings(max_examples=200, deadline=None)
@given(JSONISH, st.text(max_size=8))
def test_any_value_as_an_identifier_or_rules(value, text):
    index = vornik.GraphIndex({"symbols": [], "edges": []})
    try:
        assert index.symbol(value) is None
    except ValueError:
        pass
    try:
        vornik.extract_with_bindings("a.py", text, value)
    except ValueError:
        pass
