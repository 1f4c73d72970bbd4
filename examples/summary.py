"""Summarise a source tree with vornik: facts per file, the graph under one tier or both, and the
callers, callees and impact of one symbol. The companion of docs/GUIDE.md.

    python3 examples/summary.py [DIR] [--root ROOT] [--symbol NAME] [--tier name|scope|both]

DIR defaults to this repository. Every file under DIR whose language vornik serves is
extracted under its path relative to ROOT, the import root: the folder that `import`
statements start from (for a Python package, the folder holding the package). ROOT defaults to
DIR. The paths decide the namespaces, and through them which imports the "scope" tier resolves
(docs/GUIDE.md, "Paths and namespaces"). Only regular files are read, each once: symbolic
links, to files or folders, are not followed. Folders are opened as files are, each from the one
above it without following a link, so a folder that becomes a link while the run goes is named,
not followed. What is not read is named with the reason, but for the folders skipped below: a
link, a FIFO, a folder that cannot be listed, a file that cannot be read, that is not UTF-8, whose
path is not UTF-8 (the path is the file's namespace, as text), that the parser gives up on
("parse error": the module's error also when the parser ran out of memory, in the same words) or
whose facts do not fit in memory ("out of memory"). Paths print with the bytes that are not UTF-8 as \\x escapes.

Build output is skipped without a word, not the source beside it: the folders build/, dist/,
target/, _build/ and wheelhouse/ directly under DIR, any folder holding a CMakeCache.txt, and,
when DIR is in a git checkout, whatever git ignores there (without git, that test is left out;
when git refuses the checkout, as one owned by another user, it is left out with a word why). So
are node_modules/, __pycache__/ and hidden folders, wherever they are (a hidden file is read). A
folder is never skipped for a name that merely begins alike: build_helpers/ and operations/build/
are read.

--tier picks the graphs to build (default: both). The name tier's graph is by far the largest
thing built: on a big tree, --tier scope needs much less memory.
A line on stderr marks the start and end of each stage: extraction, then per tier resolution
and indexing (the queries of an index, quick, have none). Exit status:
  0  the summary was printed (a folder with no file to read too: "files: 0");
  2  a DIR or ROOT that cannot be summarised (missing, not a folder, or a DIR that cannot be both
     listed and searched), and an empty name given as DIR or ROOT (`""`, which would be the
     current folder), refused as any other bad use of the options;
  3  a stage ran out of memory (a MemoryError of the extraction, build_graph, GraphIndex or a
     query, named with its stage and what to do), or, once the summary is printed, files were
     skipped as out of memory (a parse error, which may have been one, does not count);
  4  vornik refused what a stage gave it: a ValueError of build_graph, GraphIndex or a query,
     named with its stage and the module's words (a fault to report, with the tree);
  5  a write to stdout failed (a full device, an I/O error), named in one line, whatever else the
     run met: output to a file is buffered, so the failure may come only as the run ends.
A closed output (`summary.py | head -1`) ends the run quietly, as it does other command-line
tools. A stream closed from the start (`>&-` or `2>&-`, as a cron line may run it) only loses
what would have been written to it: the run goes on and its status is the same.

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


def say(text: str, end: str = "\n") -> None:
    """Writes text on stderr, if it can: the run and its status do not hang on it, as they do not
    on stdout. Closed from the start (`2>&-`), stderr is None, and print would write to stdout in
    its place; a launcher that opened a file of its own there for reading leaves a stderr that
    fails to write (EBADF)."""
    if sys.stderr is None:
        return
    try:
        print(text, end=end, file=sys.stderr, flush=True)
    except OSError:
        pass


def in_checkout(folder: Path) -> bool:
    """Whether folder is in a git checkout: a .git in it or in a folder above it. A folder that
    cannot be searched counts as holding none (os.path.exists is False on any error)."""
    return any(os.path.exists(parent / ".git") for parent in (folder, *folder.parents))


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
            say(f"summary.py: git-ignored files are read too: git refused the checkout "
                f"({said[0] if said else f'exit status {error.returncode}'})")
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


# A folder is opened as a file is: relative to its parent's descriptor and without following a
# link, so that one swapped for a link after it was looked at is not entered.
FOLDER_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


def open_tree(folder: Path) -> int:
    """A descriptor of folder, checked to be one that can be both listed and searched: a folder
    that can be listed but not searched gives its names, and not one of its files."""
    descriptor = os.open(folder, FOLDER_FLAGS)
    try:
        os.stat(".", dir_fd=descriptor)
    except OSError:
        os.close(descriptor)
        raise
    return descriptor


def not_opened(name: str, parent: int, error: OSError) -> str:
    """Why the folder name in parent could not be opened: a link is refused with ENOTDIR."""
    if error.errno in (errno.ENOTDIR, errno.ELOOP):
        try:
            if stat.S_ISLNK(os.stat(name, dir_fd=parent, follow_symlinks=False).st_mode):
                return "symbolic link"
        except OSError:
            pass
    return error.strerror or str(error)


class Held:
    """A listed folder's descriptor, held open until the last of its subfolders has been opened."""

    def __init__(self, descriptor: int, parts: tuple[str, ...], waiting: int) -> None:
        self.descriptor, self.parts, self.waiting = descriptor, parts, waiting

    def release(self) -> None:
        self.waiting -= 1
        if self.waiting == 0:
            os.close(self.descriptor)


