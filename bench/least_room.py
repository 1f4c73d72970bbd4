"""The least room in which a call gives its facts: the figures README.md's "Memory limits" gives.

    python3 bench/least_room.py FILE... [--limit as|cgroup|both] [--step-kib 256]

For each file, the least room beyond what the process holds (to --step-kib) in which `extract`
gives the file's facts, found by bisection, each try in a child process of its own:
  fresh  the first call of the process: it also compiles the language's queries;
  warm   after a small call of the same language, whose result was dropped;
  thrice after a small call as warm, the call made three times in the same room, each result
         dropped and collected before the next: facts only when all three give them.
Under an address-space limit (RLIMIT_AS set to what the child maps plus the room) and under a
memory cgroup (v1 or v2, its limit set to what the child is charged plus the room; made here, so
run as root). A kernel's kill counts as no facts; the module must never be killed, so a kill is
printed. Needs the module on PYTHONPATH.
"""
import argparse
import json
import os
import subprocess
import sys
import uuid

CHILD = r"""
import gc, json, os, resource, sys
import vornik

name, text, history, limit = sys.argv[1], open(sys.argv[2], encoding="utf-8").read(), sys.argv[3], sys.argv[4]
SMALL = {".go": "package a\n\nfunc f() { g(1) }\n", ".py": "def f():\n    g(1)\n", ".scala": "object A { def f = g(1) }\n",
         ".cpp": "void f() { g(1); }\n", ".rs": "fn f() { g(1); }\n", ".swift": "func f() { g(1) }\n"}

def call():
    try:
        return "facts" if vornik.extract(name, text)["symbols"] is not None else "none"
    except MemoryError:
        return "MemoryError"
    except ValueError as error:
        return "parse error" if str(error).startswith("parse error in") else "ValueError"

if history != "fresh":
    vornik.extract("warm" + os.path.splitext(name)[1], SMALL.get(os.path.splitext(name)[1], ""))
gc.collect()
if limit == "as":
    with open("/proc/self/statm") as statm:
        mapped = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    resource.setrlimit(resource.RLIMIT_AS, (mapped + int(sys.argv[5]), resource.RLIM_INFINITY))
else:
    print("ready", flush=True)
    sys.stdin.readline()
got = call()
for _ in range(2 if history == "thrice" else 0):
    gc.collect()
    got = got if got != "facts" else call()
print(json.dumps(got), flush=True)
"""


def memory_cgroup():
    """A new memory cgroup and its files of usage and limit; None where none can be made."""
    name = f"vornik-bench-{uuid.uuid4().hex[:8]}"
    for parent, usage, limit in (("/sys/fs/cgroup/memory", "memory.usage_in_bytes", "memory.limit_in_bytes"),
                                 ("/sys/fs/cgroup", "memory.current", "memory.max"),
                                 ("/sys/fs/cgroup/unified", "memory.current", "memory.max")):
        path = os.path.join(parent, name)
        try:
            os.mkdir(path)
        except OSError:
            continue
        if os.path.exists(os.path.join(path, limit)):
            return path, usage, limit
        os.rmdir(path)
    return None


def outcome(path, history, limit, room):
    args = [sys.executable, "-c", CHILD, os.path.basename(path), path, history, limit]
    if limit == "as":
        child = subprocess.run([*args, str(room)], capture_output=True, text=True)
        return json.loads(child.stdout) if child.returncode == 0 else f"exit {child.returncode}"
    made = memory_cgroup()
    if made is None:
        sys.exit("least_room: no memory cgroup can be made here (run as root)")
    cgroup, usage_file, limit_file = made

    def join():
        with open(os.path.join(cgroup, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    child = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=join)
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()[-2000:]
        with open(os.path.join(cgroup, usage_file)) as usage:
            charged = int(usage.read())
        with open(os.path.join(cgroup, limit_file), "w") as limit_out:
            limit_out.write(str(charged + room))
        out, _ = child.communicate("\n")
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
        os.rmdir(cgroup)
    if child.returncode == -9:
        return "killed"
    return json.loads(out.splitlines()[-1]) if child.returncode == 0 else f"exit {child.returncode}"


def least_room(path, history, limit, step):
    """The least room, in steps, that gives facts, and every outcome other than facts, the parse
    error or MemoryError seen on the way."""
    low, high = 1, 1
    odd = set()
    while True:  # a room that gives facts
        got = outcome(path, history, limit, high * step)
        if got == "facts":
            break
        if got not in {"parse error", "MemoryError"}:
            odd.add(f"{got} at {high * step / 2**20:.2f} MiB")
        low, high = high + 1, high * 2
    while low < high:
        middle = (low + high) // 2
        got = outcome(path, history, limit, middle * step)
        if got not in {"facts", "parse error", "MemoryError"}:
            odd.add(f"{got} at {middle * step / 2**20:.2f} MiB")
        if got == "facts":
            high = middle
        else:
            low = middle + 1
    return high * step, sorted(odd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--limit", choices=["as", "cgroup", "both"], default="both")
    parser.add_argument("--step-kib", type=int, default=256)
    arguments = parser.parse_args()
    limits = ["as", "cgroup"] if arguments.limit == "both" else [arguments.limit]
    for path in arguments.files:
        size = os.path.getsize(path)
        for limit in limits:
            figures = []
            for history in ("fresh", "warm", "thrice"):
                room, odd = least_room(path, history, limit, arguments.step_kib << 10)
                figures.append(f"{history} {room / 2**20:.2f} MiB" + (f" (also {', '.join(odd)})" if odd else ""))
            print(f"{os.path.basename(path)} ({size / 1000:.0f} KB), {limit}: " + ", ".join(figures), flush=True)


if __name__ == "__main__":
    main()
