"""Module start-up, registration, documentation and the argument binder."""
import importlib.util
import inspect
import sys

import pytest

import vornik
from conftest import facts_dict, symbol_dict


def fresh_module():
    spec = importlib.util.find_spec("vornik")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_all_lists_the_five_names_in_registration_order():
    assert vornik.__all__ == ["extract", "extract_with_bindings", "build_graph", "language_of", "GraphIndex"]
    for name in vornik.__all__:
        assert hasattr(vornik, name)
    assert vornik.__doc__ == ""


def test_a_second_module_object_gets_new_functions_and_the_same_class():
    other = fresh_module()
    assert other is not vornik
    assert other.extract is not vornik.extract
    assert other.GraphIndex is vornik.GraphIndex
    assert other.__all__ == vornik.__all__
    assert other.extract.__module__ == "vornik"


def test_graph_index_cannot_be_subclassed_and_holds_no_dict():
    with pytest.raises(TypeError):
        type("Sub", (vornik.GraphIndex,), {})
    index = vornik.GraphIndex({"symbols": [], "edges": []})
    assert not hasattr(index, "__dict__")
    with pytest.raises(TypeError):
        import weakref

        weakref.ref(index)
    assert vornik.GraphIndex.__name__ == "GraphIndex"


@pytest.mark.parametrize(
    ("callable_", "signature"),
    [
        (vornik.extract, "(file, source)"),
        (vornik.extract_with_bindings, "(file, source, custom_rules=None)"),
        (vornik.build_graph, "(files, tier='name')"),
        (vornik.language_of, "(path)"),
        (vornik.GraphIndex, "(graph)"),
        (vornik.GraphIndex.symbol, "(self, /, id)"),
        (vornik.GraphIndex.symbols_named, "(self, /, name)"),
        (vornik.GraphIndex.ids_with_scip, "(self, /, scip)"),
        (vornik.GraphIndex.incoming, "(self, /, id, limit, role=None, min_confidence=None, provenance=None)"),
        (vornik.GraphIndex.outgoing, "(self, /, id, limit, role=None, min_confidence=None, provenance=None)"),
        (
            vornik.GraphIndex.impact,
            "(self, /, id, max_depth, limit, role=None, min_confidence=None, provenance=None)",
        ),
    ],
)
def test_text_signatures(callable_, signature):
    assert str(inspect.signature(callable_)) == signature


def test_documentation_texts():
    assert vornik.extract.__doc__ is None
    assert vornik.build_graph.__doc__ is None
    assert vornik.language_of.__doc__ is None
    assert vornik.extract_with_bindings.__doc__ == (
        "Extract facts AND cross-artifact code\u2192SQL references. Applies the built-in\n"
        "query-binding rules (sqlx/diesel/knex/execute/\u2026); `custom_rules` (optional)\n"
        "registers project-specific constructs on top of the defaults."
    )
    assert vornik.GraphIndex.__doc__ == "An owned, storage-free index over a resolved graph."
    assert vornik.GraphIndex.symbol.__doc__ == "Return the exact locally-defined symbol for a lossless structural ID."
    assert vornik.GraphIndex.impact.__doc__ == (
        "Return bounded reverse-reachability rows and whether a bound omitted a match."
    )


INDEX = vornik.GraphIndex({"symbols": [], "edges": []})
ID = {"version": 1, "scip": "vornik . . . a/", "lang": "python"}
# The read error of the str "\udc80", which has no UTF-8 form.
UNENCODABLE_TEXT = "UnicodeEncodeError: 'utf-8' codec can't encode character '\\udc80' in position 0: surrogates not allowed"


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vornik.extract("a.py"), "extract() missing 1 required positional argument: 'source'"),
        (lambda: vornik.extract(), "extract() missing 2 required positional arguments: 'file' and 'source'"),
        (
            lambda: vornik.extract_with_bindings("a.py", "", None, 4),
            "extract_with_bindings() takes from 2 to 3 positional arguments but 4 were given",
        ),
        (lambda: vornik.extract("a", "b", "c"), "extract() takes 2 positional arguments but 3 were given"),
        (lambda: vornik.language_of(), "language_of() missing 1 required positional argument: 'path'"),
        (lambda: vornik.language_of("a", "b"), "language_of() takes 1 positional arguments but 2 were given"),
        (lambda: vornik.build_graph(), "build_graph() missing 1 required positional argument: 'files'"),
        (lambda: vornik.build_graph([], tiers="name"), "build_graph() got an unexpected keyword argument 'tiers'"),
        (lambda: vornik.build_graph([], files=[]), "build_graph() got multiple values for argument 'files'"),
        (lambda: vornik.GraphIndex(), "GraphIndex.__new__() missing 1 required positional argument: 'graph'"),
        (lambda: vornik.GraphIndex({}, {}), "GraphIndex.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: vornik.GraphIndex(grph={}), "GraphIndex.__new__() got an unexpected keyword argument 'grph'"),
        (
            lambda: INDEX.impact(),
            "GraphIndex.impact() missing 3 required positional arguments: 'id', 'max_depth', and 'limit'",
        ),
        (
            lambda: INDEX.incoming(ID, 1, None, None, None, None),
            "GraphIndex.incoming() takes from 2 to 5 positional arguments but 6 were given",
        ),
        (lambda: INDEX.symbol(ID, id=ID), "GraphIndex.symbol() got multiple values for argument 'id'"),
    ],
)
def test_argument_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_keywords_bind_like_positions():
    assert vornik.language_of(path="x.rs") == "rust"
    assert vornik.build_graph(tier="scope", files=[]) == {"symbols": [], "edges": []}
    assert INDEX.incoming(limit=3, id=ID, role="Call") == []


