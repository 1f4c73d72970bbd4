"""examples/summary.py on small trees: what it skips as build output and what it keeps, the files and
folders it does not read and why, the tiers it builds, and the stage lines it prints. The trees a
user who is not root meets (folders they may not read, names that are not UTF-8, links, files too
big for the memory) are run in a child process, under each locale at hand."""
import importlib.util
import locale
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import vornik
from conftest import child_env

REPO = Path(__file__).resolve().parents[2]

spec = importlib.util.spec_from_file_location("summary", REPO / "examples" / "summary.py")
summary = importlib.util.module_from_spec(spec)
spec.loader.exec_module(summary)

DEFINITION = "def assemble_all():\n    return 1\n"


def write(root, files):
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text, encoding="utf-8")


@pytest.fixture
def tree(tmp_path):
    """A package whose helpers live in build_helpers/, beside a build/ folder, a CMake build folder
    and the folders skipped wherever they are (hidden ones, node_modules/, __pycache__/), that each
    hold a stale copy of the helper."""
    root = tmp_path / "tree"
    write(root, {
        "app/main.py": "from app.build_helpers.assemble import assemble_all\n\n\ndef run():\n    assemble_all()\n",
        "app/build_helpers/assemble.py": DEFINITION,
        "build/lib/app/build_helpers/assemble.py": DEFINITION,
        "app/cmake-out/CMakeCache.txt": "",
        "app/cmake-out/generated.py": DEFINITION,
        ".venv/lib/generated.py": DEFINITION,
        "app/node_modules/pkg/generated.js": "function assemble_all() { return 1; }\n",
        "app/build_helpers/__pycache__/generated.py": DEFINITION,
        "app/not_utf8.py": "",
    })
    (root / "app/not_utf8.py").write_bytes(b"name = '\xe9'\n")
    return root


@pytest.mark.parametrize("tier, built", [("scope", ["scope"]), ("name", ["name"]), ("both", ["name", "scope"])])
def test_reads_build_helpers_skips_build_output_and_builds_the_tiers_asked(tree, capsys, tier, built):
    """Build output and the folders skipped wherever they are are left out without a word: the
    guide said every folder not read was named."""
    assert summary.main([str(tree), "--tier", tier, "--symbol", "assemble_all"]) == 0
    out, err = capsys.readouterr()
    assert "files: 2 extracted" in out
    assert "  skipped: 1\n    app/not_utf8.py: not UTF-8\n  symbols" in out
    for name in built:
        assert f"tier {name!r}: vornik . . . app/build_helpers/assemble/assemble_all(). " in out
        assert "called from 1 places" in out
    assert [line.split(":")[0] for line in err.splitlines()] == ["extract", "extract"] + [
        f"{stage} ({name} tier)" for name in built for stage in ("resolve", "resolve", "index", "index")
    ]
    assert "generated" not in out and "build/lib" not in out


@pytest.mark.skipif(shutil.which("git") is None, reason="needs git")
@pytest.mark.parametrize("git_on_path", [True, False])
def test_git_ignored_files_are_skipped_and_no_git_is_no_error(tree, capsys, monkeypatch, tmp_path, git_on_path):
    write(tree, {".gitignore": "generated/\n*.gen.py\n", "app/generated/made.py": DEFINITION,
                 "app/parts.gen.py": DEFINITION})
    subprocess.run(["git", "init", "-q", str(tree)], check=True)
    if not git_on_path:
        monkeypatch.setenv("PATH", str(tmp_path / "no-tools"))
    assert summary.main([str(tree), "--tier", "scope", "--symbol", "assemble_all"]) == 0
    out = capsys.readouterr().out
    assert f"files: {2 if git_on_path else 4} extracted" in out


