"""The whole road: sources to facts, both tiers, the index and its queries, per served language."""
import pytest

import vornik

TIERS = ["name", "scope"]


def ids_named(index, name):
    return [symbol["id"] for symbol in index.symbols_named(name)]


def callers(index, name):
    (target,) = ids_named(index, name)
    return sorted(edge["from"]["scip"] for edge in index.incoming(target, 100, role="Call"))


@pytest.mark.parametrize("tier", TIERS)
def test_python_call_across_files(build_index, tier):
    facts, graph, index = build_index(
        {
            "pkg/util.py": "def fetch_rows():\n    return []\n",
            "pkg/main.py": "from pkg.util import fetch_rows\n\ndef handler():\n    return fetch_rows()\n",
        },
        tier,
    )
    assert [f["lang"] for f in facts] == ["python", "python"]
    assert callers(index, "fetch_rows") == [ids_named(index, "handler")[0]["scip"]]
    assert all(edge["provenance"] in ("SymbolTable", "ScopeGraph") for edge in graph["edges"])
    (fetch,) = ids_named(index, "fetch_rows")
    impact = index.impact(fetch, 5, 50)
    handler = ids_named(index, "handler")[0]
    assert {"lang": "python", "scip": handler["scip"], "version": 1} in [row["symbol"] for row in impact["steps"]]


def test_python_sql_binding_rules():
    source = "def load(db):\n    db.execute('SELECT * FROM accounts')\n    db.run_sql('SELECT * FROM audit_log')\n"
    plain = vornik.extract("q.py", source)
    bound = vornik.extract_with_bindings("q.py", source)
    custom = vornik.extract_with_bindings("q.py", source, [{"lang": "python", "construct": "run_sql", "sql_arg": 0}])

    def tables(facts):
        return sorted(r["name"] for r in facts["references"] if r["cross_artifact"])

    assert tables(plain) == []
    assert tables(bound) == ["accounts"]
    assert tables(custom) == ["accounts", "audit_log"]
    assert vornik.extract_with_bindings("q.py", source, None) == bound
    assert vornik.extract_with_bindings("q.py", source, []) == bound
    rule = {"lang": "python", "construct": "run_sql", "sql_arg": 0, "note": object()}
    assert vornik.extract_with_bindings("q.py", source, (rule,)) == custom


@pytest.mark.parametrize("tier", TIERS)
def test_typescript_and_javascript_import_and_call(build_index, tier):
    _, graph, index = build_index(
        {
            "src/api.ts": "export function loadUsers(): string[] { return []; }\n",
            "src/view.js": "import { loadUsers } from './api';\nexport function render() { return loadUsers(); }\n",
        },
        tier,
    )
    assert vornik.language_of("src/view.js") == "javascript"
    assert callers(index, "loadUsers") == [ids_named(index, "render")[0]["scip"]]
    assert graph["symbols"] and graph["edges"]


@pytest.mark.parametrize("tier", TIERS)
def test_svelte_script_calls_a_typescript_function(build_index, tier):
    _, _, index = build_index(
        {
            "src/lib.ts": "export function reloadAll() {}\n",
            "src/App.svelte": "<script>\n  import { reloadAll } from './lib';\n"
            "  function refresh() { reloadAll(); }\n</script>\n<button on:click={refresh}/>\n",
        },
        tier,
    )
    (refresh,) = index.symbols_named("refresh")
    assert refresh["id"]["lang"] == "svelte"
    assert callers(index, "reloadAll") == [refresh["id"]["scip"]]


@pytest.mark.parametrize("tier", TIERS)
def test_sql_tables_and_python_code_referring_to_them(build_index, tier):
    sources = {
        "schema.sql": "CREATE TABLE customers (id INT, name TEXT);\nCREATE VIEW active AS SELECT * FROM customers;\n",
    }
    facts = [vornik.extract(path, source) for path, source in sources.items()]
    facts.append(vornik.extract_with_bindings("q.py", "def q(db):\n    db.execute('SELECT id FROM customers')\n"))
    graph = vornik.build_graph(facts, tier)
    index = vornik.GraphIndex(graph)
    kinds = {s["name"]: s["kind"] for s in graph["symbols"]}
    assert kinds["customers"] == "Table" and kinds["active"] == "View"
    (table,) = ids_named(index, "customers")
    incoming = index.incoming(table, 100)
    assert incoming, "the view and the Python query refer to the table"
    assert any(edge["provenance"] == "CrossArtifact" for edge in incoming)


@pytest.mark.parametrize("tier", TIERS)
def test_dart_folder_through_both_tiers(build_index, tier):
    facts, graph, index = build_index(
        {
            "lib/src/util.dart": "String fetchRows(int limit) => 'rows';\n"
            "class Store { void saveAll() {} }\n",
            "lib/main.dart": "import 'src/util.dart' show fetchRows;\n"
            "void handler(Store store) {\n  final rows = fetchRows(10);\n  store.saveAll();\n}\n",
        },
        tier,
    )
    assert [f["lang"] for f in facts] == ["dart", "dart"]
    (handler,) = ids_named(index, "handler")
    assert handler["scip"] == "vornik . . . main/handler()."
    (store,) = ids_named(index, "Store")
    uses = index.incoming(store, 10, role="TypeRef")
    assert [edge["from"]["scip"] for edge in uses] == [handler["scip"]]
    if tier == "name":
        # The scope tier follows an import by its path, and 'src/util.dart' is no namespace path.
        assert callers(index, "fetchRows") == [handler["scip"]]
        (fetch,) = ids_named(index, "fetchRows")
        impact = index.impact(fetch, 5, 50)
        assert {"lang": "dart", "scip": handler["scip"], "version": 1} in [row["symbol"] for row in impact["steps"]]


