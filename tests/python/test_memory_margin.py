"""The room the module leaves under an address-space or data limit: a caller that keeps every result
and makes a little memory of its own between calls finds it there. Each case runs in a child
interpreter whose soft limit is set a few MiB above what the process is charged with."""
import json
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import child_env

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="reads the address space from /proc")

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"

# The repository's source files that give facts (hostile/ holds files made to fail), eight times
# over: enough kept results to pass a limit of 40 MiB.
FILES = sorted(str(path) for folder in ("dart", "hcl", "memory", "regressions") for path in (DATA / folder).rglob("*.*")
               if path.suffix not in {".md", ".txt", ".gitattributes"} and "LICENSE" not in path.name) * 8

# argv = the limit (AS or DATA), the room in MiB, then the files. The caller's own allocation, a
# list of 2,000 short strings after each call, failed 109 to 191 times in 284 calls: the module
# took the process up to the limit and left it there.
KEEPS_EVERY_RESULT = """
import json, resource, sys
import vornik

kind, room, paths = sys.argv[1], int(sys.argv[2]) << 20, sys.argv[3:]
texts = [(path.rsplit("/", 1)[-1], open(path, encoding="utf-8").read()) for path in paths]
kept = [None] * len(texts)
counts = {"facts": 0, "refused": 0, "own": 0, "other": 0}
resource_id, charged = {"AS": (resource.RLIMIT_AS, "VmSize:"), "DATA": (resource.RLIMIT_DATA, "VmData:")}[kind]
with open("/proc/self/status") as status:
    now = next(int(line.split()[1]) * 1024 for line in status if line.startswith(charged))
resource.setrlimit(resource_id, (now + room, resource.RLIM_INFINITY))
def call(at, name, text):
    try:
        kept[at] = vornik.extract(name, text)
        return "facts"
    except MemoryError:
        return "refused"
    except ValueError as error:
        return "refused" if str(error).startswith("parse error in") else "other"

for at, (name, text) in enumerate(texts):
    try:  # a MemoryError here is the caller's own: in its handling of the outcome, or its list
        counts[call(at, name, text)] += 1
        mine = [f"s{i}" * 3 for i in range(2_000)]
    except MemoryError:
        counts["own"] += 1
resource.setrlimit(resource_id, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(json.dumps(counts))
"""


@pytest.mark.parametrize("room_mib", [20, 40])
@pytest.mark.parametrize("kind", ["AS", "DATA"])
def test_a_caller_keeping_every_result_still_finds_room_of_its_own(kind, room_mib):
    child = subprocess.run([sys.executable, "-c", KEEPS_EVERY_RESULT, kind, str(room_mib), *FILES],
                           capture_output=True, text=True, env=child_env(), timeout=300)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    counts = json.loads(child.stdout)
    assert counts["own"] == 0 and counts["other"] == 0, counts
    # The limit was reached, and calls before it gave their facts.
    assert counts["refused"] > 0 and counts["facts"] > 0, counts


# argv = the limit (AS or DATA), the room in tenths of a MiB, "thread" or "caller", the file's name
# and text: six calls of the same small file, each result dropped. Just above the margin the
# outcomes went facts, MemoryError, parse error, MemoryError... for ever: the parser's reserve,
# mapped by the first call, was charged to the next, and a parse that ran out kept a chunk pooled
# for the call after it.
SAME_CALL_SIX_TIMES = """
import json, resource, sys, threading
import vornik

kind, room, where, name, text = sys.argv[1], int(sys.argv[2]) * (1 << 20) // 10, sys.argv[3], sys.argv[4], sys.argv[5]
resource_id, charged = {"AS": (resource.RLIMIT_AS, "VmSize:"), "DATA": (resource.RLIMIT_DATA, "VmData:")}[kind]
with open("/proc/self/status") as status:
    now = next(int(line.split()[1]) * 1024 for line in status if line.startswith(charged))
threading.stack_size(256 << 10)
resource.setrlimit(resource_id, (now + room, resource.RLIM_INFINITY))
outcomes = []
def calls():
    for _ in range(6):
        try:
            result = vornik.extract_with_bindings(name, text)
            outcomes.append("facts")
            del result
        except MemoryError:
            outcomes.append("MemoryError")
        except ValueError as error:
            outcomes.append("parse error" if str(error).startswith("parse error in") else repr(error))
if where == "thread":  # started under the limit
    thread = threading.Thread(target=calls)
    thread.start()
    thread.join()
else:
    calls()
print(json.dumps(outcomes))
"""

# Each file, and the rooms (in tenths of a MiB) around the least in which its first call gives facts.
SMALL_FILES = {
    "a.tf": ('resource "aws_instance" "web" {\n  ami = var.ami\n}\n', range(72, 112, 4)),
    "a.sql": ("CREATE TABLE users (id INT);\nSELECT id FROM users;\n", range(72, 112, 4)),
    "a.svelte": ("<script>\nfunction main() { helper(1); }\nfunction helper(x) {}\n</script>\n<p>{main()}</p>\n",
                 range(110, 150, 4)),
}


@pytest.mark.parametrize("where", ["caller", "thread"])
@pytest.mark.parametrize("kind", ["AS", "DATA"])
@pytest.mark.parametrize("name", sorted(SMALL_FILES))
def test_the_same_call_made_again_near_the_margin_fares_alike(name, kind, where):
    """Each room, a fresh child: every call of the six gives what the first gave."""
    text, rooms = SMALL_FILES[name]
    seen = set()
    for room in rooms:
        child = subprocess.run([sys.executable, "-c", SAME_CALL_SIX_TIMES, kind, str(room), where, name, text],
                               capture_output=True, text=True, env=child_env(), timeout=300)
        assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
        outcomes = json.loads(child.stdout)
        assert len(set(outcomes)) == 1, (room / 10, outcomes)
        seen.add(outcomes[0])
    assert "facts" in seen, seen