@pytest.mark.skipif(shutil.which("git") is None, reason="needs git")
@pytest.mark.skipif(os.geteuid() != 0, reason="needs root, to give the checkout to another user")
def test_a_checkout_git_refuses_is_read_whole_and_said_why(tree, capsys, monkeypatch):
    """git refuses a checkout owned by another user; its ignored files were read without a word."""
    write(tree, {".gitignore": "*.gen.py\n", "app/parts.gen.py": DEFINITION})
    subprocess.run(["git", "init", "-q", str(tree)], check=True)
    nobody = pwd.getpwnam("nobody")
    for path in [tree, *tree.rglob("*")]:
        os.lchown(path, nobody.pw_uid, nobody.pw_gid)
    # Neither this machine's configuration (safe.directory) nor sudo's user may vouch for it.
    monkeypatch.setenv("GIT_CONFIG_GLOBAL", os.devnull)
    monkeypatch.setenv("GIT_CONFIG_NOSYSTEM", "1")
    monkeypatch.delenv("SUDO_UID", raising=False)
    monkeypatch.setenv("LC_ALL", "C")
    assert summary.main([str(tree), "--tier", "scope", "--symbol", "assemble_all"]) == 0
    out, err = capsys.readouterr()
    assert "files: 3 extracted" in out
    assert (f"summary.py: git-ignored files are read too: git refused the checkout (fatal: detected dubious "
            f"ownership in repository at '{tree}')\n") in err


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs FIFOs")
def test_reads_regular_files_once_and_names_every_file_skipped(tree, capsys, monkeypatch):
    """A FIFO named like a source file hung the read; a link to a file of the tree read it twice;
    a dangling link or a loop was "not readable as UTF-8"; a parse error was counted unnamed."""
    app = tree / "app"
    os.mkfifo(app / "x.py")
    (app / "alias.py").symlink_to("build_helpers/assemble.py")
    (app / "dangling.py").symlink_to("missing.py")
    (app / "loop.py").symlink_to("loop.py")
    write(tree, {"app/broken.py": DEFINITION})
    extract = summary.vornik.extract_with_bindings

    def parser_gives_up_on_broken(name, source):
        if name == "app/broken.py":
            raise ValueError(f"parse error in `{name}`")
        return extract(name, source)

    monkeypatch.setattr(summary.vornik, "extract_with_bindings", parser_gives_up_on_broken)
    assert summary.main([str(tree), "--tier", "scope", "--symbol", "assemble_all"]) == 0
    out = capsys.readouterr().out
    assert "files: 2 extracted" in out
    assert "  symbols: 4," in out  # the helper's module and function once, not again through alias.py
    assert out.split("  skipped: ")[1].split("\n  symbols")[0].splitlines() == [
        "6",
        "    app/alias.py: symbolic link",
        "    app/broken.py: parse error in `app/broken.py`",
        "    app/dangling.py: symbolic link",
        "    app/loop.py: symbolic link",
        "    app/not_utf8.py: not UTF-8",
        "    app/x.py: not a regular file",
    ]


class Blocked(Exception):
    """The alarm's: not an OSError, which the example would take for the file's own."""


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs FIFOs")
def test_a_file_that_becomes_a_fifo_after_its_check_is_not_waited_on(tree, capsys, monkeypatch):
    """The file was checked, then opened for reading as it was by then: a FIFO blocked the run for
    ever. Here it becomes one as soon as it has been looked at."""
    raced = tree / "app" / "raced.py"
    write(tree, {"app/raced.py": DEFINITION})
    stat = os.stat

    def lstat_then_swap(path, *, dir_fd=None, follow_symlinks=True):
        status = stat(path, dir_fd=dir_fd, follow_symlinks=follow_symlinks)
        if path == "raced.py" and not follow_symlinks and not raced.is_fifo():
            raced.unlink()
            os.mkfifo(raced)
        return status

    def blocked(signum, frame):
        raise Blocked("the run waited on the FIFO")

    monkeypatch.setattr(summary.os, "stat", lstat_then_swap)  # the file's check, made in its folder
    previous = signal.signal(signal.SIGALRM, blocked)
    signal.alarm(20)
    try:
        assert summary.main([str(tree), "--tier", "scope", "--symbol", "assemble_all"]) == 0
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    out = capsys.readouterr().out
    assert "files: 2 extracted" in out
    assert "    app/raced.py: not a regular file\n" in out