def walk(top: int, onerror: Callable[[tuple[str, ...], str], None]) -> Iterator[tuple[tuple[str, ...], list[str],
                                                                                       list[str]]]:
    """Every folder under the open folder top, top down: its names from top, then its subfolders
    and its other entries, as os.walk gives them (links to folders among the subfolders). A
    subfolder the caller leaves in dirnames is opened relative to its parent's descriptor without
    following a link; one that cannot be opened or listed is given to onerror with the reason.
    A stack in place of recursion (CPython 3.11's os.walk raised RecursionError 1,000 folders deep),
    and a folder's descriptor is closed as its last subfolder is opened: a chain of folders holds
    two open at a time, not one per level."""
    waiting: list[tuple[Held, str]] = []
    descriptor = os.dup(top)
    parts: tuple[str, ...] = ()
    try:
        while True:
            dirnames: list[str] = []
            filenames: list[str] = []
            try:
                with os.scandir(descriptor) as listing:
                    for entry in listing:
                        try:
                            is_dir = entry.is_dir()  # a link to a folder too, as in os.walk
                        except OSError:
                            is_dir = False
                        (dirnames if is_dir else filenames).append(entry.name)
            except OSError as error:
                onerror(parts, error.strerror or str(error))
                dirnames, filenames = [], []
            else:
                yield parts, dirnames, filenames  # the caller may take names out of dirnames
            if dirnames:
                held = Held(descriptor, parts, len(dirnames))
                waiting.extend((held, name) for name in reversed(dirnames))
            else:
                os.close(descriptor)
            descriptor = -1
            while descriptor < 0:
                if not waiting:
                    return
                held, name = waiting.pop()
                try:
                    descriptor, parts = os.open(name, FOLDER_FLAGS, dir_fd=held.descriptor), (*held.parts, name)
                except OSError as error:
                    onerror((*held.parts, name), not_opened(name, held.descriptor, error))
                finally:
                    held.release()
    finally:  # the walk left early: what it holds is closed
        if descriptor >= 0:
            os.close(descriptor)
        for held in {id(held): held for held, _ in waiting}.values():
            os.close(held.descriptor)


def walk_tree(folder: Path, top: int) -> tuple[list[tuple[tuple[str, ...], str]], list[tuple[Path, str]]]:
    """The source files under folder (open as top), as the names of their folders from top and
    their own name, and the folders not entered with the reason: one that cannot be opened or
    listed, or a symbolic link (not followed: one into the tree would read its files twice, or
    loop, and one out of it would give its files paths that are not theirs). Build output, hidden
    folders, node_modules/ and __pycache__/ are left out without a word."""
    ignored = git_ignored(folder)
    files: list[tuple[tuple[str, ...], str]] = []
    skipped: list[tuple[Path, str]] = []

    def not_read(parts: tuple[str, ...], reason: str) -> None:
        skipped.append((folder.joinpath(*parts), reason))

    for parts, dirnames, filenames in walk(top, onerror=not_read):
        here = folder.joinpath(*parts)
        if parts and "CMakeCache.txt" in filenames:  # a CMake build folder
            dirnames.clear()
            continue

        def kept(name: str) -> bool:
            if name in SKIPPED_DIRS or name.startswith("."):
                return False
            return not (not parts and name in BUILD_OUTPUT_DIRS) and here / name not in ignored

        dirnames[:] = sorted(d for d in dirnames if kept(d))
        files.extend((parts, name) for name in sorted(filenames) if is_served(name) and here / name not in ignored)
    return files, skipped


class OutOfMemory(Exception):
    """A stage ran out of memory: its name, and what to do."""

    def __init__(self, stage: str, advice: str) -> None:
        super().__init__(stage, advice)
        self.stage, self.advice = stage, advice


