"""Summarise a source tree with vornik: facts per file, the graph under one tier or both, and the
callers, callees and impact of one symbol. The companion of docs/GUIDE.md.

    python3 examples/summary.py [DIR] [--root ROOT] [--symbol NAME] [--tier name|scope|both]

DIR defaults to this repository. Every file under DIR whose language vornik serves is
extracted under its path relative to ROOT, the import root: the folder that `import`
statements start from (for a Python package, the folder holding the package). ROOT defaults to
DIR. The paths decide the namespaces, and through them which imports the "scope" tier resolves
(docs/GUIDE.md, "Paths and namespaces"). Only regular files are read, each once: symbolic
links, to files or folders, are not followed. What is not read is named with the reason: a link,
a FIFO, a folder that cannot be listed, a file that cannot be read, that is not UTF-8, whose path
is not UTF-8 (the path is the file's namespace, as text), that the parser gives up on or whose
facts do not fit in memory. Paths print with the bytes that are not UTF-8 as \\x escapes.

Build output is skipped, not the source beside it: the folders build/, dist/, target/, _build/
and wheelhouse/ directly under DIR, any folder holding a CMakeCache.txt, and, when DIR is in a
git checkout, whatever git ignores there (without git, that test is left out; when git refuses
the checkout, as one owned by another user, it is left out with a word why). So are
node_modules/, __pycache__/ and hidden folders. A folder is never skipped for a name that merely
begins alike: build_helpers/ and operations/build/ are read.

--tier picks the graphs to build (default: both). The name tier's graph is by far the largest
thing built: on a big tree, --tier scope needs much less memory.
A line on stderr marks the start and end of each stage: extraction, then per tier resolution
and indexing. A stage that runs out of memory is named, with what to do, and the exit status is 3
(2 for a DIR or ROOT that cannot be summarised). A closed output (`summary.py | head -1`) ends the
run quietly, as it does other command-line tools.

NAME is the bare name of the symbol to query; by default, the defined symbol with the most
incoming calls under the first tier built, not counting its NameOnly guesses.
"""
from __future__ import annotations

import argparse
import collections
import errno
import io
import os
import signal
import stat
import subprocess
import sys
import time
from collections.abc import Callable, Iterator
from pathlib import Path
from types import TracebackType

import vornik

# Skipped wherever they are.
SKIPPED_DIRS = {"node_modules", "__pycache__"}
# Skipped directly under the tree: where build tools put their output.
BUILD_OUTPUT_DIRS = {"build", "dist", "target", "_build", "wheelhouse"}
# Trees with more files than this get a progress line on stderr while they are extracted.
PROGRESS_ABOVE = 300
# Enough to count every edge of a symbol; the index needs a bound.
EDGE_LIMIT = 2**32 - 1
TIERS: dict[str, tuple[vornik.Tier, ...]] = {"name": ("name",), "scope": ("scope",), "both": ("name", "scope")}


def in_checkout(folder: Path) -> bool:
    """Whether folder is in a git checkout: a .git in it or in a folder above it."""
    return any((parent / ".git").exists() for parent in (folder, *folder.parents))


def git_ignored(folder: Path) -> set[Path]:
    """The files and folders under folder that git ignores, when folder is in a git checkout; empty
    when it is not or when git cannot be run. When git refuses a checkout (one owned by another
    user: "dubious ownership"), says so on stderr, as its files are then all read."""
    try:
        listing = subprocess.run(
            ["git", "-C", str(folder), "ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"],
            capture_output=True,
            check=True,
        ).stdout
    except OSError:
        return set()
    except subprocess.CalledProcessError as error:
        if in_checkout(folder):
            said = error.stderr.decode("utf-8", "backslashreplace").strip().splitlines()
            print(f"summary.py: git-ignored files are read too: git refused the checkout "
                  f"({said[0] if said else f'exit status {error.returncode}'})", file=sys.stderr)
        return set()
    entries = (os.fsdecode(entry).rstrip("/") for entry in listing.split(b"\0"))
    return {folder / entry for entry in entries if entry not in ("", ".")}


