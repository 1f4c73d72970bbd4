"""build_graph's readers of per-file facts: accepted shapes, the order of faults, every text."""
import dataclasses
import types

import pytest

import vornik
from conftest import facts_dict, symbol_dict, wire

MAIN_SCIP = "vornik . . . a/main()."
MODULE = wire("vornik . . . a/", lang="python")
KINDS = (
    "one of `Function`, `Method`, `Struct`, `Enum`, `Field`, `Variant`, `Trait`, `Interface`, `Class`, "
    "`TypeAlias`, `Const`, `Static`, `Module`, `Impl`, `Table`, `View`, `Column`, `Resource`, `Other`"
)
ROLES = "one of `Call`, `IsImplementation`, `Import`, `ModuleRef`, `TypeRef`, `Read`, `Write`"


def reference(**overrides):
    out = {"name": "callee", "occ": {"file": "a.py", "line": 1, "col": 0, "byte": 0}, "role": "Call"}
    out.update(overrides)
    return out


def binding(**overrides):
    out = {"scope": 0, "name": "x", "intro": 0, "kind": "Local", "target": "Local"}
    out.update(overrides)
    return out


def graph_error(facts):
    with pytest.raises(ValueError) as caught:
        vornik.build_graph([facts])
    return str(caught.value)


SCOPE = {"parent": None, "span": {"start": 0, "end": 10}, "kind": "Module"}
# What os.fsdecode gives for a file name that is not UTF-8: a str with no UTF-8 form, long
# enough that the bound on shared texts weighs it.
UNENCODABLE = "\udc80" * 64


