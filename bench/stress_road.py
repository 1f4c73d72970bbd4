"""Robustness sweep of the whole road: extract -> build_graph (both tiers) -> GraphIndex -> queries.

Run by hand with the module on PYTHONPATH:

    PYTHONPATH=build/python python3 bench/stress_road.py [--levels 100000,1000000] [--langs rust,go]
        [--mutations 40] [--seed 1] [--jobs 4] [--mem-gib 4] [--timeout 60] [--corpus DIR ...]

Every input runs in a child process under an address-space cap and an alarm, so a crash shows as a
signal, a blow-up as MemoryError (or SIGKILL/SIGABRT), a hang as SIGXCPU (CPU seconds over --timeout)
or SIGALRM (wall clock over four times that). Inputs are generated in the child from (language,
generator, size, seed); nothing is written to disk. A case is reported as `--replay
LANG:GEN:LEVELS:SEED` so it can be run again alone.

Reported: signals, MemoryError, hangs, any other exception than ValueError/TypeError, and a
ValueError starting with "malformed file facts" on a normal-sized input (a front end produced facts
that fail validation). For huge inputs such errors are listed separately, as limits may apply.
"""
import argparse
import json
import os
import random
import re
import resource
import signal
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor, as_completed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Inputs at most this big are "normal": a validation failure on them is a front-end bug.
NORMAL_BYTES = 256 * 1024


def nest(open_, close, n, inner=""):
    return open_ * n + inner + close * n


def chain(head, link, n, tail=""):
    return head + link * n + tail


def indented(line_for_depth, n, body, unit=" "):
    """Indentation-nested blocks; size grows with n^2, so callers cap n."""
    out = [unit * d + line_for_depth(d) + "\n" for d in range(n)]
    out.append(unit * n + body + "\n")
    return "".join(out)


# Indentation-based nesting is quadratic in size; cap its depth (~50 MB at most).
INDENT_CAP = 10_000

