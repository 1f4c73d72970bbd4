"""The module reads the room from files it opens and closes within each reading: whatever a caller
does with its descriptors between calls (closes them all, reuses or dup2s over the numbers, forks),
the module never reads, writes or closes one of the caller's. A file or key it could not get now is
tried again later, and while the room cannot be read the module keeps to what it read last."""
import json
import os
import subprocess
import sys

import pytest

from conftest import child_env
from test_memory import PRELUDE, run_child, run_in_cgroup

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the room from /proc")


@pytest.fixture(scope="module")
def python_file(tmp_path_factory):
    """A Python file whose extraction takes several MiB, so that the call reads the room."""
    path = tmp_path_factory.mktemp("descriptors") / "a.py"
    path.write_text("".join(f"def f{i}(x):\n    return g{i}(x) + h(x, {i})\n\n" for i in range(6_000)), encoding="utf-8")
    return path


# A daemon's start: a call, a fork, then in the child setsid(), every inherited descriptor closed,
# a pipe and a log opened at the lowest numbers, and a call. The pipe must hold what the caller
# wrote, the log what the caller logged after the call.
DAEMON = """
text = open(sys.argv[1], encoding="utf-8").read()
log_path = sys.argv[2]
vornik.extract("a.py", text)
child = os.fork()
if child == 0:
    os.setsid()
    os.closerange(3, 4096)
    read_end, write_end = os.pipe()
    log = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(write_end, b"the caller's own bytes")
    facts = vornik.extract("a.py", text)
    written = os.write(log, b"logged after the call\\n")
    os.close(write_end)
    piped = os.read(read_end, 4096)
    os._exit(0 if facts["symbols"] and written and piped == b"the caller's own bytes" else 3)
_, status = os.waitpid(child, 0)
print(json.dumps(os.waitstatus_to_exitcode(status)))
"""


def test_a_daemon_closing_every_descriptor_after_fork_keeps_its_pipe_and_log(python_file, tmp_path):
    log = tmp_path / "daemon.log"
    assert run_child(DAEMON, python_file, log) == 0
    assert log.read_text() == "logged after the call\n"


# Without a fork: every descriptor closed between two calls, ten files of the caller's opened at the
# numbers, then a call; the files must all still be the caller's.
CLOSED_BETWEEN_CALLS = """
text = open(sys.argv[1], encoding="utf-8").read()
folder = sys.argv[2]
vornik.extract("a.py", text)
os.closerange(3, 4096)
files = [os.open(os.path.join(folder, f"f{i}"), os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o600) for i in range(10)]
facts = vornik.extract("a.py", text)
written = [os.write(fd, f"file {i}".encode()) for i, fd in enumerate(files)]
read_back = [os.pread(fd, 100, 0).decode() for fd in files]
print(json.dumps([bool(facts["symbols"]), files, read_back]))
"""


def test_files_opened_after_every_descriptor_is_closed_stay_the_callers(python_file, tmp_path):
    facts, files, read_back = run_child(CLOSED_BETWEEN_CALLS, python_file, tmp_path)
    assert facts
    assert files == list(range(3, 13))
    assert read_back == [f"file {i}" for i in range(10)]


# A caller's file that reads as no memory at all, dup2'd over every low number after a call: the
# next call, with no limit set, must give its facts.
DUP2_OVER_THE_NUMBERS = """
text = open(sys.argv[1], encoding="utf-8").read()
crafted = sys.argv[2]
with open(crafted, "w") as out:
    out.write("MemAvailable: 5 kB\\nVmData: 99999999 kB\\nVmSize: 99999999 kB\\n"
              "hierarchical_memory_limit 4096\\ntotal_inactive_file 0\\n")
vornik.extract("a.py", text)
fd = os.open(crafted, os.O_RDONLY)
for number in range(3, 64):
    if number != fd:
        os.dup2(fd, number)
print(json.dumps(outcome(lambda: len(vornik.extract("a.py", text)["symbols"]))))
"""


