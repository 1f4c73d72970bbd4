"""Inputs that once ended the process inside a bundled scanner (a failed assert of the runtime or a
grammar aborts it): each gives facts. Each runs in a child process, so that an abort fails its test
instead of ending the run."""
import os
import subprocess
import sys

import pytest

import vornik

CHILD = """
import sys, vornik
facts = vornik.extract(sys.argv[1], sys.stdin.read())
print(" ".join(sorted(symbol["name"] for symbol in facts["symbols"])))
"""


def symbols_in_a_child(name, text):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.path.dirname(vornik.__file__),
                                                                     os.environ.get("PYTHONPATH")])))
    child = subprocess.run([sys.executable, "-c", CHILD, name], input=text, capture_output=True, text=True,
                           env=env, timeout=60)
    assert child.returncode == 0, f"exit status {child.returncode}: {child.stderr.strip()[-300:]}"
    return child.stdout.split()


@pytest.mark.parametrize(
    "name, text, symbols",
    [
        # A heredoc word of 256 bytes or more was saved with a length of one byte.
        ("a.rb", "<<" + "A" * 256, []),
        ("a.rb", "x = <<~" + "A" * 300 + "\n  def inner; end\n  " + "A" * 300 + "\ndef after; end\n", ["after"]),
        ('a.rb', 'x = 1\nlines = []\nlines <<"' + "y" * 300 + '"\n', []),
        # A word of 1,019 bytes wrote one byte past the runtime's buffer for a saved state.
        ("a.rb", "x = <<" + "A" * 1_019 + "\nbody\n" + "A" * 1_019 + "\n", []),
    ],
    ids=["heredoc-256", "squiggly-heredoc-300", "shovel-long-word", "heredoc-1019"],
)
def test_long_heredoc_words_give_facts(name, text, symbols):
    assert set(symbols) <= set(symbols_in_a_child(name, text))