# Each generator: n -> source text. Names say what nests.
GENERATORS = {
    "python": {
        "calls": lambda n: "x = " + nest("f(", ")", n, "1") + "\n",
        "lists": lambda n: "x = " + nest("[", "]", n) + "\n",
        "dicts": lambda n: "x = " + nest("{'k': ", "}", n, "1") + "\n",
        "parens": lambda n: "x = " + nest("(", ")", n, "1") + "\n",
        "lambdas": lambda n: "f = " + "lambda: " * n + "0\n",
        "subscripts": lambda n: "x = " + chain("a", "[0]", n) + "\n",
        "member_calls": lambda n: chain("a", ".b()", n) + "\n",
        "dotted": lambda n: "import " + chain("a", ".b", n) + "\nx = " + chain("a", ".b", n) + "\n",
        "types": lambda n: "x: " + nest("List[", "]", n, "int") + " = 1\n",
        "binary": lambda n: "x = " + chain("1", " + 1", n) + "\n",
        "unary": lambda n: "x = " + "not " * n + "y\n",
        "classes": lambda n: indented(lambda d: f"class C{d}:", min(n, INDENT_CAP), "pass"),
        "functions": lambda n: indented(lambda d: f"def f{d}(a):", min(n, INDENT_CAP), "return f0(a)"),
        "blocks": lambda n: indented(lambda d: "if x:", min(n, INDENT_CAP), "y = x"),
    },
    "typescript": {
        "calls": lambda n: "let x = " + nest("f(", ")", n, "1") + ";\n",
        "arrays": lambda n: "let x = " + nest("[", "]", n) + ";\n",
        "objects": lambda n: "let x = " + nest("{a: ", "}", n, "1") + ";\n",
        "blocks": lambda n: "function g() " + nest("{", "}", n) + "\n",
        "functions": lambda n: nest("function f() {", "}", n) + "\n",
        "arrows": lambda n: "const f = " + "() => " * n + "0;\n",
        "classes": lambda n: "let c = " + nest("class { m() { return ", "; } }", n, "0") + ";\n",
        "namespaces": lambda n: nest("namespace A {", "}", n) + "\n",
        "generics": lambda n: "let x: " + nest("A<", ">", n, "B") + ";\n",
        "member_calls": lambda n: chain("a", ".b()", n) + ";\n",
        "dotted": lambda n: "let x: " + chain("a", ".b", n) + " = " + chain("a", ".b", n) + ";\n",
        "else_if": lambda n: "if (a) {} " + "else if (a) {} " * n + "\n",
        "ternary": lambda n: "x = " + "a ? b : " * n + "c;\n",
        "templates": lambda n: "x = " + nest("`${", "}`", n, "a") + ";\n",
    },
    "tsx": {
        "elements": lambda n: "const x = " + nest("<div>", "</div>", n) + ";\n",
        "expr_children": lambda n: "const x = " + nest("<a>{", "}</a>", n, "b") + ";\n",
        "calls": lambda n: "let x = " + nest("f(", ")", n, "1") + ";\n",
    },
    "javascript": {
        "calls": lambda n: "let x = " + nest("f(", ")", n, "1") + ";\n",
        "blocks": lambda n: "function g() " + nest("{", "}", n) + "\n",
        "functions": lambda n: nest("function f() {", "}", n) + "\n",
        "objects": lambda n: "let x = " + nest("{a: ", "}", n, "1") + ";\n",
        "classes": lambda n: "let c = " + nest("class { m() { return ", "; } }", n, "0") + ";\n",
        "member_calls": lambda n: chain("a", ".b()", n) + ";\n",
        "dotted": lambda n: "x = " + chain("a", ".b", n) + ";\n",
    },
    "jsx": {
        "elements": lambda n: "const x = " + nest("<div>", "</div>", n) + ";\n",
    },
    "svelte": {
        # Markup nesting beyond ~1,000 levels is quadratic inside the grammar itself (known).
        "markup": lambda n: nest("<div>", "</div>", min(n, 1000)) + "\n",
        "if_blocks": lambda n: nest("{#if a}", "{/if}", min(n, 1000)) + "\n",
        "script_calls": lambda n: "<script>\nlet x = " + nest("f(", ")", n, "1") + ";\n</script>\n",
        "script_functions": lambda n: "<script>\n" + nest("function f() {", "}", n) + "\n</script>\n",
        "script_chain": lambda n: "<script>\n" + chain("a", ".b()", n) + ";\n</script>\n",
        "expr": lambda n: "<p>{" + nest("f(", ")", n, "1") + "}</p>\n",
    },
    "sql": {
        "parens": lambda n: "SELECT " + nest("(", ")", n, "1") + ";\n",
        "subqueries": lambda n: "SELECT * FROM " + nest("(SELECT * FROM ", ") t", n, "x") + ";\n",
        "calls": lambda n: "SELECT " + nest("f(", ")", n, "1") + " FROM t;\n",
        "case": lambda n: "SELECT " + nest("CASE WHEN a THEN ", " END", n, "1") + " FROM t;\n",
        "binary": lambda n: "SELECT " + chain("a", " + a", n) + " FROM t;\n",
        "unions": lambda n: "SELECT 1" + " UNION SELECT 1" * n + ";\n",
        "dotted": lambda n: "SELECT " + chain("a", ".b", n) + " FROM t;\n",
    },
    "rust": {
        "calls": lambda n: "fn main() { " + nest("f(", ")", n, "1") + "; }\n",
        "blocks": lambda n: "fn main() " + nest("{", "}", n) + "\n",
        "mods": lambda n: nest("mod a {", "}", n, "fn f() {}") + "\n",
        "functions": lambda n: nest("fn f() {", "}", n) + "\n",
        "generics": lambda n: "type T = " + nest("Vec<", ">", n, "u8") + ";\n",
        "paths": lambda n: "use " + chain("a", "::b", n) + ";\nfn g() { " + chain("a", "::b", n) + "(); }\n",
        "member_calls": lambda n: "fn main() { " + chain("a", ".b()", n) + "; }\n",
        "closures": lambda n: "fn main() { let f = " + "|| " * n + "0; }\n",
        "impls": lambda n: nest("fn f() { struct S; impl S {", "} }", n) + "\n",
        "macros": lambda n: "fn main() { " + nest("m!(", ")", n) + "; }\n",
        "arrays": lambda n: "fn main() { let x = " + nest("[", "]", n) + "; }\n",
        "refs": lambda n: "fn f(x: " + "&" * n + "u8) {}\n",
    },
    "c": {
        "calls": lambda n: "int main() { " + nest("f(", ")", n, "1") + "; }\n",
        "blocks": lambda n: "int main() " + nest("{", "}", n) + "\n",
        "parens": lambda n: "int x = " + nest("(", ")", n, "1") + ";\n",
        "structs": lambda n: nest("struct a {", "} x;", n, "int y;") + "\n",
        "pointers": lambda n: "int " + "*" * n + "p;\n",
        "arrays": lambda n: "int x" + "[1]" * n + ";\n",
        "members": lambda n: "int f() { return " + chain("a", ".b", n) + chain("->c", "->d", n) + "; }\n",
        "ifdefs": lambda n: "#if A\n" * n + "int x;\n" + "#endif\n" * n,
        "casts": lambda n: "int x = " + "(int)" * n + "1;\n",
        "initializers": lambda n: "int x[] = " + nest("{", "}", n, "1") + ";\n",
    },
    "cpp": {
        "calls": lambda n: "int main() { " + nest("f(", ")", n, "1") + "; }\n",
        "blocks": lambda n: "int main() " + nest("{", "}", n) + "\n",
        "namespaces": lambda n: nest("namespace a {", "}", n, "void f();") + "\n",
        "classes": lambda n: nest("class A {", "};", n, "void f();") + "\n",
        "templates": lambda n: "using T = " + nest("A<", ">", n, "int") + ";\n",
        "qualified": lambda n: "void f() { " + chain("a", "::b", n) + "(); }\n" + "using x = " + chain("a", "::b", n) + ";\n",
        "member_calls": lambda n: "void f() { " + chain("a", ".b()", n) + chain("", "->c()", n) + "; }\n",
        "lambdas": lambda n: "auto f = " + nest("[]{ return ", "; }", n, "0") + ";\n",
        "template_decls": lambda n: "template <class T> " * n + "void f();\n",
        "pointers": lambda n: "int " + "*" * n + "p;\n",
    },
    "go": {
        "calls": lambda n: "package p\nfunc main() { " + nest("f(", ")", n, "1") + " }\n",
        "blocks": lambda n: "package p\nfunc main() " + nest("{", "}", n) + "\n",
        "func_literals": lambda n: "package p\nvar f = " + nest("func() {", "}", n) + "\n",
        "slices": lambda n: "package p\nvar x " + "[]" * n + "int\n",
        "maps": lambda n: "package p\nvar x " + "map[string]" * n + "int\n",
        "structs": lambda n: "package p\ntype T " + nest("struct { a ", " }", n, "int") + "\n",
        "member_calls": lambda n: "package p\nfunc main() { " + chain("a", ".b()", n) + " }\n",
        "dotted": lambda n: "package p\nvar x = " + chain("a", ".b", n) + "\n",
        "composite": lambda n: "package p\nvar x = " + nest("T{", "}", n) + "\n",
        "generics": lambda n: "package p\nvar x " + nest("A[", "]", n, "int") + "\n",
    },
    "java": {
        "classes": lambda n: nest("class A {", "}", n) + "\n",
        "blocks": lambda n: "class A { void m() " + nest("{", "}", n) + " }\n",
        "calls": lambda n: "class A { void m() { " + nest("f(", ")", n, "1") + "; } }\n",
        "lambdas": lambda n: "class A { Object f = " + "() -> " * n + "0; }\n",
        "generics": lambda n: "class A { " + nest("List<", ">", n, "B") + " f; }\n",
        "dotted": lambda n: "package " + chain("a", ".b", n) + ";\nimport " + chain("a", ".b", n) + ";\n",
        "member_calls": lambda n: "class A { void m() { " + chain("a", ".b()", n) + "; } }\n",
        "anonymous": lambda n: "class A { Object f = " + nest("new B() { Object g = ", "; }", n, "0") + "; }\n",
        "arrays": lambda n: "class A { int" + "[]" * n + " f; }\n",
    },
    "csharp": {
        "namespaces": lambda n: nest("namespace A {", "}", n) + "\n",
        "classes": lambda n: nest("class A {", "}", n) + "\n",
        "blocks": lambda n: "class A { void M() " + nest("{", "}", n) + " }\n",
        "calls": lambda n: "class A { void M() { " + nest("F(", ")", n, "1") + "; } }\n",
        "generics": lambda n: "class A { " + nest("List<", ">", n, "B") + " f; }\n",
        "lambdas": lambda n: "class A { object f = " + "() => " * n + "0; }\n",
        "dotted": lambda n: "using " + chain("A", ".B", n) + ";\nnamespace " + chain("A", ".B", n) + " {}\n",
        "member_calls": lambda n: "class A { void M() { " + chain("a", ".B()", n) + "; } }\n",
    },
    "kotlin": {
        "classes": lambda n: nest("class A {", "}", n) + "\n",
        "functions": lambda n: nest("fun f() {", "}", n) + "\n",
        "lambdas": lambda n: "val f = " + nest("{", "}", n) + "\n",
        "calls": lambda n: "val x = " + nest("f(", ")", n, "1") + "\n",
        "generics": lambda n: "val x: " + nest("List<", ">", n, "B") + " = y\n",
        "member_calls": lambda n: "val x = " + chain("a", ".b()", n) + "\n",
        "dotted": lambda n: "package " + chain("a", ".b", n) + "\nimport " + chain("a", ".b", n) + "\n",
    },
    "scala": {
        "objects": lambda n: nest("object A {", "}", n) + "\n",
        "defs": lambda n: "object O { " + nest("def f = {", "}", n) + " }\n",
        "calls": lambda n: "object O { val x = " + nest("f(", ")", n, "1") + " }\n",
        "generics": lambda n: "object O { val x: " + nest("List[", "]", n, "B") + " = y }\n",
        "member_calls": lambda n: "object O { val x = " + chain("a", ".b()", n) + " }\n",
        "dotted": lambda n: "package " + chain("a", ".b", n) + "\nimport " + chain("a", ".b", n) + "\n",
    },
    "ruby": {
        "classes": lambda n: "class A\n" * n + "end\n" * n,
        "modules": lambda n: "module A\n" * n + "end\n" * n,
        "defs": lambda n: "def f\n" * n + "end\n" * n,
        "blocks": lambda n: nest("f { ", " }", n, "1") + "\n",
        "calls": lambda n: "x = " + nest("f(", ")", n, "1") + "\n",
        "arrays": lambda n: "x = " + nest("[", "]", n) + "\n",
        "member_calls": lambda n: "x = " + chain("a", ".b()", n) + "\n",
        "scoped": lambda n: "x = " + chain("A", "::B", n) + "\n",
    },
    "php": {
        "functions": lambda n: "<?php\n" + nest("function f() {", "}", n) + "\n",
        "blocks": lambda n: "<?php\n" + nest("{", "}", n) + "\n",
        "calls": lambda n: "<?php\n$x = " + nest("f(", ")", n, "1") + ";\n",
        "arrays": lambda n: "<?php\n$x = " + nest("[", "]", n) + ";\n",
        "member_calls": lambda n: "<?php\n" + chain("$a", "->b()", n) + ";\n",
        "static_calls": lambda n: "<?php\n" + chain("A", "::b()", n) + ";\n",
        "names": lambda n: "<?php\nnamespace " + chain("A", "\\B", n) + ";\nuse " + chain("A", "\\B", n) + ";\n",
        "closures": lambda n: "<?php\n$f = " + nest("function() { return ", "; };", n, "0") + "\n",
    },
    "swift": {
        "classes": lambda n: nest("class A {", "}", n) + "\n",
        "functions": lambda n: nest("func f() {", "}", n) + "\n",
        "closures": lambda n: "let f = " + nest("{", "}", n) + "\n",
        "calls": lambda n: "let x = " + nest("f(", ")", n, "1") + "\n",
        "generics": lambda n: "let x: " + nest("A<", ">", n, "B") + " = y\n",
        "member_calls": lambda n: "let x = " + chain("a", ".b()", n) + "\n",
        "optional_chain": lambda n: "let x = " + chain("a", "?.b", n) + "\n",
    },
    "dart": {
        "blocks": lambda n: "void f() " + nest("{", "}", n) + "\n",
        "calls": lambda n: "var x = " + nest("f(", ")", n, "1") + ";\n",
        "parens": lambda n: "var x = " + nest("(", ")", n, "1") + ";\n",
        "closures": lambda n: "var f = " + nest("() { return ", "; }", n, "0") + ";\n",
        "generics": lambda n: "void f(" + nest("A<", ">", n, "B") + " a) {}\n",
        "member_calls": lambda n: "var x = " + chain("a", ".b()", n) + ";\n",
        "cascades": lambda n: "var x = " + chain("a", "..b()", n) + ";\n",
        "lists": lambda n: "var x = " + nest("[", "]", n) + ";\n",
    },
    "solidity": {
        "blocks": lambda n: "contract C { function f() public " + nest("{", "}", n) + " }\n",
        "calls": lambda n: "contract C { function f() public { " + nest("g(", ")", n, "1") + "; } }\n",
        "mappings": lambda n: "contract C { " + nest("mapping(uint => ", ")", n, "uint") + " m; }\n",
        "member_calls": lambda n: "contract C { function f() public { " + chain("a", ".b()", n) + "; } }\n",
        "parens": lambda n: "contract C { uint x = " + nest("(", ")", n, "1") + "; }\n",
    },
    "pascal": {
        "begins": lambda n: "program P;\nbegin\n" + nest("begin ", " end;", n) + "\nend.\n",
        "procedures": lambda n: "program P;\n" + "procedure P; " * n + "begin end; " * n + "\nbegin end.\n",
        "calls": lambda n: "program P;\nbegin\n  x := " + nest("f(", ")", n, "1") + ";\nend.\n",
        "parens": lambda n: "program P;\nbegin\n  x := " + nest("(", ")", n, "1") + ";\nend.\n",
        "dotted": lambda n: "program P;\nuses " + chain("A", ".B", n) + ";\nbegin\n  " + chain("a", ".b", n) + ";\nend.\n",
    },
    "lua": {
        "functions": lambda n: "function f() " * n + "end " * n + "\n",
        "dos": lambda n: "do " * n + "end " * n + "\n",
        "tables": lambda n: "x = " + nest("{", "}", n) + "\n",
        "calls": lambda n: "x = " + nest("f(", ")", n, "1") + "\n",
        "dotted": lambda n: "x = " + chain("a", ".b", n) + "\nfunction " + chain("a", ".b", n) + "() end\n",
        "method_calls": lambda n: chain("a", ":b()", n) + "\n",
    },
    "luau": {
        "functions": lambda n: "function f() " * n + "end " * n + "\n",
        "tables": lambda n: "x = " + nest("{", "}", n) + "\n",
        "calls": lambda n: "x = " + nest("f(", ")", n, "1") + "\n",
        "types": lambda n: "local x: " + nest("A<", ">", n, "B") + " = y\n",
        "method_calls": lambda n: chain("a", ":b()", n) + "\n",
    },
    "shell": {
        "groups": lambda n: nest("{ ", "; }", n, "true") + "\n",
        "subshells": lambda n: nest("(", ")", n, "true") + "\n",
        "substitutions": lambda n: "x=" + nest("$(", ")", n, "true") + "\n",
        "ifs": lambda n: "if true; then " * n + "true; " + "fi; " * n + "\n",
        "functions": lambda n: nest("f() { ", "; }", n, "true") + "\n",
        "pipes": lambda n: "a" + " | a" * n + "\n",
    },
    "hcl": {
        "blocks": lambda n: "a {\n" * n + "}\n" * n,
        "tuples": lambda n: "x = " + nest("[", "]", n) + "\n",
        "objects": lambda n: "x = " + nest("{a = ", "}", n, "1") + "\n",
        "calls": lambda n: "x = " + nest("f(", ")", n, "1") + "\n",
        "traversal": lambda n: "x = " + chain("a", ".b", n) + "\n",
    },
}