@pytest.mark.parametrize(
    ("facts", "message"),
    [
        pytest.param({}, "missing field `file`", id="empty"),
        pytest.param({k: v for k, v in facts_dict().items() if k != "ffi_exports"}, "missing field `ffi_exports`",
                     id="no-ffi-exports"),
        pytest.param({"file": "a.py", "symbols": 5}, "unexpected type: 'int' object is not an instance of 'Sequence'",
                     id="value-before-missing"),
        pytest.param(facts_dict() | {1: 2}, "dict keys must have type str", id="int-key"),
        pytest.param(facts_dict(file=None), "unexpected type: 'None' is not an instance of 'str'", id="none-file"),
        pytest.param(facts_dict(symbols={}), "unexpected type: 'dict' object is not an instance of 'Sequence'",
                     id="symbols-dict"),
        pytest.param(facts_dict(symbols="ab"), "unexpected type: 'str' object is not an instance of 'Mapping'",
                     id="symbols-string"),
        pytest.param(facts_dict(symbols=[symbol_dict(kind="function")]), f"unknown variant `function`, expected {KINDS}",
                     id="kind-lowercase"),
        pytest.param(facts_dict(symbols=[symbol_dict(kind={"A": 1, "B": 2})]),
                     "expected tagged enum dict to have exactly 1 key", id="kind-two-keys"),
        pytest.param(facts_dict(symbols=[symbol_dict(kind=3)]), "expected either a str or dict for enum", id="kind-int"),
        pytest.param(facts_dict(symbols=[symbol_dict(kind={3: None})]), "dict keys must have type str",
                     id="kind-int-key"),
        pytest.param(facts_dict(symbols=[symbol_dict(entry_points=["HttpRoute"])]),
                     "invalid type: unit variant, expected newtype variant", id="route-bare"),
        pytest.param(facts_dict(symbols=[symbol_dict(entry_points=["main"])]),
                     "unknown variant `main`, expected `Main` or `HttpRoute`", id="entry-two-names"),
        pytest.param(facts_dict(symbols=[symbol_dict(line=-1)]),
                     "OverflowError: out of range integral type conversion attempted", id="line-negative"),
        pytest.param(facts_dict(symbols=[symbol_dict(line=2**32)]),
                     "OverflowError: out of range integral type conversion attempted", id="line-too-big"),
        pytest.param(facts_dict(symbols=[symbol_dict(line=1.0)]),
                     "TypeError: 'float' object cannot be interpreted as an integer", id="line-float"),
        pytest.param(facts_dict(symbols=[symbol_dict(span={"start": 1})]), "missing field `end`", id="span-no-end"),
        pytest.param(facts_dict(scopes=[dict(SCOPE, parent=-1)]), "OverflowError: can't convert negative int to unsigned",
                     id="parent-negative"),
        pytest.param(facts_dict(symbols=[symbol_dict(id=wire("vornik . . . a/", lang="python") | {"kind": 1})]),
                     "data did not match any variant of untagged enum Input", id="id-extra-key"),
        pytest.param(facts_dict(symbols=[symbol_dict(id={"version": 2, "scip": "x", "lang": "python"})]),
                     "unsupported SymbolId wire version 2", id="id-version-2"),
        pytest.param(facts_dict(symbols=[symbol_dict(id="")]), "empty symbol string", id="id-empty-string"),
        pytest.param(facts_dict(symbols=[symbol_dict(id=[1])]), "data did not match any variant of untagged enum Input",
                     id="id-one-item"),
        pytest.param(facts_dict(symbols=[symbol_dict(id=[1, "local x"])]),
                     "local SymbolId wire requires file and forbids lang", id="id-local-without-file"),
        pytest.param(facts_dict(symbols=[symbol_dict(id=object())]), "unsupported type object", id="id-object"),
        pytest.param(facts_dict(symbols=[symbol_dict(id=7.5)]), "data did not match any variant of untagged enum Input",
                     id="id-float"),
        pytest.param(facts_dict(symbols=[symbol_dict(id={"version": "1", "scip": "x", "lang": "p"})]),
                     "data did not match any variant of untagged enum Input", id="id-version-string"),
        pytest.param(facts_dict(references=[{"occ": reference()["occ"], "role": "call"}]),
                     f"unknown variant `call`, expected {ROLES}", id="role-before-missing-name"),
        pytest.param(facts_dict(references=[{"occ": reference()["occ"]}]), "missing field `name`", id="ref-no-name"),
        pytest.param(facts_dict(references=[reference(occ="a.py")]),
                     "unexpected type: 'str' object is not an instance of 'Mapping'", id="occ-string"),
        pytest.param(facts_dict(references=[reference(role=None)]), "expected either a str or dict for enum",
                     id="role-none"),
        pytest.param(facts_dict(references=[reference(scope=1.5)]),
                     "TypeError: 'float' object cannot be interpreted as an integer", id="scope-float"),
        pytest.param(facts_dict(references=[reference(scope="1")]),
                     "TypeError: 'str' object cannot be interpreted as an integer", id="scope-digits"),
        pytest.param(facts_dict(bindings=[binding(target="Def")]), "invalid type: unit variant, expected newtype variant",
                     id="target-def-bare"),
        pytest.param(facts_dict(bindings=[binding(target={"Import": None})]),
                     "unexpected type: 'None' is not an instance of 'str'", id="target-import-none"),
        pytest.param(facts_dict(bindings=[binding(target="Remote")]),
                     "unknown variant `Remote`, expected one of `Local`, `Import`, `Def`", id="target-unknown"),
        pytest.param(facts_dict(ffi_exports=[{"symbol": MODULE, "abi": "c", "export_name": "x"}]),
                     "unknown variant `c`, expected one of `C`, `Python`, `Wasm`, `NodeApi`, `Jni`", id="abi"),
        pytest.param(facts_dict(ffi_exports=[{"symbol": MODULE, "abi": "C"}]), "missing field `export_name`",
                     id="ffi-no-name"),
        pytest.param(UNENCODABLE, "unexpected type: 'str' object is not an instance of 'Mapping'",
                     id="unencodable-facts"),
        pytest.param(facts_dict(symbols=UNENCODABLE), "unexpected type: 'str' object is not an instance of 'Mapping'",
                     id="unencodable-symbols"),
        pytest.param(facts_dict(references=[reference(occ=UNENCODABLE)]),
                     "unexpected type: 'str' object is not an instance of 'Mapping'", id="unencodable-occ"),
        pytest.param(facts_dict(symbols=[symbol_dict(signature=UNENCODABLE)]),
                     "UnicodeEncodeError: 'utf-8' codec can't encode characters in position 0-63: surrogates not allowed",
                     id="unencodable-signature"),
    ],
)
def test_read_errors(facts, message):
    assert graph_error(facts) == message