def shown(path: Path) -> str:
    """The path as text under any locale: bytes of a name that are not UTF-8 stay visible as \\x
    escapes instead of failing the print."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def is_served(name: str) -> bool:
    # A name that is not UTF-8 still has its extension; the path's own check comes at reading.
    return vornik.language_of(os.fsencode(name).decode("utf-8", "replace")) is not None


def walk(top: Path, onerror: Callable[[OSError], None]) -> Iterator[tuple[str, list[str], list[str]]]:
    """os.walk(top, onerror=onerror), top down, links to folders listed but not entered. A stack in
    place of os.walk: on CPython 3.11 os.walk recurses, and a tree 1,000 folders deep raised
    RecursionError."""
    folders = [os.fspath(top)]
    while folders:
        here = folders.pop()
        try:
            with os.scandir(here) as listing:
                entries = list(listing)
        except OSError as error:
            onerror(error)
            continue
        dirnames: list[str] = []
        filenames: list[str] = []
        for entry in entries:
            try:
                is_dir = entry.is_dir()  # a link to a folder too, as in os.walk
            except OSError:
                is_dir = False
            (dirnames if is_dir else filenames).append(entry.name)
        yield here, dirnames, filenames  # the caller may take names out of dirnames
        inner = [os.path.join(here, name) for name in dirnames]
        folders.extend(reversed([path for path in inner if not os.path.islink(path)]))


def walk_tree(folder: Path) -> tuple[list[Path], list[tuple[Path, str]]]:
    """The source files under folder, and the folders not entered with the reason: one that cannot
    be listed, or a symbolic link (not followed: one into the tree would read its files twice, or
    loop, and one out of it would give its files paths that are not theirs). Build output, hidden
    folders and node_modules/ are left out without a word."""
    ignored = git_ignored(folder)
    files: list[Path] = []
    skipped: list[tuple[Path, str]] = []

    def not_listed(error: OSError) -> None:
        skipped.append((Path(error.filename), error.strerror or str(error)))

    for dirpath, dirnames, filenames in walk(folder, onerror=not_listed):
        here = Path(dirpath)

        def kept(name: str) -> bool:
            if name in SKIPPED_DIRS or name.startswith("."):
                return False
            if here == folder and name in BUILD_OUTPUT_DIRS:
                return False
            # os.path.exists is False where the folder cannot be searched: it is entered, and
            # what it holds is named as unreadable.
            return here / name not in ignored and not os.path.exists(here / name / "CMakeCache.txt")

        dirnames[:] = sorted(d for d in dirnames if kept(d))
        for name in [d for d in dirnames if os.path.islink(here / d)]:
            skipped.append((here / name, "symbolic link"))
            dirnames.remove(name)
        files.extend(here / name for name in sorted(filenames) if is_served(name) and here / name not in ignored)
    return files, skipped


class OutOfMemory(Exception):
    """A stage ran out of memory: its name, and what to do."""

    def __init__(self, stage: str, advice: str) -> None:
        super().__init__(stage, advice)
        self.stage, self.advice = stage, advice


class Stage:
    """A stage of the run: a line on stderr marks its start, and one its end. A MemoryError in it
    ends the run as OutOfMemory, with the stage's name and the advice given."""

    def __init__(self, name: str, advice: str) -> None:
        self.name, self.advice = name, advice
        self.started = 0.0

    def __enter__(self) -> Stage:
        print(f"{self.name}: started", file=sys.stderr, flush=True)
        self.started = time.perf_counter()
        return self

    def done(self, what: str = "") -> float:
        """Marks the end, `what` said before the time it took; returns that time in seconds."""
        seconds = time.perf_counter() - self.started
        print(f"{self.name}: done{what} in {seconds:.3f}s", file=sys.stderr, flush=True)
        return seconds

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        if isinstance(error, MemoryError):
            raise OutOfMemory(self.name, self.advice) from error