# Ordinary files, mutated when no corpus file of the language is found.
SAMPLES = {
    "python": "import os\nfrom a.b import c\n\nclass A(B):\n    x: int = 1\n    def m(self, y):\n        return c(y).z + os.path.join(self.x)\n\ndef main():\n    a = A()\n    for i in range(3):\n        a.m(i)\n",
    "typescript": "import { b } from './b';\nexport interface I<T> { f(x: T): T }\nexport class A extends B implements I<number> {\n  private y = 1;\n  f(x: number) { return b(x) + this.y; }\n}\nnamespace N { export const z = () => new A().f(1); }\n",
    "tsx": "import React from 'react';\nexport function App({ a }: { a: number }) {\n  const [s, set] = useState(a);\n  return <div onClick={() => set(s + 1)}><Child v={s} /></div>;\n}\n",
    "javascript": "const b = require('./b');\nclass A extends B {\n  constructor() { super(); this.x = 1; }\n  m(y) { return b.f(y, this.x); }\n}\nmodule.exports = { A };\n",
    "jsx": "export function App(props) { return <ul>{props.items.map(i => <li key={i}>{i}</li>)}</ul>; }\n",
    "svelte": "<script>\n  import Child from './Child.svelte';\n  export let name;\n  let count = 0;\n  function inc() { count += 1; }\n</script>\n<h1>Hello {name}</h1>\n{#if count > 1}<Child on:click={inc} />{/if}\n<style>h1 { color: red; }</style>\n",
    "sql": "CREATE TABLE users (id INT PRIMARY KEY, name TEXT);\nCREATE VIEW v AS SELECT u.id, count(*) FROM users u JOIN orders o ON o.uid = u.id GROUP BY u.id;\nINSERT INTO users VALUES (1, 'a');\nUPDATE users SET name = 'b' WHERE id = 1;\n",
    "rust": "use std::collections::HashMap;\nmod m { pub fn g() {} }\npub struct S<T> { x: T }\nimpl<T: Clone> S<T> {\n    pub fn new(x: T) -> Self { Self { x } }\n    fn get(&self) -> T { self.x.clone() }\n}\ntrait Tr { fn t(&self); }\nimpl Tr for S<u8> { fn t(&self) { m::g(); } }\nfn main() { let s = S::new(1u8); s.t(); let _h: HashMap<u8, u8> = HashMap::new(); }\n",
    "c": "#include <stdio.h>\nstruct P { int x; struct P *next; };\nstatic int g(struct P *p) { return p->x + p->next->x; }\nint main(int argc, char **argv) {\n  struct P a = {1, 0};\n  printf(\"%d\\n\", g(&a));\n  return 0;\n}\n",
    "cpp": "#include <vector>\nnamespace n {\ntemplate <class T> class A : public B<T> {\n public:\n  void f(T x) { v.push_back(x); g(); }\n  std::vector<T> v;\n};\n}  // namespace n\nint main() { n::A<int> a; a.f(1); }\n",
    "go": "package main\n\nimport (\n\t\"fmt\"\n\t\"net/http\"\n)\n\ntype S struct{ x int }\n\nfunc (s *S) M(y int) int { return s.x + y }\n\nfunc main() {\n\ts := &S{x: 1}\n\tfmt.Println(s.M(2))\n\thttp.HandleFunc(\"/\", nil)\n}\n",
    "java": "package a.b;\nimport java.util.List;\npublic class A extends B implements C {\n  private int x;\n  public static void main(String[] args) { new A().m(List.of(1)); }\n  void m(List<Integer> l) { this.x = l.get(0); System.out.println(x); }\n  native void n();\n  class Inner { void i() { m(null); } }\n}\n",
    "csharp": "using System;\nnamespace N.M {\n  public class A : B, I {\n    int x;\n    public static void Main(string[] args) { new A().F(1); }\n    void F(int y) { x = y; Console.WriteLine(x); }\n    class In { void G() {} }\n  }\n}\n",
    "kotlin": "package a.b\nimport c.D\nclass A(val x: Int) : B() {\n  fun m(y: Int): Int = x + y\n  companion object { fun make() = A(1) }\n}\nfun main() { println(A.make().m(2)) }\n",
    "scala": "package a\nimport b.C\nobject Main extends App {\n  class A(x: Int) extends B { def m(y: Int): Int = x + y }\n  val a = new A(1)\n  println(a.m(2))\n}\n",
    "ruby": "require 'json'\nmodule M\n  class A < B\n    X = 1\n    def m(y)\n      @z = y\n      JSON.parse(y).each { |k| puts k }\n    end\n  end\nend\nM::A.new.m('{}')\n",
    "php": "<?php\nnamespace App;\nuse Foo\\Bar;\nclass A extends B implements I {\n  private $x;\n  public function m($y) { $this->x = Bar::make($y); return strlen($y); }\n}\nfunction f() { return (new A())->m('a'); }\n",
    "swift": "import Foundation\nprotocol P { func f() }\nclass A: B, P {\n  var x = 1\n  func f() { print(x); g(x: x) }\n}\nextension A { func h() { self.f() } }\nlet a = A()\na.f()\n",
    "dart": "import 'dart:math' as math;\nmixin M on B { void m() {} }\nclass A extends B with M implements C {\n  int x = 1;\n  A(this.x);\n  int f(int y) { x += y; return math.max(x, g(y)); }\n}\nenum E { a, b }\nvoid main() { A(1).f(2); }\n",
    "solidity": "pragma solidity ^0.8.0;\nimport './B.sol';\ncontract A is B {\n  uint x;\n  mapping(address => uint) bal;\n  function f(uint y) public returns (uint) { x = y; return g(y) + bal[msg.sender]; }\n}\n",
    "pascal": "program P;\nuses SysUtils;\ntype TA = class\n  procedure M;\nend;\nprocedure TA.M;\nbegin\n  WriteLn('a');\nend;\nvar a: TA;\nbegin\n  a := TA.Create;\n  a.M;\nend.\n",
    "lua": "local m = require('m')\nlocal A = {}\nfunction A.new(x) return setmetatable({x = x}, A) end\nfunction A:m(y) return self.x + m.f(y) end\nlocal a = A.new(1)\nprint(a:m(2))\n",
    "luau": "local m = require(script.m)\ntype T = { x: number }\nlocal function f(t: T): number return t.x + m.g() end\nprint(f({x = 1}))\n",
    "shell": "#!/bin/bash\nset -e\nf() { local x=$1; echo \"$x\" | grep a; }\nfor i in 1 2; do f \"$i\"; done\nif [ -f a ]; then source ./b.sh; fi\n",
    "hcl": "variable \"x\" { default = 1 }\nresource \"aws_s3_bucket\" \"b\" {\n  bucket = var.x\n  tags = { a = local.y }\n}\nmodule \"m\" { source = \"./m\" }\n",
}

