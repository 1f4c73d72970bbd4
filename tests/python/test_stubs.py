"""The type stubs (vornik-stubs) against the module: the same public names and signatures, and
records, literals and defaults that match what the module writes and accepts."""
import ast
import collections
import importlib.util
import inspect
import os
import subprocess
import sys
import typing
from pathlib import Path

import pytest

import vornik

SOURCE_STUB = Path(__file__).resolve().parents[2] / "bindings" / "python" / "vornik-stubs" / "__init__.pyi"


def stub_path():
    # The copy installed beside the module (the wheel's), else the one in the source tree.
    installed = Path(vornik.__file__).parent / "vornik-stubs" / "__init__.pyi"
    return installed if installed.exists() else SOURCE_STUB


STUB = ast.parse(stub_path().read_text(encoding="utf-8"))
STUB_SCOPE = {}
exec(compile(STUB, "vornik-stubs/__init__.pyi", "exec"), STUB_SCOPE)  # plain Python: typing only


def is_typed_dict(node):
    return isinstance(node, ast.ClassDef) and any(
        isinstance(base, ast.Name) and base.id == "TypedDict" for base in node.bases
    )


def stub_functions(body):
    return {node.name: node for node in body if isinstance(node, ast.FunctionDef)}


def stub_classes():
    return {node.name: node for node in STUB.body if isinstance(node, ast.ClassDef) and not is_typed_dict(node)}


def stub_all():
    for node in STUB.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets if isinstance(t, ast.Name)] == ["__all__"]:
            return ast.literal_eval(node.value)
    raise AssertionError("the stub has no __all__")


def stub_signature(function, drop_self=False):
    """The parameters of a stub def as (name, kind, default) triples, defaults evaluated."""
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(args.defaults)) + [
        ast.literal_eval(d) for d in args.defaults
    ]
    out = []
    for i, (arg, default) in enumerate(zip(positional, defaults)):
        kind = (
            inspect.Parameter.POSITIONAL_ONLY if i < len(args.posonlyargs) else inspect.Parameter.POSITIONAL_OR_KEYWORD
        )
        out.append((arg.arg, kind, default))
    assert not args.kwonlyargs and args.vararg is None and args.kwarg is None, function.name
    return out[1:] if drop_self else out


def runtime_signature(callable_):
    return [(p.name, p.kind, p.default) for p in inspect.signature(callable_).parameters.values()]


def test_stub_names_exactly_the_public_names_of_the_module():
    public = sorted(name for name in dir(vornik) if not name.startswith("_"))
    assert stub_all() == vornik.__all__
    runtime_names = sorted([*stub_functions(STUB.body), *stub_classes()])
    assert runtime_names == public == sorted(vornik.__all__)


@pytest.mark.parametrize("name", ["extract", "extract_with_bindings", "build_graph", "language_of"])
def test_function_signatures_match(name):
    assert stub_signature(stub_functions(STUB.body)[name]) == runtime_signature(getattr(vornik, name))


def test_graph_index_methods_and_signatures_match():
    stub_class = stub_classes()["GraphIndex"]
    methods = stub_functions(stub_class.body)
    runtime_methods = sorted(
        name for name, value in vars(vornik.GraphIndex).items() if not name.startswith("_") and callable(value)
    )
    assert sorted(name for name in methods if not name.startswith("_")) == runtime_methods
    assert stub_signature(methods["__init__"], drop_self=True) == runtime_signature(vornik.GraphIndex)
    for name in runtime_methods:
        assert stub_signature(methods[name]) == runtime_signature(getattr(vornik.GraphIndex, name)), name


def literal_values(alias):
    values = []
    for arg in typing.get_args(STUB_SCOPE[alias]):
        values.extend(typing.get_args(arg) if typing.get_origin(arg) is typing.Literal else [arg])
    return values


def keys(record):
    return list(typing.get_type_hints(STUB_SCOPE[record]))


SOURCES = {
    "pkg/store.py": "import os\n\ndef fetch(key: str) -> str:\n    return os.getenv(key)\n",
    "pkg/app.py": "from pkg.store import fetch\n\ndef main():\n    value = fetch('k')\n    print(value)\n",
}