class Refused(Exception):
    """vornik refused what a stage gave it (a ValueError): the stage's name, and the module's words."""

    def __init__(self, stage: str, reason: str) -> None:
        super().__init__(stage, reason)
        self.stage, self.reason = stage, reason


class Stage:
    """A stage of the run, the one place that names what fails in it: a MemoryError ends the run as
    OutOfMemory, with the stage's name and the advice given; a ValueError, which vornik raises for
    what it refuses, as Refused. A marked stage has a line on stderr at its start and one at its
    end; the queries, which take little time, have none."""

    def __init__(self, name: str, advice: str, marked: bool = True) -> None:
        self.name, self.advice, self.marked = name, advice, marked
        self.started = 0.0

    def __enter__(self) -> Stage:
        if self.marked:
            say(f"{self.name}: started")
        self.started = time.perf_counter()
        return self

    def done(self, what: str = "") -> float:
        """Marks the end, `what` said before the time it took; returns that time in seconds."""
        seconds = time.perf_counter() - self.started
        say(f"{self.name}: done{what} in {seconds:.3f}s")
        return seconds

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        if isinstance(error, MemoryError):
            raise OutOfMemory(self.name, self.advice) from error
        if isinstance(error, ValueError):
            raise Refused(self.name, str(error)) from error


class OutputFailed(Exception):
    """A write to stdout failed (a full device, an I/O error); the reason is the argument."""


def show(text: str) -> None:
    """Writes a line of the summary on stdout. Closed from the start (`>&-`), stdout is None and the
    line is lost, as print would lose it; a write that fails ends the run as OutputFailed. A closed
    pipe ends the run before that, by its signal."""
    if sys.stdout is None:
        return
    try:
        print(text, file=sys.stdout)
    except OSError as error:
        raise OutputFailed(error.strerror or str(error)) from error


def flush_output() -> None:
    """Writes what stdout still holds: to a file, output is buffered, so a full device may refuse
    it only now. OutputFailed when it cannot."""
    if sys.stdout is None:
        return
    try:
        sys.stdout.flush()
    except OSError as error:
        raise OutputFailed(error.strerror or str(error)) from error


def drop_output() -> None:
    """Points stdout's descriptor at the null device once a write failed: what the buffer still
    holds is then dropped at exit, where flushing it again would fail with the interpreter's own
    words and status."""
    try:
        descriptor = sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):  # none, or no descriptor (a test's capture)
        return
    null = os.open(os.devnull, os.O_WRONLY | os.O_CLOEXEC)
    os.dup2(null, descriptor)
    os.close(null)


class Progress:
    """One line on stderr, rewritten in place on a terminal and printed every tenth otherwise."""

    def __init__(self, total: int) -> None:
        self.total = total
        self.shown = total > PROGRESS_ABOVE
        self.in_place = sys.stderr is not None and sys.stderr.isatty()
        self.step = 1 if self.in_place else max(1, total // 10)

    def update(self, done: int) -> None:
        if not self.shown or (done % self.step != 0 and done != self.total):
            return
        start = "\r" if self.in_place else ""
        end = "" if self.in_place and done != self.total else "\n"
        say(f"{start}extracting: {done}/{self.total} files", end=end)


def skip_reason(mode: int) -> str | None:
    """Why a file of this mode is not read, or None for a regular file. A symbolic link is not
    followed (one into the tree would read its target twice), and a FIFO or a device is not read
    (it can block)."""
    if stat.S_ISLNK(mode):
        return "symbolic link"
    return None if stat.S_ISREG(mode) else "not a regular file"


class NotRead(Exception):
    """A file that is not read; the reason is the argument."""


class Folders:
    """The folders of the tree, opened from its top a name at a time without following a link, as
    the walk opened them: a folder swapped for a link since it was walked is not followed when its
    files are read. The last one stays open, as the files of a folder come one after another."""

    def __init__(self, top: int) -> None:
        self.top = top
        self.parts: tuple[str, ...] = ()
        self.descriptor = top

    def open(self, parts: tuple[str, ...]) -> int:
        """The descriptor of the folder at parts, valid until the next call; NotRead naming the
        folder on the way that cannot be opened now."""
        if parts == self.parts:
            return self.descriptor
        self.close()
        descriptor = self.top
        for depth, name in enumerate(parts):
            try:
                inner = os.open(name, FOLDER_FLAGS, dir_fd=descriptor)
            except OSError as error:
                reason = not_opened(name, descriptor, error)
                raise NotRead(f"its folder {'/'.join(parts[:depth + 1])}/: {reason}") from None
            finally:
                if descriptor != self.top:
                    os.close(descriptor)
            descriptor = inner
        self.parts, self.descriptor = parts, descriptor
        return descriptor

    def close(self) -> None:
        if self.descriptor != self.top:
            os.close(self.descriptor)
        self.parts, self.descriptor = (), self.top


def read_regular(name: str, folder: int) -> bytes:
    """The bytes of the regular file name in folder; NotRead for any other. The file is checked
    before it is opened, and again once open: it is opened without following a link or waiting for
    a writer, so that one that became a link or a FIFO in between is named, not followed or waited
    on."""
    reason = skip_reason(os.stat(name, dir_fd=folder, follow_symlinks=False).st_mode)
    if reason is None:
        try:
            descriptor = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=folder)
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