@pytest.mark.parametrize(
    ("call", "exception", "message", "parameter"),
    [
        (lambda: vornik.language_of(1), TypeError, "'int' object is not an instance of 'str'", "path"),
        (lambda: vornik.build_graph([], tier=None), TypeError, "'None' is not an instance of 'str'", "tier"),
        (lambda: vornik.extract("a.py", b"x"), TypeError, "'bytes' object is not an instance of 'str'", "source"),
        (lambda: INDEX.symbols_named(None), TypeError, "'None' is not an instance of 'str'", "name"),
        (lambda: INDEX.incoming(ID, -1), OverflowError, "out of range integral type conversion attempted", "limit"),
        (lambda: INDEX.incoming(ID, 2**32), OverflowError, "out of range integral type conversion attempted", "limit"),
        (lambda: INDEX.impact(ID, 1, 2**64), OverflowError, None, "limit"),
        (lambda: INDEX.incoming(ID, 2.5), TypeError, None, "limit"),
        (lambda: INDEX.incoming(ID, "5"), TypeError, None, "limit"),
        (lambda: INDEX.incoming(ID, 1, role=3), TypeError, "'int' object is not an instance of 'str'", "role"),
        (lambda: vornik.language_of("\udc80.py"), UnicodeEncodeError, None, "path"),
        (lambda: vornik.extract("a.py", "\udc80"), UnicodeEncodeError, None, "source"),
        (lambda: INDEX.ids_with_scip("\udc80"), UnicodeEncodeError, None, "scip"),
    ],
)
def test_converted_parameters_carry_a_note(call, exception, message, parameter):
    with pytest.raises(exception) as caught:
        call()
    if message is not None:
        assert str(caught.value) == message
    assert caught.value.__notes__ == [f"while processing '{parameter}'"]


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vornik.build_graph(5), "unexpected type: 'int' object is not an instance of 'Sequence'"),
        (lambda: vornik.build_graph([facts_dict(symbols=[symbol_dict(line=-1)])]),
         "OverflowError: out of range integral type conversion attempted"),
        (lambda: vornik.extract_with_bindings("a.py", "", [{"lang": "python", "construct": "\udc80", "sql_arg": 0}]),
         UNENCODABLE_TEXT),
        (lambda: vornik.GraphIndex({"symbols": [], "edges": 5}),
         "invalid type: integer `5`, expected a sequence"),
        (lambda: INDEX.symbol(ID | {"scip": "a"}), "invalid SCIP symbol: malformed symbol header: not enough tokens"),
        (lambda: INDEX.incoming(ID | {"scip": "\udc80"}, 1), UNENCODABLE_TEXT),
    ],
)
def test_value_errors_of_records_are_the_readers_texts_alone(call, message):
    """files, custom_rules, graph and ids fail with the reader's text as it is: no file, key or note added."""
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message
    assert not hasattr(caught.value, "__notes__")


def test_str_subclasses_and_index_objects_are_accepted():
    class Text(str):
        pass

    class Five:
        def __index__(self):
            return 5

    assert vornik.language_of(Text("a.go")) == "go"
    assert INDEX.incoming(ID, Five()) == []
    assert INDEX.incoming(ID, True) == []


def test_module_is_a_single_abi3_file():
    assert vornik.__file__.endswith("vornik.abi3.so")
    assert sys.version_info >= (3, 11)


def test_build_graph_tier_type_error_comes_before_files():
    with pytest.raises(TypeError):
        vornik.build_graph([facts_dict(file=3)], tier=1)


def test_import_is_clean_when_warnings_are_errors():
    import os
    import subprocess

    env = dict(os.environ, PYTHONPATH=os.path.dirname(vornik.__file__))
    code = "import vornik; assert vornik.GraphIndex.__module__ == 'vornik'"
    subprocess.run([sys.executable, "-W", "error", "-c", code], check=True, env=env)