def test_a_tree_a_thousand_folders_deep_is_read(tmp_path, capsys):
    """os.walk recurses on CPython 3.11: RecursionError."""
    deepest = tmp_path / "deep"
    deepest.mkdir()
    for _ in range(1_000):
        deepest /= "d"
        deepest.mkdir()
    write(deepest, {"bottom.py": DEFINITION})
    try:
        assert summary.main([str(tmp_path / "deep"), "--tier", "scope", "--symbol", "assemble_all"]) == 0
        out = capsys.readouterr().out
        assert "files: 1 extracted" in out
        assert f"({'d/' * 1_000}bottom.py:1)" in out
    finally:  # shutil.rmtree, which pytest's own clean-up uses, recurses too
        subprocess.run(["rm", "-rf", str(tmp_path / "deep")], check=True)


LOOPS = "cannot be reached (Too many levels of symbolic links)"


@pytest.mark.parametrize("arguments, message", [
    (["missing"], "does not exist"),
    (["app/main.py"], "is not a folder"),
    (["app/main.py/inner"], "does not exist"),
    (["loop"], LOOPS),
    (["app", "--root", "loop"], LOOPS),
    (["app", "--root", "missing"], "does not exist"),
], ids=["missing", "a-file", "under-a-file", "link-loop", "root-link-loop", "root-missing"])
def test_a_folder_that_cannot_be_summarised_is_said_why(tree, capsys, monkeypatch, arguments, message):
    """A link loop was resolved before it was looked at: RuntimeError or OSError on 3.11 and 3.12."""
    (tree / "loop").symlink_to("loop")
    monkeypatch.chdir(tree)
    assert summary.main(arguments) == 2
    assert capsys.readouterr().err == f"summary.py: {arguments[-1]} {message}\n"


@pytest.mark.parametrize("arguments", [[""], ["app", "--root", ""]], ids=["dir", "root"])
def test_an_empty_folder_name_is_refused_as_bad_use(tree, capsys, monkeypatch, arguments):
    """Path("") is the current folder: `summary.py ""` summarised it without a word."""
    monkeypatch.chdir(tree)
    with pytest.raises(SystemExit) as exited:
        summary.main([*arguments, "--tier", "scope"])
    assert exited.value.code == 2
    argument = "DIR" if arguments == [""] else "--root"
    assert capsys.readouterr().err.endswith(f"summary.py: error: argument {argument}: an empty name is no folder\n")


def test_an_empty_folder_is_summarised(tmp_path, capsys):
    """The docstring and the guide said an empty DIR exits 2: only an empty name does."""
    assert summary.main([str(tmp_path), "--tier", "scope"]) == 0
    out = capsys.readouterr().out
    assert "files: 0 extracted" in out
    assert "no call ends at a defined symbol" in out


def test_files_named_with_a_leading_dot_are_summarised(tmp_path, capsys):
    """A Terraform tree with a .tflint.hcl or a .terraform.lock.hcl: build_graph refused the whole
    tree, and the run ended in a ValueError traceback."""
    write(tmp_path, {"main.tf": 'variable "name" {}\n',
                     ".terraform.lock.hcl": 'provider "hashicorp/aws" {\n  version = "5.0.0"\n}\n',
                     ".tflint.hcl": 'plugin "aws" {\n  enabled = true\n}\n',
                     ".rs": "fn helper() {}\nfn main() { helper(); }\n"})
    assert summary.main([str(tmp_path), "--tier", "both", "--symbol", "helper"]) == 0
    out = capsys.readouterr().out
    assert "files: 4 extracted" in out
    for tier in ("name", "scope"):
        assert f"tier {tier!r}: vornik . . . helper(). (.rs:1)" in out


