"""Whatever the path, the facts extract gives are accepted by build_graph under both tiers and by
GraphIndex, and can be queried: file names beginning with ".", names that are only the extension,
the same under folders (./ and ../ too), names with spaces, backquotes, "#" and letters outside
ASCII, in every language. A name beginning with "." keeps the dot in its module's name, and the
identifiers of every other file stay what they were."""
import re
from pathlib import Path

import pytest

import vornik

ROOT = Path(__file__).resolve().parents[2]

# A file of each language: definitions and a call. Each is also tried empty, where the path alone
# gives the namespaces (no package, namespace or unit declared).
SAMPLES = {
    "rust": "fn main() { helper(1); }\nfn helper(x: i32) {}\n",
    "typescript": "function main() { helper(1); }\nfunction helper(x: number) {}\n",
    "javascript": "function main() { helper(1); }\nfunction helper(x) {}\nmodule.exports = () => main();\n",
    "python": "import os\n\ndef main():\n    helper(1)\n\ndef helper(x):\n    pass\n",
    "go": "package a\n\nfunc main() { helper(1) }\n\nfunc helper(x int) {}\n",
    "shell": "main() { helper 1; }\nhelper() { echo \"$1\"; }\n",
    "c": "void helper(int x) {}\nint main(void) { helper(1); return 0; }\n",
    "cpp": "void helper(int x) {}\nint main() { helper(1); return 0; }\n",
    "java": "class A { void main() { helper(1); } void helper(int x) {} }\n",
    "ruby": "def main\n  helper(1)\nend\n\ndef helper(x)\nend\n",
    "php": "<?php\nfunction main() { helper(1); }\nfunction helper($x) {}\n",
    "swift": "func main() { helper(1) }\nfunc helper(_ x: Int) {}\n",
    "kotlin": "fun main() { helper(1) }\nfun helper(x: Int) {}\n",
    "solidity": "contract A { function main() public { helper(1); } function helper(uint x) public {} }\n",
    "sql": "CREATE TABLE users (id INT);\nSELECT id FROM users;\n",
    "hcl": "provider \"hashicorp/aws\" {\n  version = \"5.0.0\"\n}\nresource \"aws_instance\" \"web\" {\n  ami = var.ami\n}\n",
    "csharp": "class A { void Main() { Helper(1); } void Helper(int x) {} }\n",
    "scala": "object A { def main(): Unit = helper(1)\n  def helper(x: Int): Unit = () }\n",
    "dart": "void main() { helper(1); }\nvoid helper(int x) {}\n",
    "lua": "local function helper(x) end\nfunction main() helper(1) end\n",
    "luau": "local function helper(x: number) end\nfunction main() helper(1) end\n",
    "pascal": "program A;\nprocedure Helper(x: Integer); begin end;\nbegin Helper(1); end.\n",
    "svelte": "<script>\nfunction main() { helper(1); }\nfunction helper(x) {}\n</script>\n<p>{main()}</p>\n",
}


def extensions():
    """Every extension the module serves, with its language tag."""
    text = (ROOT / "src/core/languages.def").read_text(encoding="utf-8")
    rows = re.findall(r'^VORNIK_LANGUAGE\(\w+, "(\w+)", \w+, (.*)\)', text, re.M)
    found = {extension: tag for tag, listed in rows for extension in re.findall(r'"(\w+)"', listed)}
    assert set(found.values()) == set(SAMPLES)
    return found


EXTENSIONS = extensions()

# Path shapes, "{}" standing for the extension.
SHAPES = {
    "dot-name": [".hidden.{}", ".terraform.lock.{}"],
    "extension-only": [".{}"],
    "dot-name-in-folder": ["infra/.hidden.{}", "a/b/.{}"],
    "extension-only-under-a-dropped-folder": ["src/.{}", "lib/.{}", "app/.{}", "scripts/.{}"],
    "dot-folders": ["./a.{}", "./.{}", "../a.{}", "../.hidden.{}", "./../.{}"],
    "dots-only": ["..{}", "dir/..{}"],
    "absolute": ["/abs/.{}", "/.{}"],
    "spaces": ["my file.{}", "dir with space/ .{}"],
    "backquotes": ["back`quote.{}", "`.{}", "``/.x.{}"],
    "hash": ["a#b.{}", "#.{}", "#dir/.#x.{}"],
    "non-ascii": ["日本語.{}", "café/.ünï.{}", ".日本.{}"],
}


def problems_of(path, source, tag):
    """What goes wrong on the road of the file at path, beside an ordinary file of its language:
    facts, both tiers' graphs, their indexes and queries of every symbol of the file."""
    facts = vornik.extract(path, source)
    module = facts["symbols"][-1]
    if module["kind"] != "Module" or module["id"]["scip"].endswith(" "):
        return f"module {module['id']['scip']!r} ({module['kind']})"
    neighbour = vornik.extract(f"neighbour.{next(e for e, t in EXTENSIONS.items() if t == tag)}", source)
    for tier in ("name", "scope"):
        try:
            index = vornik.GraphIndex(vornik.build_graph([neighbour, facts], tier=tier))
        except ValueError as error:
            return f"{tier} tier: {error}"
        for symbol in facts["symbols"]:  # the neighbour's may come first: the same sample
            if index.symbol(symbol["id"]) is None:
                return f"{tier} tier: {symbol['id']['scip']!r} not found"
        if module["id"] not in index.ids_with_scip(module["id"]["scip"]):
            return f"{tier} tier: the module's display string does not find it"
        if module["id"] not in [symbol["id"] for symbol in index.symbols_named(module["name"])]:
            return f"{tier} tier: the module's name does not find it"
        index.outgoing(module["id"], 100)
        index.incoming(module["id"], 100)
        index.impact(module["id"], max_depth=3, limit=10)
    return None


