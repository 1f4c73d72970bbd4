"""Every hostile input of tests/data/hostile/, whole, each in a child process of its own with a time
and an address-space limit: facts or the parse error, never a crash, a hang, a runaway of memory
or any other exception. Valid code, and the shapes whose parse error was itself the fault, give
facts."""
import json
import pathlib
import signal
import subprocess
import sys

import pytest

import vornik
from conftest import child_env

HOSTILE = pathlib.Path(__file__).resolve().parents[1] / "data" / "hostile"
INPUTS = sorted(path.name for path in HOSTILE.iterdir() if path.is_file()) if HOSTILE.is_dir() else []

# Hang limits, far above what any input takes: the parse budget allows 1 s + 1 s per 100 KB.
LIMIT_BASE, LIMIT_PER_100KB = 10.0, 30.0
ADDRESS_SPACE = 4 << 30

GIVE_FACTS = {
    "cpp-raw-delimiter-16.cpp", "dart-one-line-calls.dart", "hcl-heredoc-128.tf", "hcl-heredoc-broken-template.tf",
    "hcl-nested-interp-unclosed.tf", "hcl-quoted-missing-brace.tf", "java-one-bad-member.java",
    "kotlin-eof-annotation.kt", "kotlin-eof-at.kt", "kotlin-eof-getter-annotation.kt", "php-heredoc-255.php",
    "python-indent-65536.py", "python-nested-512.py", "ruby-heredoc-256.rb", "ruby-shovel-long-word.rb",
    "shell-327-heredocs.sh", "shell-brace-high-code-point.sh", "shell-brace-icons.sh", "shell-heredoc-1017.sh",
    "svelte-element-depth-1020.svelte", "svelte-else-blocks-1000.svelte",
}

# Inputs built around a long literal, a deep block or deep nesting name the text inside it
# `inside_marker`, which is never a symbol nor a reference, and define a name after it, which is a
# symbol wherever they give facts: a definition lost, or read as a reference, never is right.
KEEP_AFTER_MARKER = {
    "cpp-raw-delimiter-16.cpp": "marker_fn", "csharp-interp-depth-256.cs": "marker_fn",
    "hcl-heredoc-128.tf": "after_marker", "hcl-heredoc-broken-template.tf": "after_marker",
    "hcl-nested-interp-unclosed.tf": "this", "hcl-quoted-missing-brace.tf": "after",
    "php-heredoc-255.php": "after_marker", "python-indent-65536.py": "after_marker",
    "python-nested-512.py": "after_marker", "shell-heredoc-1017.sh": "after_marker",
    "svelte-element-depth-1020.svelte": "marker_fn",
}

# Inputs that faulted in some processes only, as the address layout fell (a lookahead past 255 given
# to `isdigit` read outside the C library's table): each runs this many times.
LAYOUT_RUNS = {"shell-brace-high-code-point.sh": 12, "shell-brace-icons.sh": 12}

# Read as the bytes were found: UTF-8 with replacement, the JSX input as Latin-1 (it hung only so).
CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (int(sys.argv[4]),) * 2)
import vornik
path, name, module = sys.argv[1:4]
if vornik.__file__ != module:
    sys.exit(f"imported {vornik.__file__}, not {module}")
with open(path, "rb") as file:
    text = file.read().decode("latin-1" if name.endswith(".jsx") else "utf-8", errors="replace")
try:
    facts = vornik.extract(name, text)
except ValueError as error:
    print(json.dumps({"error": str(error)}))
else:
    print(json.dumps({"file": facts["file"], "lang": facts["lang"],
                      "symbols": sorted(symbol["name"] for symbol in facts["symbols"]),
                      "references": sorted({reference["name"] for reference in facts["references"]})}))
"""


def extract_in_child(path, name):
    """The child's answer as a dict, or the fault that stopped it."""
    limit = LIMIT_BASE + LIMIT_PER_100KB * path.stat().st_size / 100_000
    command = [sys.executable, "-c", CHILD, str(path), name, vornik.__file__, str(ADDRESS_SPACE)]
    try:
        child = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=limit,
                               env=child_env())
    except subprocess.TimeoutExpired:
        return None, f"no answer within {limit:.0f} s"
    tail = " | ".join(child.stderr.strip().splitlines()[-3:])
    if child.returncode < 0:
        return None, f"killed by {signal.Signals(-child.returncode).name}: {tail}"
    if child.returncode > 0:
        return None, f"exit status {child.returncode}: {tail}"
    return json.loads(child.stdout), None


@pytest.mark.parametrize("name", INPUTS)
def test_hostile_input_gives_facts_or_the_parse_error(name):
    answer, fault = extract_in_child(HOSTILE / name, name)
    if fault is not None:
        pytest.fail(f"{name}: {fault}", pytrace=False)
    if "error" in answer:
        if name in GIVE_FACTS:
            pytest.fail(f"{name}: ValueError {answer['error']!r} where it gives facts", pytrace=False)
        assert answer["error"].startswith("parse error in `"), answer["error"]
    else:
        assert (answer["file"], answer["lang"]) == (name, vornik.language_of(name))
        assert "inside_marker" not in answer["symbols"] + answer["references"]
        assert name not in KEEP_AFTER_MARKER or KEEP_AFTER_MARKER[name] in answer["symbols"], answer


# Address space layout randomisation places the library anew in each process.
@pytest.mark.parametrize("name", sorted(LAYOUT_RUNS))
def test_input_gives_facts_in_every_address_layout(name):
    for run in range(LAYOUT_RUNS[name]):
        answer, fault = extract_in_child(HOSTILE / name, name)
        if fault is not None:
            pytest.fail(f"{name}, run {run + 1}: {fault}", pytrace=False)
        assert "error" not in answer, answer


def test_the_tables_name_inputs_that_exist():
    assert len(INPUTS) >= 20, f"the hostile inputs are missing from {HOSTILE}"
    assert all(vornik.language_of(name) for name in INPUTS)
    assert GIVE_FACTS | set(KEEP_AFTER_MARKER) | set(LAYOUT_RUNS) <= set(INPUTS)