# Every call of vornik that a stage makes, with the stage it is named in: the module's functions, and
# the methods of the index (the symbol to query is looked up with ids_with_scip and symbol, then
# shown with the rest).
STAGE_CALLS = [
    ("resolve (scope tier)", "build_graph"),
    ("index (scope tier)", "GraphIndex"),
    *(("query (scope tier)", method)
      for method in ["ids_with_scip", "symbol", "symbols_named", "incoming", "outgoing", "impact"]),
]
REFUSAL = "invalid SCIP symbol: malformed symbol header: not enough tokens"
# What a failing call raises: the status, and the last line on stderr.
FAILURES = {
    "MemoryError": (MemoryError("out of memory in vornik"), 3, "summary.py: out of memory in {stage}: "
                                                               "run it with more memory"),
    "ValueError": (ValueError(REFUSAL), 4, f"summary.py: {{stage}} failed: {REFUSAL}"),
}


@pytest.mark.parametrize("failure", FAILURES)
@pytest.mark.parametrize("stage, call", STAGE_CALLS, ids=[call for _, call in STAGE_CALLS])
def test_a_stage_that_fails_is_named_with_its_status(tree, capsys, monkeypatch, stage, call, failure):
    """A ValueError of build_graph ended the run in its traceback and status 1, the stage unnamed; so
    did a MemoryError of a query (200,000 callers under `ulimit -v`)."""
    error, status, last_line = FAILURES[failure]
    index_type = summary.vornik.GraphIndex

    def failing(*arguments, **keywords):
        raise error

    class Failing:
        """The index, whose method `call` fails."""

        def __init__(self, *arguments, **keywords):
            self.index = index_type(*arguments, **keywords)

        def __getattr__(self, name):
            return failing if name == call else getattr(self.index, name)

    if call in summary.vornik.__all__:
        monkeypatch.setattr(summary.vornik, call, failing)
    else:
        monkeypatch.setattr(summary.vornik, "GraphIndex", Failing)
    assert summary.main([str(tree), "--tier", "scope"]) == status
    out, err = capsys.readouterr()
    assert "files: 2 extracted" in out
    assert err.splitlines()[-1] == last_line.format(stage=stage)


@pytest.mark.parametrize("swapped_when", ["walked", "read"])
def test_a_folder_swapped_for_a_link_during_the_run_is_not_followed(tmp_path, capsys, monkeypatch, swapped_when):
    """sub_loop/ becomes a link to the folder above the tree after a/ is walked, or after a/x.py is
    read: the walk entered it, or the read went through it, and read the files outside the tree."""
    write(tmp_path, {"inner.py": "def outside_the_tree():\n    return 1\n"})
    tree = tmp_path / "tree"
    write(tree, {"a/x.py": DEFINITION, "sub_loop/inner.py": DEFINITION})

    def swap():
        if not (tree / "sub_loop").is_symlink():
            shutil.rmtree(tree / "sub_loop")
            (tree / "sub_loop").symlink_to("..")

    def swapping_at(name, function):
        def call(given, *rest):
            if given == name:
                swap()
            return function(given, *rest)
        return call

    if swapped_when == "walked":  # a/ is walked before sub_loop/, and the names it holds looked at
        monkeypatch.setattr(summary, "is_served", swapping_at("x.py", summary.is_served))
    else:
        monkeypatch.setattr(summary.vornik, "extract_with_bindings",
                            swapping_at("a/x.py", summary.vornik.extract_with_bindings))
    assert summary.main([str(tree), "--tier", "scope", "--symbol", "outside_the_tree"]) == 0
    out = capsys.readouterr().out
    assert "no symbol named 'outside_the_tree'" in out
    assert out.split("  skipped: ")[1].split("\n  symbols")[0].splitlines() == ["1", {
        "walked": "    sub_loop/: symbolic link",
        "read": "    sub_loop/inner.py: its folder sub_loop/: symbolic link",
    }[swapped_when]]