@pytest.mark.parametrize("templates", SHAPES.values(), ids=SHAPES.keys())
def test_every_path_shape_builds_indexes_and_queries_in_every_language(templates):
    """A name beginning with "." gave a module identifier without descriptors, whose display string
    does not read back: build_graph refused the whole call."""
    problems = []
    for template in templates:
        for extension, tag in EXTENSIONS.items():
            path = template.format(extension)
            assert vornik.language_of(path) == tag, path
            for source in (SAMPLES[tag], ""):
                problem = problems_of(path, source, tag)
                if problem is not None:
                    problems.append(f"{path} ({'sample' if source else 'empty'}): {problem}")
    assert problems == []


@pytest.mark.parametrize("path, name", [
    (".terraform.lock.hcl", ".terraform"),
    (".tflint.hcl", ".tflint"),
    ("envs/prod/.terraform.lock.hcl", ".terraform"),
    ("db/.seed.sql", ".seed"),
    (".rs", ".rs"),
    ("./.tfvars", ".tfvars"),
    ("src/.kt", ".kt"),
    ("..tf", "."),
])
def test_a_file_name_beginning_with_a_dot_keeps_it_in_the_module_name(path, name):
    module = vornik.extract(path, "")["symbols"][-1]
    assert (module["kind"], module["name"], module["id"]["scip"]) == ("Module", name, f"vornik . . . `{name}`/")


def test_a_terraform_tree_with_a_lock_file_gets_its_graph():
    """The two files of the report: the lock file cost the tree its graph."""
    facts = [vornik.extract("main.tf", 'variable "name" {}\n'),
             vornik.extract(".terraform.lock.hcl", 'provider "hashicorp/aws" {\n  version = "5.0.0"\n}\n')]
    for tier in ("name", "scope"):
        graph = vornik.build_graph(facts, tier=tier)
        index = vornik.GraphIndex(graph)
        assert [symbol["name"] for symbol in index.symbols_named(".terraform")] == [".terraform"]
        assert len(graph["symbols"]) == sum(len(f["symbols"]) for f in facts)


# The module identifiers of files whose names do not begin with ".", as the module gave them before
# a leading dot was kept: they must not move.
ORDINARY = [
    ("main.tf", "vornik . . . main/"),
    ("envs/prod.tfvars", "vornik . . . prod/"),
    ("./modules/net/main.tf", "vornik . . . main/"),
    ("../common/terraform.lock.hcl", "vornik . . . terraform/"),
    ("日本.tf", "vornik . . . `日本`/"),
    ("h#x.hcl", "vornik . . . `h#x`/"),
    ("db/schema.v2.sql", "vornik . . . schema/"),
    ("./init.sql", "vornik . . . init/"),
    ("../migrations/0001 init.sql", "vornik . . . `0001 init`/"),
    ("a.d/x.sql", "vornik . . . x/"),
    ("back`q.sql", "vornik . . . `back``q`/"),
    ("src/lib.rs", "vornik . . . lib/"),
    ("main.rs", "vornik . . . main/"),
    ("src/net/mod.rs", "vornik . . . net/"),
    ("./src/lib.rs", "vornik . . . `.`/src/lib/"),
    ("../tool/main.rs", "vornik . . . `..`/tool/main/"),
    ("__init__.py", "vornik . . . __init__/"),
    ("pkg/__init__.py", "vornik . . . pkg/"),
    ("./a.b.py", "vornik . . . `.`/`a.b`/"),
    ("../x.py", "vornik . . . `..`/x/"),
    ("src/café.py", "vornik . . . `café`/"),
    ("main.go", "vornik . . . main/"),
    ("src/main.go", "vornik . . . main/"),
    ("Foo.java", "vornik . . . Foo/"),
    ("src/app/Util.java", "vornik . . . app/Util/"),
    ("a.b.c", "vornik . . . `a.b`/"),
    ("x/y.hpp", "vornik . . . x/y/"),
    ("lib/a.rb", "vornik . . . a/"),
    ("a.kt", "vornik . . . a/"),
    ("A.cs", "vornik . . . A/"),
    ("a.scala", "vornik . . . a/"),
    ("lib/a.dart", "vornik . . . a/"),
    ("a.lua", "vornik . . . a/"),
    ("a.luau", "vornik . . . a/"),
    ("a.sh", "vornik . . . a/"),
    ("a.php", "vornik . . . a/"),
    ("a.sol", "vornik . . . a/"),
    ("a.pas", "vornik . . . a/"),
    ("a.swift", "vornik . . . a/"),
    ("a.ts", "vornik . . . a/"),
    ("a.svelte", "vornik . . . a/"),
]


def test_files_whose_names_do_not_begin_with_a_dot_keep_their_module_ids():
    assert {path: vornik.extract(path, "")["symbols"][-1]["id"]["scip"] for path, _ in ORDINARY} == dict(ORDINARY)
