"""Inputs that once ended the process inside a bundled scanner (a failed assert of the runtime or a
grammar aborts it): each gives facts, or the parse error where the scanner's state cannot be saved.
Each runs in a child process, so that an abort fails its test instead of ending the run."""
import json
import subprocess
import sys

import pytest

import vornik
from conftest import child_env

CHILD = """
import json, sys, vornik
try:
    facts = vornik.extract(sys.argv[1], sys.stdin.read())
except ValueError as error:
    print(json.dumps({"error": str(error)}))
else:
    read = [f"{s['kind']} {s['name']}" for s in facts["symbols"]]
    read += [f"{r['role']} {r['name']}" for r in facts["references"]]
    print(json.dumps({"read": sorted(read)}))
"""


def answer_in_a_child(name, text):
    """{"read": the symbols ("Kind name") and references ("Role name"), sorted}, or {"error": the
    ValueError's text}."""
    child = subprocess.run([sys.executable, "-c", CHILD, name], input=text, capture_output=True, text=True,
                           env=child_env(), timeout=60)
    assert child.returncode == 0, f"exit status {child.returncode}: {child.stderr.strip()[-300:]}"
    return json.loads(child.stdout)


@pytest.mark.parametrize(
    "name, text, read",
    [
        # A heredoc word of 256 bytes or more was saved with a length of one byte.
        ("a.rb", "<<" + "A" * 256, ["Module a"]),
        # The body, `def inner`, is text.
        ("a.rb", "x = <<~" + "A" * 300 + "\n  def inner; end\n  " + "A" * 300 + "\ndef after; end\n",
         ["Method after", "Module a"]),
        # The grammar reads `lines <<"y"` as a call of `lines` with a heredoc, whatever the word's length
        # (it does not know that `lines` is a local variable, which makes Ruby read `<<`).
        ('a.rb', 'x = 1\nlines = []\nlines <<"' + "y" * 300 + '"\n', ["Call lines", "Module a", "Write lines"]),
    ],
    ids=["heredoc-256", "squiggly-heredoc-300", "shovel-long-word"],
)
def test_long_heredoc_words_give_facts(name, text, read):
    assert answer_in_a_child(name, text) == {"read": read}


# A word of 1,019 bytes wrote one byte past the runtime's buffer for a saved state; past 1,017 bytes
# the state does not fit, and the heredoc's body was read as code once the state was dropped.
@pytest.mark.parametrize("length", [1_018, 1_019, 5_000])
def test_a_heredoc_word_too_long_to_save_gives_the_parse_error(length):
    word = "A" * length
    text = f"x = <<{word}\ndef inner; end\n{word}\ndef after; end\n"
    assert answer_in_a_child("a.rb", text) == {"error": "parse error in `a.rb`"}


# C# saves four bytes for each open interpolated string: 255 fit. A deeper state was saved as none,
# and the declarations from the string on were lost, or read as references.
@pytest.mark.parametrize("depth", [255, 256, 1_000])
def test_interpolation_too_deep_to_save_gives_the_parse_error(depth):
    text = "class A { string s = " + '$"{' * depth + "1" + '}"' * depth + "; }\nclass B { void after() {} }\n"
    answer = answer_in_a_child("a.cs", text)
    if depth <= 255:
        assert {"Class A", "Method after"} <= set(answer["read"])
    else:
        assert answer == {"error": "parse error in `a.cs`"}
