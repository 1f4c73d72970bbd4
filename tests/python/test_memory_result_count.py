"""What a call is counted as against the room: what its result made, not a whole batch. Each case
runs in a child interpreter; the count is read from the read system calls the room's readings make."""
import os

import pytest

from test_memory import run_child

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/io"), reason="reads the process's limits from /proc")


# --- light queries: each charged what it made ---------------------------------------------------------

# A reading of the room opens and reads the files that show the limits: a call that makes read
# system calls (/proc/self/io's syscr, read before and after it) read the room. Counted over 1,000
# calls of each light query, under an address-space limit far above what the process maps, so that
# the room is large and read as its count asks for.
READINGS_OF_LIGHT_QUERIES = """
def reads():
    with open("/proc/self/io") as io:
        return next(int(line.split()[1]) for line in io if line.startswith("syscr:"))

def calls_reading(query, calls=1000):
    readings = 0
    for _ in range(calls):
        before = reads()
        query()
        readings += reads() - before > idle
    return readings

sources = {f"m{i}.py": "".join(f"def f{k}_{i}():\\n    f{(k + 1) % 5}_{i}()\\n    f{k}_{(i + 1) % 4}()\\n\\n"
                               for k in range(5)) for i in range(4)}
graph = vornik.build_graph([vornik.extract(path, source) for path, source in sources.items()], "name")
index = vornik.GraphIndex(graph)
some = graph["symbols"][3]
queries = {"symbol": lambda: index.symbol(some["id"]), "symbols_named": lambda: index.symbols_named(some["name"]),
           "incoming": lambda: index.incoming(some["id"], 5)}
assert len(queries["incoming"]()) >= 2
idle = max(-reads() + reads() for _ in range(100))  # what reading the count takes itself
limit(1 << 40)
answers = {name: calls_reading(query) for name, query in queries.items()}
limit(None)
print(json.dumps(answers))
"""


def test_light_queries_read_the_room_seldom():
    readings = run_child(READINGS_OF_LIGHT_QUERIES)
    # Each result charged a whole batch of 64 KiB made every eighth call read: 125 in 1,000.
    assert all(count < 20 for count in readings.values()), readings