def test_language_of_table():
    cases = {"lib.rs": "rust", "A.HPP": "cpp", "x.tsx": "typescript", "x.mjs": "javascript", "Makefile": None,
             "x.txt": None, "x.svelte": "svelte", "q.SQL": "sql", "lib/a.dart": "dart"}
    assert {path: vornik.language_of(path) for path in cases} == cases


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vornik.extract("x.txt", ""), "unsupported language for `x.txt`"),
        (lambda: vornik.extract_with_bindings("a.py", "", [{"lang": "Rust", "construct": "q", "sql_arg": 0}]),
         'unknown language tag "Rust"'),
        (lambda: vornik.extract_with_bindings("x.txt", "", [{"lang": "rust ", "construct": "q", "sql_arg": 0}]),
         'unknown language tag "rust "'),
        (lambda: vornik.extract_with_bindings("a.py", "", [{"lang": "rust", "construct": "q"}]),
         "missing field `sql_arg`"),
        (lambda: vornik.extract_with_bindings("a.py", "", [{}]), "missing field `lang`"),
        (lambda: vornik.extract_with_bindings("a.py", "", {}),
         "unexpected type: 'dict' object is not an instance of 'Sequence'"),
        (lambda: vornik.extract_with_bindings("a.py", "", "r"),
         "unexpected type: 'str' object is not an instance of 'Mapping'"),
        (lambda: vornik.extract_with_bindings("a.py", "", [{"lang": 1, "construct": "q", "sql_arg": 0}]),
         "unexpected type: 'int' object is not an instance of 'str'"),
        (lambda: vornik.extract_with_bindings("a.py", "", [{"lang": "rust", "construct": "q", "sql_arg": -1}]),
         "OverflowError: can't convert negative int to unsigned"),
        (lambda: vornik.extract_with_bindings(
            "a.py", "", [{"lang": "rust", "construct": "q", "sql_arg": 0}, {"lang": "nope", "construct": "", "sql_arg": 0}]),
         'unknown language tag "nope"'),
    ],
)
def test_extraction_errors(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message


def test_facts_records_are_fresh_objects_that_share_equal_texts():
    source = "import os\n\ndef run(x):\n    return os.path.join(x, x)\n\ndef main():\n    run(1)\n    run(2)\n"
    first = vornik.extract("a.py", source)
    second = vornik.extract("a.py", source)
    assert first == second
    reference = first["references"][0]
    assert list(reference) == ["name", "occ", "role", "source_module", "from_path", "imported_name", "is_reexport",
                               "qualifier", "scope", "type_ref_ctx", "cross_artifact", "self_receiver"]
    assert list(reference["occ"]) == ["file", "line", "col", "byte"]
    assert list(first["symbols"][0]) == ["id", "name", "kind", "visibility", "entry_points", "file", "line", "span",
                                         "signature"]
    # No record, nested dictionary or list is shared between records or results.
    containers = lambda facts: [id(obj) for kind in ("symbols", "references", "scopes", "bindings")
                                for record in facts[kind] for obj in [record, *record.values()]
                                if isinstance(obj, (dict, list))]
    seen = containers(first)
    assert len(seen) == len(set(seen))
    assert not set(seen) & set(containers(second))
    reference["occ"]["line"] = -1
    first["symbols"][0]["span"]["start"] = -1
    first["symbols"][0]["id"]["scip"] = "changed"
    assert vornik.extract("a.py", source) == second
    # Equal identifiers within one result are one str.
    runs = [ref["name"] for ref in first["references"] if ref["name"] == "run"]
    assert len(runs) == 2 and runs[0] is runs[1]


def test_each_result_names_its_own_file_after_others_are_written():
    source = "def run(x):\n    return x\n\ndef main():\n    run(1)\n"
    first = vornik.extract("a.py", source)
    expected = vornik.extract("a.py", source)
    first["symbols"][0]["kind"] = "Changed"
    first["references"][0]["role"] = "Changed"
    second = vornik.extract("pkg/b.py", source)
    files = lambda facts: {facts["file"]} | {s["file"] for s in facts["symbols"]} | \
        {s["id"]["file"] for s in facts["symbols"] if "file" in s["id"]} | \
        {r["occ"]["file"] for r in facts["references"]}
    assert files(first) == {"a.py"} and files(second) == {"pkg/b.py"}
    assert vornik.extract("a.py", source) == expected


def test_equal_texts_stay_one_str_when_a_result_has_more_texts_than_records():
    # A qualified call brings three texts to two records, so at most of these sizes the writer's
    # table of texts (sized from the records) grows while the result is written, and the calls
    # repeated at the end must still find their texts. A tiny result first gives the table back,
    # so that the next starts from its own size.
    for lines in range(1500, 1900, 50):
        vornik.extract("a.rb", "")
        source = "".join(f"Qq{i}::Rr{i}.ss{i}(tt{i})\n" for i in range(lines))
        source += "".join(f"ss{i}(tt{i})\n" for i in range(0, lines, 10))
        facts = vornik.extract("a.rb", source)
        texts = [record[key] for kind in ("references", "bindings", "symbols") for record in facts[kind]
                 for key in ("name", "qualifier") if isinstance(record.get(key), str)]
        first = {}
        for text in texts:
            assert first.setdefault(text, text) is text
        assert len(texts) - len(first) == 2 * len(range(0, lines, 10))