class Extracted:
    """What the extraction gave: the facts of every file read; the path (relative to the import
    root, a folder's ending in /) and reason of every file or folder skipped, in the order of their
    paths; and how many files were skipped as out of memory."""

    def __init__(self) -> None:
        self.facts: list[vornik.FileFacts] = []
        self.skipped: list[tuple[str, str]] = []
        self.short_of_memory = 0


def extract_tree(folder: Path, top: int, root: Path) -> Extracted:
    """Extracts every source file under folder, open as top, with its path relative to root."""
    files, folders = walk_tree(folder, top)
    progress = Progress(len(files))
    extracted = Extracted()
    skipped = [(shown(path.relative_to(root)) + "/", reason) for path, reason in folders]
    opened = Folders(top)
    try:
        for done, (parts, filename) in enumerate(files, start=1):
            progress.update(done)
            relative = folder.joinpath(*parts, filename).relative_to(root)
            try:
                # The path is the file's namespace: its bytes as UTF-8, whatever the locale decoded.
                name = os.fsencode(relative.as_posix()).decode("utf-8")
            except UnicodeDecodeError:
                skipped.append((shown(relative), "path is not UTF-8"))
                continue
            reason: str | None = None
            try:
                # Bytes decoded as they are: no newline translation, so offsets are the file's.
                source = read_regular(filename, opened.open(parts)).decode("utf-8")
                extracted.facts.append(vornik.extract_with_bindings(name, source))
            except NotRead as error:
                reason = str(error)
            except OSError as error:
                reason = error.strerror or str(error)
            except UnicodeDecodeError:  # a ValueError too: caught before the parser's
                reason = "not UTF-8"
            except ValueError as error:
                # The parser gave up on the file: for want of memory too, in the same words.
                reason = str(error)
            except MemoryError as error:  # its text or facts do not fit; the next file may
                reason = str(error) or "out of memory"
                extracted.short_of_memory += 1
            if reason is not None:
                skipped.append((name, reason))
    finally:
        opened.close()
    extracted.skipped = sorted(skipped)
    return extracted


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
        show(f"  tier {tier!r}: no symbol named {name!r}")
    for symbol in symbols[:3]:
        symbol_id = symbol["id"]
        callers = index.incoming(symbol_id, limit=EDGE_LIMIT, role="Call")
        callees = index.outgoing(symbol_id, limit=EDGE_LIMIT, role="Call")
        impact = index.impact(symbol_id, max_depth=3, limit=10, role="Call")
        show(f"  tier {tier!r}: {symbol_id['scip']} ({symbol['file']}:{symbol['line']})")
        show(f"    called from {len(callers)} places, calls {len(callees)}; "
             f"impact (depth 3, at most 10 rows, truncated: {impact['truncated']}):")
        for row in impact["steps"]:
            occ = row["via"]["occ"]
            show(f"      {row['depth']}  {row['symbol']['scip']}  ({row['path_confidence']}, "
                 f"{occ['file']}:{occ['line']})")
    if len(symbols) > 3:
        show(f"    ... and {len(symbols) - 3} more symbols named {name!r}")


def folder_problem(folder: Path) -> str | None:
    """Why folder cannot be summarised, or None."""
    try:
        mode = folder.stat().st_mode
    except (FileNotFoundError, NotADirectoryError):
        return "does not exist"
    except OSError as error:  # a folder on the way cannot be searched, or links loop
        return f"cannot be reached ({error.strerror or error})"
    return None if stat.S_ISDIR(mode) else "is not a folder"


def folder_argument(text: str) -> Path:
    """A folder named on the command line. An empty name is refused: Path("") is the current
    folder, which the user did not name."""
    if not text:
        raise argparse.ArgumentTypeError("an empty name is no folder")
    return Path(text)