def test_a_callers_file_dup2d_over_the_numbers_is_not_read_as_the_room(python_file, tmp_path):
    answer = run_child(DUP2_OVER_THE_NUMBERS, python_file, tmp_path / "crafted")
    assert isinstance(answer, int) and answer > 0, answer


# In a memory cgroup, a caller keeping every result until the module refuses: after every
# descriptor was closed following the first call, or after a first call made with no descriptor
# free, the module must still see the cgroup's limit and refuse, never leave the kernel to end the
# process.
KEEP_UNTIL_REFUSED = """
text = open(sys.argv[1], encoding="utf-8").read()
how = sys.argv[2]
first = "none"
if how == "closed after the first call":
    first = outcome(lambda: bool(vornik.extract("a.py", text)["symbols"]))
    os.closerange(3, 4096)
elif how == "no descriptor free at the first call":
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, hard))
    fillers = []
    try:
        while True:
            fillers.append(os.open("/dev/null", os.O_RDONLY))
    except OSError:
        pass
    first = outcome(lambda: bool(vornik.extract("b.py", "x = 1\\n")["symbols"]))
    for fd in fillers:
        os.close(fd)
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
print("ready", flush=True)
sys.stdin.readline()
kept = []
answer = None
while answer is None and len(kept) < 200:
    got = outcome(lambda: vornik.extract("a.py", text))
    if isinstance(got, dict):
        kept.append(got)
    else:
        answer = got
print(json.dumps([first, answer, len(kept)]))
"""


@pytest.mark.parametrize("how", ["closed after the first call", "no descriptor free at the first call"])
def test_the_cgroups_limit_is_seen_whatever_became_of_the_descriptors(python_file, how):
    answers = run_in_cgroup(KEEP_UNTIL_REFUSED, 96 << 20, python_file, how)
    assert answers is not None, f"the kernel ended the process ({how})"
    first, answer, kept = answers
    assert first in {True, "MemoryError", "parse error", "none"}, first
    assert answer in {"MemoryError", "parse error"} and kept > 0, answers


# Every pthread key in use as the module is imported (and its first call made): the key that
# unmaps a thread's state as it exits is made at a later call, so threads leave nothing behind.
KEYS_FULL_AT_THE_START = """
import ctypes
libc = ctypes.CDLL(None)
keys = []
while True:
    key = ctypes.c_uint()
    if libc.pthread_key_create(ctypes.byref(key), None) != 0:
        break
    keys.append(key.value)
try:
    import vornik as first_import
    first = outcome(lambda: bool(first_import.extract("a.py", "def f(): g()\\n")["symbols"]))
except MemoryError:
    first = "MemoryError at import"
for key in keys:
    libc.pthread_key_delete(key)
import vornik as module

def call():
    module.extract("a.py", "def f(): g()\\n")

def threads(count):
    for _ in range(count):
        thread = threading.Thread(target=call)
        thread.start()
        thread.join()

threads(50)
before = mapped()
threads(2_000)
print(json.dumps([first, mapped() - before]))
"""


def test_threads_leave_nothing_behind_when_the_keys_were_full_at_the_start():
    # The prelude's import is left out: this child imports the module once the keys are taken.
    code = PRELUDE.replace("import vornik\n", "") + KEYS_FULL_AT_THE_START
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                           env=child_env(os.path.dirname(__file__)), timeout=600)
    assert child.returncode == 0, f"exit {child.returncode}: {child.stderr[-2000:]}"
    first, grown = json.loads(child.stdout)
    assert first in {True, "MemoryError", "MemoryError at import"}, first
    # A thread's state is 2 MiB and more of address space: 2,000 left behind would be 4 GB. The C
    # library may make an arena of 64 MiB for the threads meanwhile.
    assert grown < 256 << 20, f"2,000 threads left {grown >> 20} MiB mapped"