def test_a_closed_output_ends_the_run_quietly(tree):
    """`summary.py DIR | head -1` ended in a BrokenPipeError and its traceback."""
    read_end, write_end = os.pipe()
    os.close(read_end)  # the reader is gone before the first line is written
    try:
        child = subprocess.run([sys.executable, str(REPO / "examples" / "summary.py"), str(tree), "--tier", "scope"],
                               stdout=write_end, stderr=subprocess.PIPE, env=child_env(), text=True, timeout=300)
    finally:
        os.close(write_end)
    assert child.returncode == -signal.SIGPIPE, child.stderr
    assert "Error" not in child.stderr


@pytest.mark.parametrize("closed", [1, 2], ids=["stdout", "stderr"])
def test_a_stream_closed_from_the_start_loses_its_lines_only(tree, closed):
    """With stderr closed (`2>&-`, as a cron line may run it) the run ended at once with status 1
    and no word: it asked isatty() of None, and would have written the stage lines to stdout."""
    child = subprocess.run(["sh", "-c", f'exec "$@" {closed}>&-', "sh", sys.executable,
                            str(REPO / "examples" / "summary.py"), str(tree), "--tier", "scope", "--symbol",
                            "assemble_all"], capture_output=True, env=child_env(), text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    if closed == 1:
        assert [line.split(":")[0] for line in child.stderr.splitlines()] == [
            "extract", "extract", "resolve (scope tier)", "resolve (scope tier)", "index (scope tier)",
            "index (scope tier)"]
    else:
        assert "files: 2 extracted" in child.stdout
        assert "called from 1 places" in child.stdout
        assert "started" not in child.stdout


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("arguments, unbuffered", [
    (["--tier", "scope"], False),  # the summary fits the buffer: the write fails at the end
    (["--tier", "scope"], True),  # the first line fails, mid-run
    (["--help"], False),
], ids=["at-the-end", "mid-run", "help"])
def test_a_write_to_a_full_device_is_named_with_status_5(tree, arguments, unbuffered):
    """`summary.py DIR > /dev/full` ended in an OSError and its traceback, with status 1, or in the
    interpreter's "Exception ignored" and status 120 where the failure came at exit."""
    env = dict(child_env(), LC_ALL="C")
    env.pop("PYTHONUNBUFFERED", None)
    if unbuffered:
        env["PYTHONUNBUFFERED"] = "1"
    with open("/dev/full", "w") as full:
        child = subprocess.run([sys.executable, str(REPO / "examples" / "summary.py"), str(tree), *arguments],
                               stdout=full, stderr=subprocess.PIPE, env=env, text=True, timeout=300)
    assert child.returncode == 5, child.stderr
    assert child.stderr.splitlines()[-1] == (
        "summary.py: the summary cannot be written to stdout: No space left on device")
    assert "Traceback" not in child.stderr and "Exception ignored" not in child.stderr


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the address space from /proc")
def test_a_file_whose_facts_do_not_fit_in_memory_is_named_and_the_rest_read(tmp_path):
    """The module's MemoryError ended the run without naming the file; then the file was named, and
    the run, missing it, ended with status 0 as if the tree had been read whole."""
    write(tmp_path, {"app/big.py": "names = [" + ", ".join(f"n{i}" for i in range(400_000)) + "]\n",
                     "app/small.py": DEFINITION})
    child = subprocess.run([sys.executable, "-c", """
import importlib.util, os, resource, sys
spec = importlib.util.spec_from_file_location("summary", sys.argv[1])
summary = importlib.util.module_from_spec(spec)
spec.loader.exec_module(summary)
with open("/proc/self/statm") as statm:
    used = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
# Room for the parse of big.py (it needs about 280 MiB), not for its facts (about 430 MiB): with
# less the parse ends in the parse error, with more the file is read.
resource.setrlimit(resource.RLIMIT_AS, (used + (352 << 20),) * 2)
sys.exit(summary.main([sys.argv[2], "--tier", "scope"]))
""", str(REPO / "examples" / "summary.py"), str(tmp_path)], env=child_env(), capture_output=True, text=True,
        timeout=300)
    assert child.returncode == 3, child.stderr
    assert "files: 1 extracted" in child.stdout
    assert "skipped: 1\n    app/big.py: out of memory in vornik\n" in child.stdout
    assert child.stderr.splitlines()[-1] == "summary.py: out of memory in extract: 1 file skipped, run it with more memory"


# Room for the facts of the tree below and its scope tier, not for its name tier (about 2 GiB).
SMALL_MEMORY = 900 << 20


@pytest.mark.skipif(shutil.which("prlimit") is None, reason="needs prlimit")
def test_a_graph_that_does_not_fit_in_memory_names_its_stage_and_what_to_do(tmp_path):
    """Every file's facts fit, the name tier's graph does not (64 definitions of one name, each
    called 500 times: 2 million edges): MemoryError and its traceback ended the run."""
    calls = "".join("    fetch_data()\n" for _ in range(500))
    write(tmp_path, {f"app/m{i}.py": f"def fetch_data():\n    return 1\n\n\ndef use():\n{calls}" for i in range(64)})

    def run(tier):
        return subprocess.run(["prlimit", f"--as={SMALL_MEMORY}", sys.executable, str(REPO / "examples" / "summary.py"),
                               str(tmp_path), "--tier", tier], env=child_env(), capture_output=True, text=True,
                              timeout=300)

    # The advice holds: the scope tier fits where the name tier does not.
    assert run("scope").returncode == 0
    child = run("name")
    assert child.returncode == 3, child.stderr
    assert "files: 64 extracted" in child.stdout
    assert child.stderr.splitlines()[-2:] == [
        "resolve (name tier): started",
        "summary.py: out of memory in resolve (name tier): try --tier scope, or run it with more memory",
    ]


# --- the trees a user who is not root meets, in a child process under each locale

# scripts/setup.sh makes the last two where they are missing.
LOCALES = ["C", "C.UTF-8", "en_US.UTF-8", "en_US.ISO-8859-1"]

# (what is made under app/, its mode, the lines it gives under "skipped"): a name ending in / is a
# folder holding inner.py and sub/inner.py, one with " -> " a symbolic link, else a file.
SHAPES = [
    (b"closed/", 0o000, ["app/closed/: Permission denied"]),
    (b"listed/", 0o644, ["app/listed/inner.py: Permission denied", "app/listed/sub/: Permission denied"]),
    (b"searched/", 0o111, ["app/searched/: Permission denied"]),
    (b"locked.py", 0o000, ["app/locked.py: Permission denied"]),
    (b"caf\xe9.py", 0o644, [r"app/caf\xe9.py: path is not UTF-8"]),
    (b"d\xe9j\xe0/", 0o755,
     [r"app/d\xe9j\xe0/inner.py: path is not UTF-8", r"app/d\xe9j\xe0/sub/inner.py: path is not UTF-8"]),
    (b"linked -> ../lib", None, ["app/linked/: symbolic link"]),
    (b"loop -> .", None, ["app/loop/: symbolic link"]),
]


def locale_at_hand(name):
    before = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_CTYPE, before)


