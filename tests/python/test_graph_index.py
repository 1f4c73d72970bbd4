"""GraphIndex: the constructor's checks, the JSON graph reader's texts, and the six queries."""
import types

import pytest

import vornik
from conftest import edge_dict, symbol_dict, wire

A = wire("vornik . . . a/a().", lang="python")
B = wire("vornik . . . a/b().", lang="python")
C = wire("vornik . . . a/c().", lang="python")
LOCAL = wire("local 1", file="a.py")


def graph(symbols=(), edges=()):
    return {"symbols": list(symbols), "edges": list(edges)}


def index_error(value):
    with pytest.raises(ValueError) as caught:
        vornik.GraphIndex(value)
    return str(caught.value)


SYMBOL_FIELDS = ["id", "name", "kind", "visibility", "entry_points", "file", "line", "span", "signature"]


def symbol_array(**overrides):
    values = symbol_dict(**overrides)
    return [values[key] for key in SYMBOL_FIELDS]


@pytest.mark.parametrize(
    ("value", "message"),
    [
        pytest.param({}, "missing field `symbols`", id="empty"),
        pytest.param({"symbols": []}, "missing field `edges`", id="only-symbols"),
        pytest.param({"edges": 5}, "invalid type: integer `5`, expected a sequence", id="edges-number"),
        pytest.param({"symbols": 7, "edges": 8}, "invalid type: integer `8`, expected a sequence", id="edges-first"),
        pytest.param(graph([symbol_array()[:8]]), "invalid length 8, expected struct Symbol with 9 elements",
                     id="short-array"),
        pytest.param(graph([symbol_array() + [0]]), "invalid length 10, expected fewer elements in array",
                     id="long-array"),
        pytest.param(graph([[]]), "invalid length 0, expected struct Symbol with 9 elements", id="empty-array"),
        pytest.param(graph([{k: v for k, v in symbol_dict().items() if k != "name"} | {"Name": "f"}]),
                     "missing field `name`", id="case-of-key"),
        pytest.param(graph([symbol_dict(kind="enum", name=5)]), "unknown variant `enum`, expected one of `Function`, "
                     "`Method`, `Struct`, `Enum`, `Field`, `Variant`, `Trait`, `Interface`, `Class`, `TypeAlias`, "
                     "`Const`, `Static`, `Module`, `Impl`, `Table`, `View`, `Column`, `Resource`, `Other`",
                     id="kind-before-name"),
        pytest.param(graph([symbol_dict(line=True)]), "invalid type: boolean `true`, expected u32", id="line-bool"),
        pytest.param(graph([symbol_dict(line=3.0)]), "invalid type: floating point `3.0`, expected u32",
                     id="line-float"),
        pytest.param(graph([symbol_dict(line=2**32)]), "invalid value: integer `4294967296`, expected u32",
                     id="line-big"),
        pytest.param(graph([symbol_dict(line=-1)]), "invalid value: integer `-1`, expected u32", id="line-negative"),
        pytest.param(graph([symbol_dict(line=None)]), "invalid type: null, expected u32", id="line-null"),
        pytest.param(graph([symbol_dict(line='1"2\n')]), 'invalid type: string "1\\"2\\n", expected u32',
                     id="line-string"),
        pytest.param(graph([symbol_dict(kind={"Function": 0})]), "invalid type: integer `0`, expected unit",
                     id="unit-with-value"),
        pytest.param(graph([symbol_dict(kind={})]), "invalid value: map, expected map with a single key",
                     id="kind-empty-map"),
        pytest.param(graph([symbol_dict(kind=["Function"])]), "invalid type: sequence, expected string or map",
                     id="kind-array"),
        pytest.param(graph([symbol_dict(entry_points=["HttpRoute"])]),
                     "invalid type: unit variant, expected newtype variant", id="route-bare"),
        pytest.param(graph([symbol_dict(entry_points=[{"HttpRoute": None}])]), "invalid type: null, expected a string",
                     id="route-null"),
        pytest.param(graph([symbol_dict(entry_points=["main"])]),
                     "unknown variant `main`, expected `Main` or `HttpRoute`", id="entry-unknown"),
        pytest.param(graph([symbol_dict(span=[4])]), "invalid length 1, expected struct ByteSpan with 2 elements",
                     id="span-short"),
        pytest.param(graph([symbol_dict(span={"start": 1})]), "missing field `end`", id="span-no-end"),
        pytest.param(graph(edges=["x"]), 'invalid type: string "x", expected struct Edge', id="edge-string"),
        pytest.param(graph(edges=[{k: v for k, v in edge_dict(A, B, role="Cal").items() if k != "occ"}]),
                     "unknown variant `Cal`, expected one of `Call`, `IsImplementation`, `Import`, `ModuleRef`, "
                     "`TypeRef`, `Read`, `Write`", id="role-before-missing-occ"),
        pytest.param(graph(edges=[edge_dict(A, B, confidence="exact")]),
                     "unknown variant `exact`, expected one of `Heuristic`, `NameOnly`, `Scoped`, `Exact`",
                     id="confidence"),
        pytest.param(graph(edges=[edge_dict(A, B) | {"occ": {"file": "a", "line": 1, "col": 1, "byte": -1}}]),
                     "invalid value: integer `-1`, expected usize", id="byte-negative"),
        pytest.param(graph([symbol_dict(id={"version": 1.0, "scip": "x", "lang": ""})]),
                     "data did not match any variant of untagged enum Input", id="id-version-float"),
        pytest.param(graph([symbol_dict(), symbol_dict()]),
                     "duplicate symbol id: vornik . . . a/f().", id="duplicate-symbol"),
        pytest.param(graph([symbol_array(id="vornik . . . a/f().")] * 2),
                     "duplicate symbol id: vornik . . . a/f().", id="array-form-string-id"),
        pytest.param({"symbols": [], "edges": [], "bad": b"x"}, "unsupported type bytes", id="bytes"),
        pytest.param({"symbols": [], "edges": [], "bad": {1: 2}}, "dict keys must have type str", id="deep-int-key"),
        pytest.param({"symbols": [], "edges": [], "bad": 2**100}, "JSON number out of range", id="int-128"),
        pytest.param({"symbols": [], "edges": [], "bad": object()}, "unsupported type object", id="object"),
    ],
)
def test_constructor_errors(value, message):
    assert index_error(value) == message