def language_extensions():
    """Each language's extensions, from the rows of src/languages.def."""
    text = open(os.path.join(ROOT, "src", "core", "languages.def"), encoding="utf-8").read()
    rows = re.findall(r'^VORNIK_LANGUAGE\(\w+, "(\w+)", \w+, ([^)]*)\)', text, re.M)
    return {tag: ["." + ext for ext in re.findall(r'"(\w+)"', exts)] for tag, exts in rows}


# A language's corpus files are found by any of its extensions; generated inputs take the first.
# The grammar variants of a language (the samples above) go by the extension that picks them.
CORPUS_EXTENSIONS = {**language_extensions(), "tsx": [".tsx"], "jsx": [".jsx"]}
EXTENSIONS = {lang: exts[0] for lang, exts in CORPUS_EXTENSIONS.items()}


# --- the child ----------------------------------------------------------------------------------

def mutate(data, rng):
    """One to a few random edits: truncation, inserted or deleted bytes, invalid UTF-8."""
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.choice(["truncate", "insert", "delete", "invalid_utf8", "duplicate", "brackets"])
        at = rng.randint(0, len(data)) if data else 0
        if kind == "truncate":
            del data[at:]
        elif kind == "insert":
            data[at:at] = bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 8)))
        elif kind == "delete":
            del data[at:at + rng.randint(1, 16)]
        elif kind == "invalid_utf8":
            data[at:at] = rng.choice([b"\xff", b"\xc3", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xe2\x82", b"\x00"])
        elif kind == "duplicate":
            end = min(len(data), at + rng.randint(1, 64))
            data[at:at] = data[at:end]
        else:
            data[at:at] = rng.choice([b"(", b")", b"{", b"}", b"[", b"]", b"<", b">", b"\"", b"'", b"`", b"/*", b"\n"])
    return bytes(data)


def soup(data, rng):
    """Tokens of the file in a random order and grouping: odd but token-plausible text."""
    tokens = re.findall(rb"\w+|\S", data) or [b"x"]
    out = []
    for _ in range(rng.randint(20, 600)):
        if rng.random() < 0.3:  # a run of the original order keeps some structure
            at = rng.randrange(len(tokens))
            out.extend(tokens[at:at + rng.randint(1, 30)])
        else:
            out.append(rng.choice(tokens))
        out.append(rng.choice([b" ", b" ", b"\n", b"", b"\n    ", b"\t"]))
    return b"".join(out)


def corpus_files(lang, dirs, limit=12):
    exts = tuple(CORPUS_EXTENSIONS[lang])
    found = []
    for base in dirs:
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if not d.startswith(("build", "."))]
            for name in filenames:
                path = os.path.join(dirpath, name)
                if name.endswith(exts) and os.path.getsize(path) <= 200_000:
                    found.append(path)
    found.sort()
    random.Random(lang).shuffle(found)
    return found[:limit]


def make_input(lang, gen, levels, seed, corpus):
    """-> (path, source). gen "mutate:<file or sample>" edits an ordinary file, "soup:..." reshuffles its tokens."""
    path = "stress/input" + EXTENSIONS[lang]
    if gen.startswith(("mutate:", "soup:")):
        kind, origin = gen.split(":", 1)
        data = SAMPLES[lang].encode() if origin == "sample" else open(origin, "rb").read()
        data = (mutate if kind == "mutate" else soup)(data, random.Random(seed))
        try:
            return path, data.decode("utf-8")
        except UnicodeDecodeError:
            # The module takes str only: lone surrogates test its encoding error, latin-1 odd text.
            return path, data.decode("utf-8", "surrogateescape") if seed % 2 else data.decode("latin-1")
    return path, GENERATORS[lang][gen](levels)


def run_road(path, source):
    import vornik

    facts = vornik.extract(path, source)
    for tier in ("name", "scope"):
        graph = vornik.build_graph([facts], tier)
        index = vornik.GraphIndex(graph)
        for symbol in graph["symbols"][:5]:
            sid = symbol["id"]
            index.symbol(sid)
            index.symbols_named(symbol["name"])
            index.ids_with_scip(sid["scip"])
            index.incoming(sid, 50)
            index.outgoing(sid, 50)
            index.impact(sid, 3, 50)
    return len(facts["symbols"]), len(facts["references"])


def child(specs, mem_gib, timeout, corpus):
    import vornik  # noqa: F401  (fails the batch loudly when the module is not on the path)

    resource.setrlimit(resource.RLIMIT_AS, (mem_gib << 30, mem_gib << 30))
    for spec in specs:
        lang, gen, levels, seed = spec
        print("BEGIN " + json.dumps(spec), flush=True)
        path, source = make_input(lang, gen, levels, seed, corpus)
        size = len(source)
        # No handlers: a hang ends the process with SIGXCPU (CPU time, so a loaded machine does not
        # count), or SIGALRM as a wall-clock backstop.
        usage = resource.getrusage(resource.RUSAGE_SELF)
        spent = int(usage.ru_utime + usage.ru_stime)
        resource.setrlimit(resource.RLIMIT_CPU, (spent + timeout, resource.RLIM_INFINITY))
        signal.alarm(timeout * 4)
        try:
            outcome = ("ok", run_road(path, source))
        except (ValueError, TypeError) as error:
            outcome = ("clean", f"{type(error).__name__}: {str(error)[:300]}")
        except MemoryError:
            outcome = ("memory", "MemoryError")
        except BaseException as error:  # anything else is a fault of the module
            outcome = ("other", f"{type(error).__name__}: {str(error)[:300]}")
        signal.alarm(0)
        print("END " + json.dumps({"spec": spec, "size": size, "outcome": outcome}), flush=True)


# --- the parent ---------------------------------------------------------------------------------

def run_batch(specs, args):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", json.dumps(specs),
           "--mem-gib", str(args.mem_gib), "--timeout", str(args.timeout)]
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout * 4 * len(specs) + 30)
        out, rc, err = done.stdout, done.returncode, done.stderr
    except subprocess.TimeoutExpired as expired:
        out, rc, err = (expired.stdout or b"").decode() if isinstance(expired.stdout, bytes) else (expired.stdout or ""), "timeout", ""
    results, pending = [], None
    for line in out.splitlines():
        if line.startswith("BEGIN "):
            pending = json.loads(line[6:])
        elif line.startswith("END "):
            results.append(json.loads(line[4:]))
            pending = None
    if pending is not None or rc not in (0,):
        if pending is None and rc != 0:
            results.append({"spec": specs[-1], "size": -1, "outcome": ("exit", f"rc={rc} {err[-500:]}")})
        elif pending is not None:
            name = f"signal {signal.Signals(-rc).name}" if isinstance(rc, int) and rc < 0 else f"rc={rc}"
            results.append({"spec": pending, "size": -1, "outcome": ("crash", f"{name} {err[-800:]}")})
            rest = specs[specs.index(pending) + 1:]
            if rest:
                results.extend(run_batch(rest, args))
    return results