def remove(folder):
    """Removes a tree whose folders may not be readable to its owner."""
    for dirpath, dirnames, _ in os.walk(folder):
        for name in dirnames:
            if not os.path.islink(os.path.join(dirpath, name)):
                os.chmod(os.path.join(dirpath, name), 0o700)
    shutil.rmtree(folder)


class Outsider:
    """Runs examples/summary.py in a child process as a user who is not root, from a folder that
    user can read: root reads every folder whatever its mode, so as root the child is `nobody`."""

    def __init__(self, folder, ids):
        self.folder, self.ids = folder, ids
        self.python = self.interpreter()

    def interpreter(self):
        """One of 3.11 or newer that the user may run: root's own may sit in /root."""
        for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
            try:
                check = self.run_python(python, "-c", "import sys; sys.exit(sys.version_info < (3, 11))")
            except OSError:
                continue
            if check.returncode == 0:
                return python
        pytest.skip("no Python 3.11 or newer that the user who is not root may run")

    def run_python(self, python, *arguments, locale_name="C.UTF-8"):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale_name,
               "PYTHONPATH": str(self.folder / "module")}
        return subprocess.run([python, *arguments], env=env, cwd=self.folder, capture_output=True, timeout=300,
                              **self.ids)

    def summary(self, *arguments, locale_name):
        return self.run_python(self.python, str(self.folder / "summary.py"), *map(str, arguments),
                               locale_name=locale_name)