def test_missing_scope_parent_and_tolerated_values():
    scope_facts = facts_dict(
        scopes=[
            {"span": {"start": 0, "end": 10}, "kind": "Module"},
            {"parent": None, "span": {"start": 10, "end": 5}, "kind": {"Block": 42}},
        ],
        references=[
            reference(is_reexport="no", cross_artifact=[], self_receiver=None, scope=True, type_ref_ctx=None),
            reference(role={"Call": None}, extra_key=object(), line="ignored"),
            reference(role="TypeRef", type_ref_ctx={"Other": 0}),
        ],
        bindings=[
            binding(target={"Local": {}}),
            binding(target={"Import": ""}, kind="Import"),
            binding(kind="Local", target={"Def": "vornik . . . a/"}),
        ],
        ffi_exports=[{"symbol": "vornik . . . a/", "abi": "Jni", "export_name": "Java_x"}],
        symbols=(symbol_dict(entry_points=["Main", {"HttpRoute": "GET /"}, {"Main": object()}]),),
    )
    assert vornik.build_graph([scope_facts]) == vornik.build_graph([scope_facts], tier="name")


@pytest.mark.parametrize(
    "with_extra",
    [
        pytest.param(lambda extra: facts_dict(**extra), id="facts"),
        pytest.param(lambda extra: facts_dict(symbols=[symbol_dict(**extra)]), id="symbol"),
        pytest.param(lambda extra: facts_dict(symbols=[symbol_dict(span={"start": 0, "end": 1, **extra})]), id="span"),
        pytest.param(lambda extra: facts_dict(references=[reference(**extra)]), id="reference"),
        pytest.param(lambda extra: facts_dict(scopes=[SCOPE], bindings=[binding(**extra)]), id="binding"),
    ],
)
def test_extra_keys_are_ignored_whatever_their_text(with_extra):
    expected = vornik.build_graph([with_extra({})])
    for text in (UNENCODABLE[:63], UNENCODABLE, UNENCODABLE * 1_000):
        assert vornik.build_graph([with_extra({"note": text})]) == expected


@pytest.mark.parametrize(
    "container",
    [list, tuple, frozenset, lambda items: types.MappingProxyType({})],
)
def test_files_container_shapes(container):
    if container is list or container is tuple:
        assert vornik.build_graph(container([facts_dict()]))["symbols"] == []
    elif container is frozenset:
        assert vornik.build_graph(frozenset())["edges"] == []
    else:
        with pytest.raises(ValueError, match="'mappingproxy' object is not an instance of 'Sequence'"):
            vornik.build_graph(container([]))


def test_empty_string_is_an_empty_list():
    assert vornik.build_graph("") == {"symbols": [], "edges": []}
    assert vornik.build_graph([facts_dict(references="", symbols=(), scopes=set())])["edges"] == []


@dataclasses.dataclass
class Span:
    start: int
    end: int


@dataclasses.dataclass
class Sym:
    id: object
    name: str
    kind: str
    visibility: str
    entry_points: list
    file: str
    line: int
    span: Span
    signature: str


@dataclasses.dataclass
class Facts:
    file: str
    lang: str
    symbols: list
    references: list
    scopes: list
    bindings: list
    ffi_exports: list