def test_edge_key_repetition_is_refused():
    edge = edge_dict(A, B)
    assert index_error(graph(edges=[edge, edge | {"confidence": "Exact"}])).startswith("duplicate edge key: EdgeKey {")


@pytest.mark.parametrize(
    ("value", "place"),
    [
        (graph([symbol_dict(id="vornik . . . a/f().")]), "symbols.id"),
        (graph(edges=[edge_dict(A, "vornik . . . a/b().")]), "edges.to"),
        (graph(edges=[edge_dict([1, "x", "python"], B)]), "edges.from"),
        (graph([symbol_dict(id=None)], [edge_dict(A, None)]), "symbols.id"),
    ],
)
def test_identifier_guard_names_the_place(value, place):
    message = index_error(value)
    assert message.startswith(f"graph {place} ")
    assert "SymbolId dictionary" in message and "SCIP string" in message


def test_argument_must_be_a_dict():
    for value in (types.MappingProxyType(graph()), [], None, "graph"):
        assert index_error(value).startswith("graph must be a dict")

    class Sub(dict):
        pass

    assert vornik.GraphIndex(Sub(graph(), meta=[1, {"x": None}])).symbols_named("x") == []


def test_array_forms_and_extras_are_accepted():
    index = vornik.GraphIndex(
        {"symbols": [symbol_array(), symbol_dict(name="g", id=B, span=[4, 2])],
         "edges": [[A, B, "Call", "Exact", "ScopeGraph", ["a.py", 1, 2, 3]]], "meta": 1.5}
    )
    assert index.symbol(B)["span"] == {"start": 4, "end": 2}
    assert index.incoming(B, 10)[0]["occ"] == {"file": "a.py", "line": 1, "col": 2, "byte": 3}


