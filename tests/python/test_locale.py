"""The facts of a text never depend on the process's locale: the grammars' scanners classify
characters with tables of their own, not with the C library's functions that follow LC_CTYPE. Each
text is extracted in this process under "C" and under "C.UTF-8", the caller's locale restored
after."""
import locale
import pathlib

import pytest

import vornik
from conftest import NotTracked, tracked_files
from sweep_worker import LOCALES, under_each_locale

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"


def facts_under_each_locale(name, text):
    """The facts (or the error's text) of `text`, by locale."""

    def extract():
        try:
            return vornik.extract(name, text)
        except ValueError as error:
            return str(error)

    answers = under_each_locale(extract)
    if answers is None:
        pytest.skip(f"a locale of {', '.join(LOCALES)} is missing on this machine")
    return answers


def names(facts, kind):
    return sorted(symbol["name"] for symbol in facts["symbols"] if symbol["kind"] == kind)


# (regression input, the symbols (kind, names) it gives): each reads one non-ASCII letter where the
# language takes it as a letter.
REGRESSIONS = [
    ("ruby_heredoc_word_nonascii.rb", "Method", ["after"]),  # the body `def inner` is text
    ("ruby_heredoc_word_truncated.rb", "Method", ["after"]),  # the word `Ł` is not `A`
    ("svelte_tag_nonascii.svelte", "Function", ["after"]),
]


@pytest.mark.parametrize("name, kind, expected", REGRESSIONS)
def test_non_ascii_letters_read_alike_under_any_locale(name, kind, expected):
    text = (DATA / "regressions" / name).read_text(encoding="utf-8")
    answers = facts_under_each_locale(name, text)
    assert answers["C"] == answers["C.UTF-8"]
    assert names(answers["C"], kind) == expected


# (file name, text, a fact of its right reading, or "no " and one of the wrong reading) where a
# scanner classed a character past ASCII by the locale: a name that begins with a keyword and goes
# on past ASCII is that name, and a space past ASCII is a space, as under C.UTF-8.
TEXTS = [
    ("a.kt", "fun f() {\n    val x = a\n    inédit()\n}\n", "Call inédit"),  # not `in`
    ("a.swift", "let total = count\nasíncrono()\n", "Call asíncrono"),  # not `as`
    ("a.ts", "class A {\n  n = 1\n  inútil() {}\n}\n", "Method inútil"),  # not `in`
    ("a.cs", 'class A { string s =\u3000"""\n  void Inner() {}\n  """; void After() {} }\n', "Method After"),
    ("a.lua", "local t = {\u3000--[[ a ]]\n  n = 1,\n}\n", "Static n"),
    ("a.luau", "local t = {\u3000--[[ a ]]\n  n = 1,\n}\n", "Static n"),
    ("a.dart", "void f(int a,\u3000/* a */ int b) {}\n", "no TypeRef a"),  # the comment is no code
]


@pytest.mark.parametrize("name, text, fact", TEXTS)
def test_names_and_spaces_past_ascii_read_alike_under_any_locale(name, text, fact):
    answers = facts_under_each_locale(name, text)
    assert answers["C"] == answers["C.UTF-8"]
    facts = answers["C"]
    read = [f"{s['kind']} {s['name']}" for s in facts["symbols"]] + [f"{r['role']} {r['name']}" for r in facts["references"]]
    if fact.startswith("no "):
        assert fact[3:] not in read
    else:
        assert fact in read


# A space or a letter past ASCII where the Shell, PHP and HCL scanners look for one. None of the
# three languages reads an ideographic space as white space, so the line it opens ends no heredoc;
# Shell reads no letter past ASCII in a variable's name, so `naïve=1` is a command.
SPACES_AND_NAMES = [
    pytest.param("a.sh", "cat <<EOF\n\u3000EOF\nfunction inner { :; }\nEOF\nfunction after { :; }\n", "Function",
                 ["after"], id="shell-heredoc-end"),
    pytest.param("a.sh", "naïve=1\nf() { :; }\n", "Function", ["f"], id="shell-name"),
    pytest.param("a.php", "<?php\n$s = <<<END\n\u3000END;\nfunction inner() {}\nEND;\nfunction after() {}\n",
                 "Function", ["after"], id="php-heredoc-end"),
    pytest.param("a.tf", 'x = <<EOT\n\u3000EOT\nresource "a" "inner" {}\nEOT\nresource "a" "after" {}\n', "Resource",
                 ["after"], id="hcl-heredoc-end"),
]


@pytest.mark.parametrize("name, text, kind, expected", SPACES_AND_NAMES)
def test_spaces_and_names_past_ascii_read_alike_under_any_locale(name, text, kind, expected):
    answers = facts_under_each_locale(name, text)
    assert answers["C"] == answers["C.UTF-8"]
    assert names(answers["C"], kind) == expected


def small_tracked_files(max_bytes=60_000):
    try:
        listed = tracked_files("tests/data", "scripts")
    except NotTracked as error:
        return [pytest.param(None, marks=pytest.mark.skip(reason=str(error)), id="untracked")]
    found = []
    for name in listed:
        path = ROOT / name
        if vornik.language_of(name) and path.is_file() and path.stat().st_size <= max_bytes:
            found.append(name)
    return found


# A real file with its letters put out of ASCII (`e` becomes `é`, `o` becomes `ö`, a `_` in a name
# becomes `ñ`): every scanner meets letters past ASCII in words, names, tags and heredocs.
@pytest.mark.parametrize("name", small_tracked_files())
def test_a_file_with_non_ascii_letters_reads_alike_under_any_locale(name):
    text = (ROOT / name).read_bytes().decode("utf-8", errors="replace")
    text = text.replace("e", "é").replace("o", "ö").replace("_", "ñ")
    answers = facts_under_each_locale(pathlib.PurePath(name).name, text)
    assert answers["C"] == answers["C.UTF-8"]


def test_the_callers_locale_is_left_as_it_was():
    before = locale.setlocale(locale.LC_CTYPE)
    facts_under_each_locale("a.rb", "x = <<ÉND\nÉND\n")
    assert locale.setlocale(locale.LC_CTYPE) == before