def test_dataclasses_read_like_their_dictionaries():
    as_dict = facts_dict(symbols=[symbol_dict()])
    sym = Sym(MODULE | {"scip": "vornik . . . a/f()."}, "f", "Function", "Public", [], "a.py", 1, Span(0, 5), "")
    as_dataclass = Facts("a.py", "python", [sym], [], [], [], [])
    assert vornik.build_graph([as_dataclass]) == vornik.build_graph([as_dict])


def test_dataclass_field_not_set_on_the_instance_is_a_key_error():
    sym = Sym(MODULE, "f", "Function", "Public", [], "a.py", 1, Span(0, 5), "")
    del sym.signature
    assert graph_error(facts_dict(symbols=[sym])) == "KeyError: 'signature'"


def test_identifier_shapes_read_to_equal_or_unequal_identifiers():
    local = ["vornik . . . a/f().", "local 3"]
    graph_dict = vornik.build_graph([facts_dict(symbols=[symbol_dict(id=MODULE | {"scip": local[0]})])])
    graph_list = vornik.build_graph([facts_dict(symbols=[symbol_dict(id=[1, local[0], "python"])])])
    graph_string = vornik.build_graph([facts_dict(symbols=[symbol_dict(id=local[0])])])
    graph_bytes = vornik.build_graph([facts_dict(symbols=[symbol_dict(id=local[0].encode())])])
    assert graph_dict == graph_list
    assert graph_string["symbols"][0]["id"] == {"version": 1, "scip": local[0], "lang": ""}
    assert graph_bytes == graph_string
    graph_local = vornik.build_graph([facts_dict(symbols=[symbol_dict(id=(1, "local 3", None, "a.py"))])])
    assert graph_local["symbols"][0]["id"] == {"version": 1, "scip": "local 3", "file": "a.py"}


class CountingMapping:
    """A Mapping whose len() disagrees with keys(); registered as a Mapping."""

    def __init__(self, data, length):
        self._data = data
        self._length = length

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return self._length

    def keys(self):
        return list(self._data)

    def values(self):
        return list(self._data.values())


import collections.abc  # noqa: E402

collections.abc.Mapping.register(CountingMapping)


def test_misbehaving_mappings_give_read_errors():
    good = facts_dict()
    assert graph_error(CountingMapping(good, 10)) == "IndexError: list index out of range"
    assert graph_error(CountingMapping(good, 2)) == "missing field `symbols`"


def test_exceptions_raised_by_caller_objects_show_type_and_text():
    class Bad:
        def __bool__(self):
            raise RuntimeError("no truth here")

    class BadStr(Exception):
        def __str__(self):
            raise ValueError

    class Raising:
        def __index__(self):
            raise BadStr()

    assert graph_error(facts_dict(references=[reference(is_reexport=Bad())])) == "RuntimeError: no truth here"
    assert graph_error(facts_dict(symbols=[symbol_dict(line=Raising())])) == (
        "test_exceptions_raised_by_caller_objects_show_type_and_text.<locals>.BadStr: <exception str() failed>"
    )


def test_a_failed_read_raises_the_first_failing_files_error():
    good = facts_dict(file="b.py")
    with pytest.raises(ValueError, match="missing field `lang`"):
        vornik.build_graph([good, {"file": "x"}, {}])


def test_unknown_tier_comes_after_files_and_is_quoted():
    with pytest.raises(ValueError) as caught:
        vornik.build_graph([], "Scope")
    assert str(caught.value) == 'unknown tier "Scope"; expected "name" or "scope"'
    with pytest.raises(ValueError, match="missing field `file`"):
        vornik.build_graph([{}], "nope")
    with pytest.raises(ValueError) as caught:
        vornik.build_graph([], 'a"\n\u200b')
    assert str(caught.value) == 'unknown tier "a\\"\\n\\u{200b}"; expected "name" or "scope"'


def test_a_file_repeating_an_identifier_is_refused_by_resolution():
    facts = facts_dict(symbols=[symbol_dict(), symbol_dict()])
    assert graph_error(facts).startswith("malformed file facts for `a.py`: ")