class Progress:
    """One line on stderr, rewritten in place on a terminal and printed every tenth otherwise."""

    def __init__(self, total: int) -> None:
        self.total = total
        self.shown = total > PROGRESS_ABOVE
        self.in_place = sys.stderr.isatty()
        self.step = 1 if self.in_place else max(1, total // 10)

    def update(self, done: int) -> None:
        if not self.shown or (done % self.step != 0 and done != self.total):
            return
        start = "\r" if self.in_place else ""
        end = "" if self.in_place and done != self.total else "\n"
        print(f"{start}extracting: {done}/{self.total} files", end=end, file=sys.stderr, flush=True)


def skip_reason(mode: int) -> str | None:
    """Why a file of this mode is not read, or None for a regular file. A symbolic link is not
    followed (one into the tree would read its target twice), and a FIFO or a device is not read
    (it can block)."""
    if stat.S_ISLNK(mode):
        return "symbolic link"
    return None if stat.S_ISREG(mode) else "not a regular file"


class NotRead(Exception):
    """A file that is not read; the reason is the argument."""


def read_regular(path: Path) -> bytes:
    """The bytes of a regular file; NotRead for any other. The file is checked before it is opened,
    and again once open: it is opened without following a link or waiting for a writer, so that
    one that became a link or a FIFO in between is named, not followed or waited on."""
    reason = skip_reason(path.lstat().st_mode)
    if reason is None:
        try:
            descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError as error:
            if error.errno != errno.ELOOP:  # what O_NOFOLLOW gives for a link
                raise
            reason = "symbolic link"
        else:
            with open(descriptor, "rb") as file:
                reason = skip_reason(os.fstat(file.fileno()).st_mode)
                if reason is None:
                    return file.read()
    raise NotRead(reason)


def extract_tree(folder: Path, root: Path) -> tuple[list[vornik.FileFacts], list[tuple[str, str]]]:
    """The facts of every file read, and the path (relative to root, a folder's ending in /) and
    reason of every file or folder skipped, in the order of their paths."""
    paths, folders = walk_tree(folder)
    progress = Progress(len(paths))
    facts: list[vornik.FileFacts] = []
    skipped = [(shown(path.relative_to(root)) + "/", reason) for path, reason in folders]
    for done, path in enumerate(paths, start=1):
        progress.update(done)
        relative = path.relative_to(root)
        try:
            # The path is the file's namespace: its bytes as UTF-8, whatever the locale decoded.
            name = os.fsencode(relative.as_posix()).decode("utf-8")
        except UnicodeDecodeError:
            skipped.append((shown(relative), "path is not UTF-8"))
            continue
        reason: str | None = None
        try:
            # Bytes decoded as they are: no newline translation, so offsets are the file's.
            source = read_regular(path).decode("utf-8")
            facts.append(vornik.extract_with_bindings(name, source))
        except NotRead as error:
            reason = str(error)
        except OSError as error:
            reason = error.strerror or str(error)
        except UnicodeDecodeError:  # a ValueError too: caught before the parser's
            reason = "not UTF-8"
        except ValueError as error:  # the parser gave up on the file
            reason = str(error)
        except MemoryError as error:  # its text or facts do not fit; the next file may
            reason = str(error) or "out of memory"
        if reason is not None:
            skipped.append((name, reason))
    return facts, sorted(skipped)


def most_called_name(graph: vornik.Graph, index: vornik.GraphIndex) -> str | None:
    """The bare name of the defined symbol with the most incoming calls that are not guesses."""
    calls = collections.Counter(
        edge["to"]["scip"] for edge in graph["edges"] if edge["role"] == "Call" and edge["confidence"] != "NameOnly"
    )
    for scip, _ in calls.most_common():
        for symbol_id in index.ids_with_scip(scip):
            symbol = index.symbol(symbol_id)
            if symbol is not None:
                return symbol["name"]
    return None


def show_symbol(index: vornik.GraphIndex, tier: vornik.Tier, name: str) -> None:
    symbols = index.symbols_named(name)
    if not symbols:
        print(f"  tier {tier!r}: no symbol named {name!r}")
    for symbol in symbols[:3]:
        symbol_id = symbol["id"]
        callers = index.incoming(symbol_id, limit=EDGE_LIMIT, role="Call")
        callees = index.outgoing(symbol_id, limit=EDGE_LIMIT, role="Call")
        impact = index.impact(symbol_id, max_depth=3, limit=10, role="Call")
        print(f"  tier {tier!r}: {symbol_id['scip']} ({symbol['file']}:{symbol['line']})")
        print(f"    called from {len(callers)} places, calls {len(callees)}; "
              f"impact (depth 3, at most 10 rows, truncated: {impact['truncated']}):")
        for row in impact["steps"]:
            occ = row["via"]["occ"]
            print(f"      {row['depth']}  {row['symbol']['scip']}  ({row['path_confidence']}, "
                  f"{occ['file']}:{occ['line']})")
    if len(symbols) > 3:
        print(f"    ... and {len(symbols) - 3} more symbols named {name!r}")


def folder_problem(folder: Path) -> str | None:
    """Why folder cannot be summarised, or None."""
    try:
        mode = folder.stat().st_mode
    except (FileNotFoundError, NotADirectoryError):
        return "does not exist"
    except OSError as error:  # a folder on the way cannot be searched, or links loop
        return f"cannot be reached ({error.strerror or error})"
    return None if stat.S_ISDIR(mode) else "is not a folder"


def parse_arguments(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Summarise a source tree with vornik.")
    parser.add_argument("folder", nargs="?", type=Path, default=Path(__file__).resolve().parent.parent,
                        metavar="DIR", help="the tree to summarise (default: this repository)")
    parser.add_argument("--root", type=Path, help="the import root that paths are relative to (default: DIR)")
    parser.add_argument("--symbol", metavar="NAME", help="the bare name of the symbol to query")
    parser.add_argument("--tier", choices=sorted(TIERS), default="both",
                        help="the graphs to build: one tier, or both (default)")
    return parser.parse_args(argv)


def summarise(folder: Path, root: Path, tiers: tuple[vornik.Tier, ...], name: str | None) -> None:
    more_memory = "run it with more memory"
    with Stage("extract", more_memory) as extracting:
        facts, skipped = extract_tree(folder, root)
        extract_seconds = extracting.done(f", {len(facts)} files")
    print(f"vornik summary of {shown(folder)} (paths relative to {shown(root)})")
    print(f"  files: {len(facts)} extracted in {extract_seconds:.3f}s")
    for lang, count in sorted(collections.Counter(f["lang"] for f in facts).items()):
        print(f"    {lang:<12} {count}")
    if skipped:
        print(f"  skipped: {len(skipped)}")
    for path, reason in skipped:
        print(f"    {path}: {reason}")
    print(f"  symbols: {sum(len(f['symbols']) for f in facts)}, "
          f"references: {sum(len(f['references']) for f in facts)}")

    # The name tier's graph is by far the largest thing built: the scope tier alone needs much less.
    advice = more_memory if tiers == ("scope",) else f"try --tier scope, or {more_memory}"
    indexes: dict[vornik.Tier, vornik.GraphIndex] = {}
    for tier in tiers:
        with Stage(f"resolve ({tier} tier)", advice) as resolving:
            graph = vornik.build_graph(facts, tier=tier)
            resolve_seconds = resolving.done(f", {len(graph['edges'])} edges")
        with Stage(f"index ({tier} tier)", advice) as indexing:
            indexes[tier] = vornik.GraphIndex(graph)
            index_seconds = indexing.done()
            print(f"  tier {tier!r}: {len(graph['symbols'])} symbols, {len(graph['edges'])} edges "
                  f"(resolved in {resolve_seconds:.3f}s, indexed in {index_seconds:.3f}s)")
            by_kind = collections.Counter((e["role"], e["provenance"]) for e in graph["edges"])
            for (role, provenance), count in sorted(by_kind.items()):
                print(f"    {role:<16} {provenance:<14} {count}")
            if name is None:
                name = most_called_name(graph, indexes[tier])
        # The index holds its own copy; the graph dict is the bulk of the memory (GUIDE.md, 16).
        del graph

    if name is None:
        print("  no call ends at a defined symbol: no symbol to query")
    else:
        for tier, index in indexes.items():
            show_symbol(index, tier, name)


def main(argv: list[str]) -> int:
    arguments = parse_arguments(argv)
    # Looked at before they are resolved: resolving a link loop raises on CPython 3.11 and 3.12.
    for given in (arguments.folder, arguments.root):
        problem = None if given is None else folder_problem(given)
        if problem is not None:
            print(f"summary.py: {shown(given)} {problem}", file=sys.stderr)
            return 2
    folder: Path = arguments.folder.resolve()
    root: Path = arguments.root.resolve() if arguments.root is not None else folder
    if not folder.is_relative_to(root):
        print(f"summary.py: {shown(arguments.folder)} is not inside the import root {shown(arguments.root)}",
              file=sys.stderr)
        return 2

    started = time.perf_counter()
    try:
        summarise(folder, root, TIERS[arguments.tier], arguments.symbol)
    except OutOfMemory as error:
        print(f"summary.py: out of memory in {error.stage}: {error.advice}", file=sys.stderr)
        return 3
    print(f"  total {time.perf_counter() - started:.3f}s")
    return 0


if __name__ == "__main__":
    # A closed output (`summary.py DIR | head -1`) ends the run at once and quietly, as it does any
    # command-line tool, not with a BrokenPipeError.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # Names and text of the tree may hold characters the locale cannot encode: escaped, not fatal.
    for stream in (sys.stdout, sys.stderr):
        if isinstance(stream, io.TextIOWrapper):
            stream.reconfigure(errors="backslashreplace")
    sys.exit(main(sys.argv[1:]))