def test_records_have_exactly_the_keys_the_module_writes():
    facts = [vornik.extract(path, source) for path, source in SOURCES.items()]
    app = facts[1]
    assert list(app) == keys("FileFacts")
    for record, values in [
        ("Symbol", app["symbols"]),
        ("Reference", app["references"]),
        ("Scope", app["scopes"]),
        ("Binding", app["bindings"]),
    ]:
        assert values, record
        for value in values:
            assert list(value) == keys(record), record
    assert list(app["references"][0]["occ"]) == keys("Occurrence")
    assert list(app["symbols"][0]["span"]) == keys("ByteSpan")
    assert set(app["symbols"][0]["id"]) <= set(keys("SymbolIdWire"))

    graph = vornik.build_graph(facts, tier="scope")
    assert list(graph) == keys("Graph")
    assert graph["edges"] and all(list(edge) == keys("Edge") for edge in graph["edges"])
    index = vornik.GraphIndex(graph)
    (fetch,) = index.symbols_named("fetch")
    answer = index.impact(fetch["id"], max_depth=2, limit=10)
    # impact sorts its keys; the records name the same keys.
    assert sorted(answer) == sorted(keys("ImpactResult"))
    assert answer["steps"] and all(sorted(row) == sorted(keys("ImpactStep")) for row in answer["steps"])
    assert sorted(answer["steps"][0]["via"]) == sorted(keys("Edge"))


def test_literals_are_the_values_the_module_accepts():
    index = vornik.GraphIndex({"symbols": [], "edges": []})
    node = {"version": 1, "scip": "vornik . . . a/f().", "lang": "python"}
    for role in literal_values("RefRole"):
        assert index.incoming(node, 1, role=role) == []
    for confidence in literal_values("Confidence"):
        assert index.incoming(node, 1, min_confidence=confidence) == []
    for provenance in literal_values("Provenance"):
        assert index.incoming(node, 1, provenance=provenance) == []
    for tier in literal_values("Tier"):
        assert vornik.build_graph([], tier=tier) == {"symbols": [], "edges": []}
    tags = literal_values("LanguageTag")
    assert len(set(tags)) == 23
    rules = [{"lang": tag, "construct": "run_sql", "sql_arg": 0} for tag in tags]
    assert vornik.extract_with_bindings("a.py", "", rules)["lang"] == "python"
    # The literals are closed: a value outside them is refused, and where the module's message
    # lists the values, it lists the literal's.
    with pytest.raises(ValueError):
        index.incoming(node, 1, role="call")
    with pytest.raises(ValueError):
        vornik.extract_with_bindings("a.py", "", [{"lang": "perl", "construct": "x", "sql_arg": 0}])
    for argument, alias in [("min_confidence", "Confidence"), ("provenance", "Provenance")]:
        with pytest.raises(ValueError) as caught:
            index.incoming(node, 1, **{argument: "none"})
        listed = str(caught.value).split("expected ")[1].replace(", or ", ", ").split(", ")
        assert sorted(listed) == sorted(literal_values(alias))


# The containers a caller may hand over as a list of records, and whether the module takes them:
# a Sequence, a set or a frozenset, but no other Set (a dict's keys()) and no iterator.
CONTAINERS = [
    ("[]", True),
    ("()", True),
    ("collections.deque()", True),
    ("set[Any]()", True),
    ("frozenset[Any]()", True),
    ("dict[str, Any]().keys()", False),
    ("iter(list[Any]())", False),
    ("dict[str, Any]()", False),
]
CALLS = {
    "build_graph": "vornik.build_graph({})",
    "custom_rules": 'vornik.extract_with_bindings("a.py", "", {})',
}


def module_takes(call):
    try:
        eval(call, {"Any": typing.Any, "collections": collections, "vornik": vornik})
    except ValueError as error:
        assert "unexpected type" in str(error)
        return False
    return True


@pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="needs mypy")
def test_mypy_takes_the_containers_the_module_takes(tmp_path):
    """The stubs once took any Set for build_graph's files: build_graph(d.keys()) passed mypy
    --strict and was refused at run time."""
    calls = [template.format(expression) for expression, _ in CONTAINERS for template in CALLS.values()]
    program = tmp_path / "calls.py"
    header = "import collections\nfrom typing import Any\n\nimport vornik\n\n"
    program.write_text(header + "".join(f"{call}\n" for call in calls))
    env = dict(os.environ, PYTHONPATH=str(Path(vornik.__file__).parent))
    checked = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), str(program)],
        capture_output=True, text=True, env=env, cwd=tmp_path,
    )
    refused_lines = {int(line.split(":")[1]) for line in checked.stdout.splitlines() if ": error:" in line}
    first = header.count("\n") + 1
    by_mypy = {call: first + i not in refused_lines for i, call in enumerate(calls)}
    assert "Cannot find implementation or library stub" not in checked.stdout, checked.stdout
    assert by_mypy == {call: module_takes(call) for call in calls}
    assert by_mypy == {template.format(expression): taken for expression, taken in CONTAINERS
                       for template in CALLS.values()}