@pytest.fixture
def small_index():
    symbols = [symbol_dict(name="a", id=A), symbol_dict(name="b", id=B), symbol_dict(name="c", id=C)]
    edges = [
        edge_dict(A, B, byte=1, confidence="Exact"),
        edge_dict(C, B, byte=2, confidence="Heuristic", role="Read"),
        edge_dict(C, A, byte=3, provenance="ScopeGraph"),
        edge_dict(LOCAL, C, byte=4),
    ]
    return vornik.GraphIndex(graph(symbols, edges))


def test_lookups(small_index):
    assert small_index.symbol(A)["name"] == "a"
    assert small_index.symbol(LOCAL) is None
    assert small_index.symbols_named("b")[0]["id"] == B
    assert small_index.symbols_named("zzz") == []
    assert small_index.ids_with_scip("local 1") == [LOCAL]
    assert list(small_index.ids_with_scip("vornik . . . a/a().")[0]) == ["version", "scip", "lang"]


def test_incoming_and_outgoing_filters_and_limit(small_index):
    assert [e["from"] for e in small_index.incoming(B, 10)] == [A, C]
    assert [e["from"] for e in small_index.incoming(B, 1)] == [A]
    assert [e["from"] for e in small_index.incoming(B, 2**32 - 1, min_confidence="Exact")] == [A]
    assert [e["role"] for e in small_index.incoming(B, 5, role="Read")] == ["Read"]
    assert [e["to"] for e in small_index.outgoing(C, 5, role="Call", provenance="ScopeGraph")] == [A]
    assert list(small_index.outgoing(A, 1)[0]) == ["from", "to", "role", "confidence", "provenance", "occ"]


def test_impact_rows_have_sorted_keys(small_index):
    answer = small_index.impact(B, 3, 10)
    assert list(answer) == ["steps", "truncated"]
    row = answer["steps"][0]
    assert list(row) == ["depth", "parent", "path_confidence", "symbol", "via"]
    assert list(row["via"]) == ["confidence", "from", "occ", "provenance", "role", "to"]
    assert list(row["via"]["occ"]) == ["byte", "col", "file", "line"]
    assert list(row["symbol"]) == ["lang", "scip", "version"]
    assert [r["symbol"]["scip"] for r in answer["steps"]] == ["vornik . . . a/a().", "vornik . . . a/c().", "local 1"]
    local_row = answer["steps"][-1]
    assert list(local_row["symbol"]) == ["file", "scip", "version"]
    assert small_index.impact(B, 0, 10) == {"steps": [], "truncated": True}
    assert small_index.impact(LOCAL, 3, 10) == {"steps": [], "truncated": False}
    assert small_index.impact(B, 3, 1)["truncated"] is True


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda ix: ix.symbol("vornik . . . a/a()."), "symbol id must be"),
        (lambda ix: ix.symbol([1, "vornik . . . a/a().", "python"]), "symbol id must be"),
        (lambda ix: ix.symbol(A | {"kind": 1}), "data did not match any variant of untagged enum Input"),
        (lambda ix: ix.symbol({"version": 1, "lang": "python"}), "data did not match any variant of untagged enum Input"),
        (lambda ix: ix.symbol(A | {"version": 2}), "unsupported SymbolId wire version 2"),
        (lambda ix: ix.incoming(A, 0), "limit must be a positive u32"),
        (lambda ix: ix.incoming(A, 0, role="call"), 'invalid role "call"; expected a canonical RefRole string'),
        (lambda ix: ix.outgoing(A, 1, min_confidence=""),
         'invalid min_confidence ""; expected Heuristic, NameOnly, Scoped, or Exact'),
        (lambda ix: ix.outgoing(A, 1, role="x", min_confidence=" Exact"),
         'invalid min_confidence " Exact"; expected Heuristic, NameOnly, Scoped, or Exact'),
        (lambda ix: ix.impact(A, 1, 1, provenance="symboltable"),
         'invalid provenance "symboltable"; expected SymbolTable, ScopeGraph, FfiBridge, Conformance, LocalType, '
         "NormalizedName, External, or CrossArtifact"),
        (lambda ix: ix.impact("x", 1, 0, role="x"), "symbol id must be"),
        (lambda ix: ix.impact(A, 1, 0), "limit must be a positive u32"),
    ],
)
def test_query_argument_errors(small_index, call, message):
    with pytest.raises(ValueError) as caught:
        call(small_index)
    assert str(caught.value).startswith(message)