def parse_arguments(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="summary.py", description="Summarise a source tree with vornik.")
    parser.add_argument("folder", nargs="?", type=folder_argument, default=Path(__file__).resolve().parent.parent,
                        metavar="DIR", help="the tree to summarise (default: this repository)")
    parser.add_argument("--root", type=folder_argument,
                        help="the import root that paths are relative to (default: DIR)")
    parser.add_argument("--symbol", metavar="NAME", help="the bare name of the symbol to query")
    parser.add_argument("--tier", choices=sorted(TIERS), default="both",
                        help="the graphs to build: one tier, or both (default)")
    return parser.parse_args(argv)


def summarise(folder: Path, top: int, root: Path, tiers: tuple[vornik.Tier, ...], name: str | None) -> int:
    """Prints the summary of folder, open as top; returns how many files were skipped as out of
    memory."""
    more_memory = "run it with more memory"
    with Stage("extract", more_memory) as extracting:
        extracted = extract_tree(folder, top, root)
        facts, skipped = extracted.facts, extracted.skipped
        extract_seconds = extracting.done(f", {len(facts)} files")
    show(f"vornik summary of {shown(folder)} (paths relative to {shown(root)})")
    show(f"  files: {len(facts)} extracted in {extract_seconds:.3f}s")
    for lang, count in sorted(collections.Counter(f["lang"] for f in facts).items()):
        show(f"    {lang:<12} {count}")
    if skipped:
        show(f"  skipped: {len(skipped)}")
    for path, reason in skipped:
        show(f"    {path}: {reason}")
    show(f"  symbols: {sum(len(f['symbols']) for f in facts)}, "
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
            show(f"  tier {tier!r}: {len(graph['symbols'])} symbols, {len(graph['edges'])} edges "
                 f"(resolved in {resolve_seconds:.3f}s, indexed in {index_seconds:.3f}s)")
            by_kind = collections.Counter((e["role"], e["provenance"]) for e in graph["edges"])
            for (role, provenance), count in sorted(by_kind.items()):
                show(f"    {role:<16} {provenance:<14} {count}")
        if name is None:
            with Stage(f"query ({tier} tier)", advice, marked=False):
                name = most_called_name(graph, indexes[tier])
        # The index holds its own copy; the graph dict is the bulk of the memory (GUIDE.md, 16).
        del graph

    if name is None:
        show("  no call ends at a defined symbol: no symbol to query")
        return extracted.short_of_memory
    for tier, index in indexes.items():
        with Stage(f"query ({tier} tier)", advice, marked=False):
            show_symbol(index, tier, name)
    return extracted.short_of_memory


def main(argv: list[str]) -> int:
    """The run, and its status once stdout holds all that was written to it: a write that failed,
    then or at the end (what is buffered for a file is written only then), is named in one line,
    with status 5."""
    try:
        try:
            status = run(argv)
        finally:  # also after --help, whose SystemExit passes on
            flush_output()
    except OutputFailed as error:
        say(f"summary.py: the summary cannot be written to stdout: {error}")
        drop_output()
        return 5
    return status


def run(argv: list[str]) -> int:
    arguments = parse_arguments(argv)
    # Looked at before they are resolved: resolving a link loop raises on CPython 3.11 and 3.12.
    for given in (arguments.folder, arguments.root):
        problem = None if given is None else folder_problem(given)
        if problem is not None:
            say(f"summary.py: {shown(given)} {problem}")
            return 2
    folder: Path = arguments.folder.resolve()
    root: Path = arguments.root.resolve() if arguments.root is not None else folder
    if not folder.is_relative_to(root):
        say(f"summary.py: {shown(arguments.folder)} is not inside the import root {shown(arguments.root)}")
        return 2

    try:
        top = open_tree(folder)
    except OSError as error:  # DIR cannot be listed, or can be listed but not searched
        say(f"summary.py: {shown(arguments.folder)} cannot be read ({error.strerror or error})")
        return 2

    started = time.perf_counter()
    try:
        short_of_memory = summarise(folder, top, root, TIERS[arguments.tier], arguments.symbol)
    except OutOfMemory as error:
        say(f"summary.py: out of memory in {error.stage}: {error.advice}")
        return 3
    except Refused as error:
        say(f"summary.py: {error.stage} failed: {error.reason}")
        return 4
    finally:
        os.close(top)
    show(f"  total {time.perf_counter() - started:.3f}s")
    if short_of_memory:
        say(f"summary.py: out of memory in extract: {short_of_memory} "
            f"file{'s' if short_of_memory > 1 else ''} skipped, run it with more memory")
        return 3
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