@pytest.fixture(scope="module")
def outsider():
    ids = {}
    if os.geteuid() == 0:
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            pytest.skip("as root, needs the user nobody to meet folders it may not read")
        ids = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
    folder = Path(tempfile.mkdtemp(prefix="vornik-summary-"))
    try:
        folder.chmod(0o755)
        (folder / "module").mkdir()
        shutil.copy(vornik.__file__, folder / "module")
        shutil.copy(REPO / "examples" / "summary.py", folder)
        yield Outsider(folder, ids)
    finally:
        remove(folder)


@pytest.fixture(scope="module")
def odd_tree(outsider):
    """The shapes under app/, beside a module that calls a function of 日本.py and a folder lib/
    that app/linked points to."""
    root = outsider.folder / "tree"
    write(root, {"app/main.py": "from app.日本 import 日本\n\n\ndef run():\n    日本()\n",
                 "app/日本.py": "def 日本():\n    return 1\n", "lib/shared.py": DEFINITION})
    app = os.fsencode(root / "app")
    for name, mode, _ in SHAPES:
        path = os.path.join(app, name.split(b" -> ")[0].rstrip(b"/"))
        if b" -> " in name:
            os.symlink(name.split(b" -> ")[1], path)
            continue
        if name.endswith(b"/"):
            os.makedirs(os.path.join(path, b"sub"))
            for inner in (b"inner.py", b"sub/inner.py"):
                with open(os.path.join(path, inner), "w", encoding="utf-8") as file:
                    file.write(DEFINITION)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write(DEFINITION)
        os.chmod(path, mode)
    return root


@pytest.mark.parametrize("mode", [0o000, 0o644, 0o111], ids=["closed", "listed", "searched"])
def test_a_dir_the_user_may_not_read_is_said_why(outsider, mode):
    """A DIR that could be listed but not searched, or neither, ended the run in a PermissionError
    (git's check for a checkout looks into it); one that could be searched but not listed gave an
    empty summary and status 0."""
    folder = outsider.folder / f"dir-{mode:o}"
    write(folder, {"app/main.py": DEFINITION})
    folder.chmod(mode)
    run = outsider.summary(folder, "--tier", "scope", locale_name="C.UTF-8")
    assert (run.returncode, run.stderr.decode()) == (2, f"summary.py: {folder} cannot be read (Permission denied)\n")


@pytest.mark.parametrize("locale_name", LOCALES)
def test_a_user_who_is_not_root_gets_every_skip_named_under_any_locale(outsider, odd_tree, locale_name):
    """Folders the user may not read ended the run or were left out unnamed, a name that is not
    UTF-8 ended it, and printing such a path ended it under a locale that is not C."""
    if not locale_at_hand(locale_name):
        pytest.skip(f"no locale {locale_name} on this machine")
    run = outsider.summary(odd_tree, "--tier", "scope", locale_name=locale_name)
    encoding = "latin-1" if locale_name.endswith("8859-1") else "utf-8"
    out = run.stdout.decode(encoding)
    assert run.returncode == 0, run.stderr.decode(encoding, "replace")
    assert "files: 3 extracted" in out  # app/main.py, app/日本.py and lib/shared.py
    expected = sorted((line for _, _, lines in SHAPES for line in lines), key=lambda line: line.split(": ")[0])
    assert out.split("  skipped: ")[1].split("\n  symbols")[0].splitlines() == [
        str(len(expected)), *(f"    {line}" for line in expected)]
    # The path is the name's UTF-8 whatever the locale decoded, printed as far as its encoding goes.
    assert "(app/日本.py:1)".encode(encoding, "backslashreplace").decode(encoding) in out