def test_heuristic_and_none_filters_agree(small_index):
    assert small_index.incoming(B, 9) == small_index.incoming(B, 9, min_confidence="Heuristic")


def answers(index, ids=(A, B, C, LOCAL), names=("a", "b", "f")):
    return ([(index.symbol(i), index.incoming(i, 99), index.outgoing(i, 99)) for i in ids] +
            [index.symbols_named(name) for name in names] + [index.ids_with_scip(i["scip"]) for i in ids])


def plain_graph():
    symbols = [symbol_dict(name="a", id=A, entry_points=["Main", {"HttpRoute": "/x"}]), symbol_dict(name="b", id=B)]
    edges = [edge_dict(A, B, byte=1), edge_dict(LOCAL, A, byte=2, role="Read", provenance="ScopeGraph")]
    return graph(symbols, edges)


class Text(str):
    pass


class Record(dict):
    pass


def with_first_symbol(change):
    value = plain_graph()
    value["symbols"][0] = change(value["symbols"][0])
    return value


# Graphs equal to plain_graph() in forms that are read the general way (or on the direct road's edges).
@pytest.mark.parametrize(
    "value",
    [
        pytest.param(plain_graph() | {"meta": [1.5, None]}, id="extra-top-key"),
        pytest.param({"symbols": tuple(plain_graph()["symbols"]), "edges": tuple(plain_graph()["edges"])}, id="tuples"),
        pytest.param(with_first_symbol(lambda s: [s[key] for key in SYMBOL_FIELDS]), id="symbol-array"),
        pytest.param(with_first_symbol(lambda s: s | {"kind": {"Function": None}, "extra": 1}), id="one-entry-kind"),
        pytest.param(with_first_symbol(lambda s: s | {"name": Text("a"), "span": (0, 5)}), id="str-subclass"),
        pytest.param(with_first_symbol(lambda s: Record(s)), id="dict-subclass-record"),
        pytest.param(with_first_symbol(lambda s: s | {"id": A | {"file": None}}), id="id-null-file"),
        pytest.param(with_first_symbol(lambda s: s | {"note": "x", "n": 2**64 - 1, "f": float("nan"), "b": True}) |
                     {"meta": None, "big": -2**63}, id="scalar-extras"),
    ],
)
def test_every_accepted_form_answers_as_the_plain_graph(value):
    assert answers(vornik.GraphIndex(value)) == answers(vornik.GraphIndex(plain_graph()))


def test_build_graph_shares_equal_texts():
    facts = [vornik.extract("a.py", "def fff():\n    ggg()\n    ggg()\ndef ggg():\n    fff()\n")]
    for tier in ("name", "scope"):
        result = vornik.build_graph(facts, tier)
        scips = {}
        for edge in result["edges"]:
            for end in (edge["from"], edge["to"]):
                assert scips.setdefault(end["scip"], end["scip"]) is end["scip"]
            assert edge["occ"]["file"] is result["symbols"][0]["file"]
        assert len(result["edges"]) == 3
        assert result["edges"][0]["role"] is result["edges"][1]["role"]


@pytest.mark.parametrize(
    ("extra", "message"),
    [("\ud800", "UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed"),
     (2**64, "JSON number out of range"), (-2**63 - 1, "JSON number out of range"),
     (2**200, "OverflowError: int too big to convert")],
)
def test_scalar_extras_without_a_json_form_are_refused(extra, message):
    assert index_error(plain_graph() | {"meta": extra}) == message
    assert index_error(with_first_symbol(lambda s: s | {"note": extra})) == message