def classify(result):
    kind, detail = result["outcome"]
    lang, gen, levels, seed = result["spec"]
    normal = gen.startswith(("mutate:", "soup:")) or (0 <= result["size"] <= NORMAL_BYTES)
    if kind in ("crash", "memory", "other", "exit"):
        return "FAULT"
    if kind == "clean" and detail.startswith("ValueError: malformed file facts"):
        return "FAULT" if normal else "limit"
    if kind == "clean" and not detail.startswith("ValueError: unsupported language"):
        return "clean"
    return "ok" if kind == "ok" else "unserved"


def served_languages():
    import vornik

    served = []
    for lang, sample in SAMPLES.items():
        try:
            vornik.extract("probe" + EXTENSIONS[lang], sample)
            served.append(lang)
        except ValueError as error:
            if not str(error).startswith("unsupported language"):
                served.append(lang)
    return served


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--child")
    parser.add_argument("--replay", help="LANG:GEN:LEVELS:SEED")
    parser.add_argument("--levels", default="100000,1000000")
    parser.add_argument("--langs")
    parser.add_argument("--gens", help="only these generators (comma list)")
    parser.add_argument("--mutations", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--mem-gib", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--corpus", nargs="*", default=[os.path.join(ROOT, "tests")])
    args = parser.parse_args()

    if args.child:
        child([tuple(s) for s in json.loads(args.child)], args.mem_gib, args.timeout, args.corpus)
        return
    if args.replay:
        lang, rest = args.replay.split(":", 1)
        gen, levels, seed = rest.rsplit(":", 2)
        specs = [[lang, gen, int(levels), int(seed)]]
        for result in run_batch(specs, args):
            print(classify(result), json.dumps(result))
        return

    langs = args.langs.split(",") if args.langs else served_languages()
    levels = [int(x) for x in args.levels.split(",") if x]
    rng = random.Random(args.seed)
    batches = []
    for lang in langs:
        for gen in GENERATORS.get(lang, {}):
            if args.gens and gen not in args.gens.split(","):
                continue
            for n in [200] + levels:  # a small depth first: its facts must validate
                batches.append([[lang, gen, n, args.seed]])
        if args.mutations:
            origins = ["sample"] + corpus_files(lang, args.corpus)
            specs = [[lang, rng.choice(["mutate:", "soup:"]) + rng.choice(origins), 0, rng.randrange(1 << 30)]
                     for _ in range(args.mutations)]
            batches.extend(specs[i:i + 20] for i in range(0, len(specs), 20))
    print(f"languages: {', '.join(langs)}; {len(batches)} batches", flush=True)

    faults, limits, cleans, counts = [], [], {}, {}
    with ThreadPoolExecutor(args.jobs) as pool:
        for future in as_completed([pool.submit(run_batch, b, args) for b in batches]):
            for result in future.result():
                verdict = classify(result)
                counts[verdict] = counts.get(verdict, 0) + 1
                lang, gen, n, seed = result["spec"]
                tag = f"{lang}:{gen}:{n}:{seed}"
                if verdict == "FAULT":
                    faults.append((tag, result["outcome"]))
                    print(f"FAULT {tag} size={result['size']} {result['outcome']}", flush=True)
                elif verdict == "limit":
                    limits.append((tag, result["outcome"][1]))
                elif verdict == "clean":
                    # Clean errors grouped by their text without the path, to spot odd ones.
                    text = result["outcome"][1].replace("stress/input" + EXTENSIONS[lang], "<file>")[:120]
                    text = re.sub(r"\\udc[0-9a-f]{2}|\d+", "#", text)
                    cleans.setdefault(text, []).append(tag)
    print("counts:", counts)
    for text, tags in sorted(cleans.items(), key=lambda item: -len(item[1])):
        print(f"clean x{len(tags)}: {text}  e.g. {tags[0]}")
    for tag, detail in limits:
        print(f"limit {tag}: {detail[:160]}")
    print(f"{len(faults)} fault(s)")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
