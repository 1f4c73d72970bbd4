"""What a result's Python objects are counted as against the room: a str at the width the
interpreter stores it in, and a call at what it made, not a whole batch. Each case runs in a child
interpreter; the counts are read from the module's own count of bytes (found in its symbol table)
or from the read system calls the room's readings make."""
import json
import os
import pathlib
import re
import struct
import sys

import pytest

import vornik
from test_memory import run_child

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/io"), reason="reads the process's limits from /proc")

BUDGET_HEADER = pathlib.Path(__file__).resolve().parents[2] / "bindings" / "python" / "src" / "result_budget.hpp"


def test_the_str_headers_counted_are_those_of_this_interpreter():
    """The module is built for CPython 3.11's layout, the largest: a later interpreter's headers may be
    smaller, never larger, and by a little."""
    source = BUDGET_HEADER.read_text(encoding="utf-8")
    ascii_header = int(re.search(r"kAsciiStrHeader = (\d+);", source).group(1))
    compact_header = int(re.search(r"kCompactStrHeader = (\d+);", source).group(1))
    for header, real in ((ascii_header, sys.getsizeof("") - 1), (compact_header, sys.getsizeof("\xe9") - 2)):
        assert real <= header <= real + 16, (header, real)
    widths = [sys.getsizeof(char * 2) - sys.getsizeof(char) for char in ("a", "\xe9", "\u0100", "\U00020000")]
    assert widths == [1, 1, 2, 4], widths


# --- a result of long names led by a character past U+FFFF: 2,000 lines of `XaaaN = XaaaN`, the
# names 3,002 characters and more, make 136 MB of objects that were counted as 50 MB. Under an
# address-space limit of 30 to 120 MiB of room the interpreter's own allocation of a str failed
# before the module refused (a MemoryError without the module's message), where in a memory cgroup
# the kernel ends the process. The text's UTF-8 is made before the limit: the interpreter makes it
# as the call reads its argument, which the module does not count.
ASTRAL_NAMES = """
room = int(sys.argv[1]) << 20
text = "".join(f"\\U00020000{'a' * 3000}{n} = \\U00020000{'a' * 3000}{n}\\n" for n in range(2000))
vornik.extract("a.py", text)
gc.collect()
limit(room)
answers, kept = [], []
for _ in range(2):
    try:
        try:
            kept.append(vornik.extract("a.py", text))
            answers.append("facts")
        except MemoryError as error:
            answers.append("refused" if str(error) == "out of memory in vornik" else "the interpreter's MemoryError")
        mine = [f"s{i}" * 3 for i in range(2_000)]  # the caller's own, after the call
    except MemoryError:
        answers.append("the caller's MemoryError")
limit(None)
print(json.dumps(answers))
"""


def test_long_astral_names_give_facts_or_the_modules_memory_error():
    outcomes = {room_mib: run_child(ASTRAL_NAMES, room_mib) for room_mib in (30, 40, 50, 120, 160)}
    assert all(set(answers) <= {"facts", "refused"} for answers in outcomes.values()), outcomes
    assert any("facts" in answers for answers in outcomes.values()), outcomes


# --- the count itself, read where the module keeps it -------------------------------------------------

COUNTED = "_ZN6vornik6memory6detail7countedE"


def symbol_offset(path, wanted):
    """Where the symbol `wanted` lies from the module's load address, read from its ELF symbol table;
    None for a stripped module."""
    with open(path, "rb") as module:
        data = module.read(64)
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            return None
        phoff, shoff, _, _, phentsize, phnum, shentsize, shnum = struct.unpack_from("<QQIHHHHH", data, 32)
        module.seek(phoff)
        headers = module.read(phentsize * phnum)
        loads = [struct.unpack_from("<IIQQ", headers, at)[3] for at in range(0, len(headers), phentsize)
                 if struct.unpack_from("<I", headers, at)[0] == 1]
        module.seek(shoff)
        sections = [struct.unpack_from("<IIQQQQI", module.read(shentsize)) for _ in range(shnum)]
        for _, kind, _, _, offset, size, link in sections:
            if kind != 2:  # SHT_SYMTAB
                continue
            module.seek(offset)
            table = module.read(size)
            module.seek(sections[link][4])
            names = module.read(sections[link][5])
            key = wanted.encode() + b"\0"
            for name, _, _, _, value, _ in struct.iter_unpack("<IBBHQQ", table):
                if names.startswith(key, name):
                    return value - (min(loads) & ~0xFFF)
    return None


# One graph of a symbol for each name; then, for each, symbols_named(name) five times, the bytes the
# count rose by in each call, and the sizes of the two strs of the result that hold the name: the
# name and the identifier's text.
COUNT_OF_NAMES = """
import ctypes
offset, names = int(sys.argv[1]), json.loads(sys.argv[2])
base = next(int(line.split("-")[0], 16) for line in open("/proc/self/maps")
            if line.split()[-1] == vornik.__file__ and int(line.split()[2], 16) == 0)
counted = ctypes.c_int64.from_address(base + offset)
graph = {"edges": [], "symbols": [
    {"id": {"version": 1, "scip": f"vornik . . . a/`{name}`().", "lang": "python"}, "name": name,
     "kind": "Function", "visibility": "Public", "entry_points": [], "file": "a.py", "line": 1,
     "span": {"start": 0, "end": 5}, "signature": ""}
    for name in names.values()]}
index = vornik.GraphIndex(graph)
answers = {}
for kind, name in names.items():
    rises = []
    for _ in range(5):
        before = counted.value
        found = index.symbols_named(name)
        rises.append(counted.value - before)
    record = found[0]
    answers[kind] = [rises, sys.getsizeof(record["name"]) + sys.getsizeof(record["id"]["scip"])]
print(json.dumps(answers))
"""


def names_of_utf8_size(size):
    """Names of `size` UTF-8 bytes each, of ASCII but for one character at the end: of Latin-1, of the
    Basic Multilingual Plane or past it. Equal in bytes, and each quoted in its identifier's text (the
    "!"), they cost the module's own code alike."""
    return {"ascii": "!" + "a" * (size - 1), "latin-1": "!" + "a" * (size - 3) + "\xe9",
            "bmp": "!" + "a" * (size - 4) + "\u4e2d", "astral": "!" + "a" * (size - 5) + "\U00020000"}


@pytest.mark.parametrize("size", [12, 3004])
def test_a_str_is_counted_as_the_interpreter_stores_it(size):
    offset = symbol_offset(vornik.__file__, COUNTED)
    if offset is None:
        pytest.skip("the module has no symbol table")
    answers = run_child(COUNT_OF_NAMES, offset, json.dumps(names_of_utf8_size(size)))
    # A call's rise, as most calls gave it: a call that met a reading of the room started the count
    # again.
    rise = {kind: max(set(rises), key=rises.count) for kind, (rises, _) in answers.items()}
    assert all(answers[kind][0].count(rise[kind]) >= 3 for kind in rise), answers
    for kind in ("latin-1", "bmp", "astral"):
        counted_more = rise[kind] - rise["ascii"]
        larger = answers[kind][1] - answers["ascii"][1]
        assert abs(counted_more - larger) <= 64, (kind, counted_more, larger, answers)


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
