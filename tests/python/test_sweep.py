"""Every input of 1-3 characters over a small alphabet in every language, generated shapes that
stretch the scanners' saved states, characters past U+00FF right after every opener of every
scanner, and every real file at hand cut at a few seeded bytes: each gives facts or the parse
error, never a crash, a hang, a runaway of memory or any other exception; and the shapes past
U+00FF give the same facts under the locales "C" and "C.UTF-8".

The inputs run in child processes (sweep_worker.py), as many as the cores this process may use
(VORNIK_SWEEP_JOBS overrides). A child that dies or stops answering names the input it was at;
the sweep goes on in a fresh child from the next input, and the test lists every offending one.
The real files are those git tracks: outside a git checkout their cuts are skipped.
"""
import collections
import json
import mmap
import os
import pathlib
import random
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import time

import pytest

import vornik
from conftest import NotTracked, child_env, tracked_files
import sweep_worker

pytestmark = pytest.mark.sweep

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent

CUTS_PER_FILE = 3
TINY_CHUNK = 2_000
CUT_CHUNK_BYTES = 200_000
SHAPE_CHUNK = 50
# Hang limits in CPU seconds of the child, far above what any input takes (tiny ones take
# microseconds, the parse budget bounds the rest): a machine busy with other work stretches an
# input's wall time, not its CPU time. A child just started first imports the module.
TINY_LIMIT = 2.0
CUT_LIMIT_BASE, CUT_LIMIT_PER_100KB = 3.0, 30.0
START_GRACE = 10.0
# A child that uses no CPU time and gives no answer (blocked) is stopped after this many times its
# limit in wall time.
WALL_LIMIT_FACTOR = 30
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MEMORY_LIMIT = 4 << 30  # resident bytes of one child
POLL = 0.05


def language_extensions():
    """One extension per language (its first in the table), and the two that switch to tsx."""
    rows = re.findall(r'^VORNIK_LANGUAGE\(\w+, "(\w+)", \w+, "(\w+)"', (ROOT / "src/core/languages.def").read_text(), re.M)
    extensions = {extension: tag for tag, extension in rows}
    extensions |= {"tsx": "typescript", "jsx": "javascript"}
    for extension, tag in extensions.items():
        assert vornik.language_of("a." + extension) == tag, extension
    return extensions


def real_files():
    """(path, name) of the repository's tracked files of a language the module serves: its own
    code and fixtures, and the real code, regression and hostile inputs of tests/data/."""
    found = [(ROOT / name, name) for name in tracked_files()]
    return [(str(path), name) for path, name in found if vornik.language_of(name) and path.is_file()]


def cut_sizes(name, size):
    """A few cut points of a file, the same on every run."""
    rng = random.Random("sweep " + name)
    return sorted(rng.sample(range(1, size), min(CUTS_PER_FILE, size - 1))) if size > 1 else []


# Lengths on both sides of what a scanner's saved state holds: a signed and an unsigned byte, and
# the runtime's 1,024-byte buffer; counts of open heredocs and depths of nesting.
SHAPE_LENGTHS = (127, 128, 255, 256, 300, 1_017, 1_019, 1_020, 1_100, 5_000)
SHAPE_COUNTS = (100, 255, 256, 300, 1_000)
# (file name, text before, opener, closer, text after) of literals nested in one another.
SHAPE_NESTS = (
    ("a.rb", "x = ", '"#{', '}"', "\n"),
    ("a.rb", "x = ", "%w(", ")", "\n"),
    ("a.py", "x = ", 'f"{', '}"', "\n"),
    ("a.cs", "var s = ", '$"{', '}"', ";\n"),
    ("a.cs", "var s = ", '$$"""{{', '}}"""', ";\n"),
    ("a.tf", "x = ", '"${', '}"', "\n"),
    ("a.scala", "val x = ", 's"${', '}"', "\n"),
    ("a.sh", "x=", '"$(', ')"', "\n"),
    ("a.sh", "x=", "${a:-", "}", "\n"),
    ("a.swift", "let s = ", '"\\(', ')"', "\n"),
    ("a.swift", "let s = ", '#"\\#(', ')"#', "\n"),
    ("a.kt", "val s = ", '"${', '}"', "\n"),
    ("a.dart", "var s = ", '"${', '}"', ";\n"),
    ("a.ts", "let s = ", "`${", "}`", ";\n"),
    ("a.php", "<?php $x = ", '"{$a[', ']}"', ";\n"),
    ("a.svelte", "", "<div>", "</div>", "\n"),
    ("a.svelte", "", "{#if a}", "{/if}", "\n"),
)


def shape_inputs():
    """(file name, text) of generated shapes that stretch an external scanner's saved state: long
    heredoc words and delimiters, long raw-string and bracket delimiters, many open heredocs, deep
    interpolation and indentation, in every language that has them."""
    shapes = []
    for n in SHAPE_LENGTHS:
        word, hashes, equals, quotes, spaces = "W" * n, "#" * n, "=" * n, '"' * n, " " * n
        shapes += [
            ("a.rb", f"x = <<{word}\nbody\n{word}\n"),
            ("a.rb", f"x = <<~{word}\n  body\n  {word}\n"),
            ("a.rb", f"x = <<-'{word}'\nbody\n{word}\n"),
            ("a.rb", f'lines = []\nlines <<"{word}"\n'),
            ("a.sh", f"cat <<{word}\nbody\n{word}\n"),
            ("a.sh", f"cat <<-'{word}'\n\tbody\n\t{word}\n"),
            ("a.php", f"<?php\n$x = <<<{word}\nbody {{$y}}\n{word};\n$z = <<<'{word}'\nbody\n{word};\n"),
            ("a.tf", f"x = <<{word}\nbody\n{word}\n"),
            ("a.sql", f"SELECT ${word}$ body ${word}$;\n"),
            ("a.svelte", f"<C{word}><div></div></C{word}>\n"),
            ("a.cpp", f'auto s = R"{word}(x){word}";\n'),
            ("a.rs", f'let s = r{hashes}"x"{hashes};\n'),
            ("a.swift", f'let s = {hashes}"a \\{hashes}(x) b"{hashes}\n'),
            ("a.lua", f"s = [{equals}[ ]] ]{equals}]\n--[{equals}[ c ]{equals}]\n"),
            ("a.luau", f"local s = [{equals}[ ]] ]{equals}]\n--[{equals}[ c ]{equals}]\n"),
            ("a.cs", f"var s = {quotes}\nx\n{quotes};\nvar t = {'$' * n}\"\"\"{{x}}\"\"\";\n"),
            ("a.py", f"def f():\n{spaces}x = 1\n{spaces}y = 2\nz = 3\n"),
            ("a.scala", f"object A:\n{spaces}def f = 1\n{spaces}def g = 2\n"),
            ("a.kt", f'val s = """{word}"""\n'),
        ]
    for n in SHAPE_COUNTS:
        names = [f"H{i}" for i in range(n)]
        bodies = "".join(f"x\n{name}\n" for name in names)
        shapes += [
            ("a.rb", "f(" + ", ".join("<<" + name for name in names) + ")\n" + bodies),
            ("a.sh", "cat " + " ".join("<<" + name for name in names) + "\n" + bodies),
            ("a.php", "<?php\nf(" + ", ".join(f"<<<{name}\nx\n{name}" for name in names) + ");\n"),
        ]
        if n <= 300:  # one block a level, each indented a column deeper than its parent
            shapes.append(("a.py", "".join(" " * depth + "if a:\n" for depth in range(n)) + " " * n + "pass\nz = 1\n"))
        shapes += [(name, before + opener * n + "1" + closer * n + after) for name, before, opener, closer, after in SHAPE_NESTS]
    # At and past what the Ruby and Python states hold: a heredoc word of two-byte letters (1,016
    # and 1,018 bytes), 1,022 and 1,023 blocks rising by 1 and 2 columns in turn, 2,000 blocks a
    # column deeper each, indentation past 16 bits.
    for n in (508, 509):
        shapes.append(("a.rb", f"x = <<{'É' * n}\nbody\n{'É' * n}\n"))
    for n in (1_022, 1_023):
        columns = [depth + depth // 2 for depth in range(n + 1)]
        shapes.append(("a.py", "".join(" " * column + "if a:\n" for column in columns[:-1]) + " " * columns[-1] + "pass\nz = 1\n"))
    shapes.append(("a.py", "".join(" " * depth + "if a:\n" for depth in range(2_000)) + " " * 2_000 + "pass\nz = 1\n"))
    shapes.append(("a.py", f"def f():\n{' ' * 65_536}x = 1\n{' ' * 65_536}y = 2\nz = 3\n"))
    return shapes


# Characters past U+00FF put right after each opener of each scanner: a letter whose low byte is
# NUL (U+0100), letters whose low byte or upper case is an ASCII letter (U+0173, U+017F), a
# combining mark, a space glibc counts (U+3000) and a no-break one it does not (U+202F), the last
# three-byte and the last code point.
NON_ASCII_CHARS = ("\u0100", "\u0173", "\u017f", "\u0301", "\u3000", "\u202f", "\uffff", "\U0010ffff")

# (file name, text) of what each scanner opens: literals, heredocs, interpolations, comments,
# tags, delimiters, indentation and the words it reads after a line break. `{c}` stands for the
# character; where it is twice it is the heredoc word, tag or delimiter on both ends.
NON_ASCII_OPENERS = (
    ("a.sh", "cat <<{c}\nbody\n{c}\n"),
    ("a.sh", "cat <<-{c}x\n\tbody\n\t{c}x\n"),
    ("a.sh", "cat <<'{c}'\nbody\n{c}\n"),
    ("a.sh", 'cat <<"{c}"\nbody $x\n{c}\n'),
    ("a.sh", "x=$({c})"),
    ("a.sh", "x=$(({c}))"),
    ("a.sh", "x=${{c}}"),
    ("a.sh", "x=${#{c}}"),
    ("a.sh", "x=${!{c}}"),
    ("a.sh", "x=${a:-{c}}"),
    ("a.sh", "x=${a/{c}/b}"),
    ("a.sh", 'x="{c}$a"'),
    ("a.sh", "x=`{c}`"),
    ("a.sh", "x=$'{c}'"),
    ("a.sh", "x=${c}"),
    ("a.sh", "echo {{c}}"),
    ("a.sh", "echo {1..{c}}"),
    ("a.sh", "echo @({c})"),
    ("a.sh", "echo 2{c}>&1"),
    ("a.sh", "[[ a =~ {c} ]]"),
    ("a.sh", "[[ -{c} a ]]"),
    ("a.sh", "x[{c}]=1"),
    ("a.sh", "case {c} in {c}) ;; esac"),
    ("a.php", "<?php\n$x = <<<{c}\nbody {$y}\n{c};\n"),
    ("a.php", "<?php\n$x = <<<'{c}'\nbody\n{c};\n"),
    ("a.php", '<?php\n$x = <<<"{c}"\nbody\n{c};\n'),
    ("a.php", '<?php\n$x = "{c}$a{c}";\n'),
    ("a.php", '<?php\n$x = "{${c}}";\n'),
    ("a.php", "<?php\n$x = `{c}$a`;\n"),
    ("a.php", "<?php\n$x = 1 ?>{c}<?php\n"),
    ("a.tf", "x = <<{c}\nbody\n{c}\n"),
    ("a.tf", "x = <<-{c}\n  body\n  {c}\n"),
    ("a.tf", 'x = "{c}"\n'),
    ("a.tf", 'x = "${{c}}"\n'),
    ("a.tf", 'x = "%{{c}}"\n'),
    ("a.rb", "x = <<{c}\nbody\n{c}\n"),
    ("a.rb", "x = <<~{c}\n  body\n  {c}\n"),
    ("a.rb", "x = <<-'{c}'\nbody\n{c}\n"),
    ("a.rb", 'x = <<"{c}"\nbody\n{c}\n'),
    ("a.rb", 'x = "{c}#{{c}}#@{c}"\n'),
    ("a.rb", "x = '{c}'\n"),
    ("a.rb", "x = :{c}\n"),
    ("a.rb", 'x = :"{c}"\n'),
    ("a.rb", "x = %w({c})\n"),
    ("a.rb", "x = %q({c})\n"),
    ("a.rb", "x = %{c}a{c}\n"),
    ("a.rb", "x = /{c}/\n"),
    ("a.rb", "x = `{c}`\n"),
    ("a.rb", "x = ?{c}\n"),
    ("a.rb", "x = {{c}: 1}\n"),
    ("a.rb", "x = a{c}\n"),
    ("a.rb", "x = A{c}\n"),
    ("a.rb", "x = @{c}\n"),
    ("a.rb", "x = a -{c}\n"),
    ("a.rb", "def {c}a; end\n"),
    ("a.py", 'x = "{c}"\n'),
    ("a.py", 'x = f"{c}{{c}}"\n'),
    ("a.py", 'x = """{c}"""\n'),
    ("a.py", "x = rb'{c}'\n"),
    ("a.py", "x = 1  #{c}\n"),
    ("a.py", "if a:\n{c}pass\n"),
    ("a.py", "if a:\n    x = 1\n{c}\n"),
    ("a.py", "x = ({c})\n"),
    ("a.py", "def {c}a(): pass\n"),
    ("a.scala", 'val x = "{c}"\n'),
    ("a.scala", 'val x = s"{c}${c}${{c}}"\n'),
    ("a.scala", 'val x = """{c}"""\n'),
    ("a.scala", 'val x = raw"{c}"\n'),
    ("a.scala", "/*{c}*/\n"),
    ("a.scala", "val x = <{c}/>\n"),
    ("a.scala", "val x = a {c} b\n"),
    ("a.scala", "val x = a\n{c}\n"),
    ("a.scala", "object A:\n{c}def f = 1\n"),
    ("a.scala", "def {c}a = 1\n"),
    ("a.cs", 'var s = """{c}""";\n'),
    ("a.cs", 'var s = """\n{c}\n""";\n'),
    ("a.cs", 'var s = $"{c}{{c}}";\n'),
    ("a.cs", 'var s = $@"{c}{{c}}";\n'),
    ("a.cs", 'var s = $$"""{c}{{{c}}}""";\n'),
    ("a.cs", 'var s = {c}"""x""";\n'),
    ("a.cs", 'var s = $"{a{c}}";\n'),
    ("a.cpp", 'auto s = R"{c}(x){c}";\n'),
    ("a.cpp", 'auto s = R"({c})";\n'),
    ("a.cpp", 'auto s = R"a{c}(x)a";\n'),
    ("a.dart", "var s = '{c}$a{c}';\n"),
    ("a.dart", 'var s = "${{c}}";\n'),
    ("a.dart", "var s = '''{c}''';\n"),
    ("a.dart", 'var s = r"{c}";\n'),
    ("a.dart", "/*{c}*/\n"),
    ("a.dart", "/**{c}*/\n"),
    ("a.dart", "@A{c}(1)\nvoid f() {}\n"),
    ("a.kt", 'val s = """{c}$a{c}"""\n'),
    ("a.kt", 'val s = """${c}"""\n'),
    ("a.kt", 'val s = "${c}"\n'),
    ("a.kt", "/*{c}*/\n"),
    ("a.kt", "val x = a\n{c}()\n"),
    ("a.kt", "val x = a\nel{c}e()\n"),
    ("a.kt", "val x = a\nin{c}()\n"),
    ("a.kt", "val x = a !is{c}\n"),
    ("a.kt", "val x = a?{c}.b\n"),
    ("a.kt", "class A @{c} constructor()\n"),
    ("a.kt", "fun {c}a() {}\n"),
    ("a.lua", "s = [[{c}]]\n"),
    ("a.lua", "s = [=={c}[x]==]\n"),
    ("a.lua", "--[[{c}]]\n"),
    ("a.lua", "--{c}\n"),
    ("a.lua", "function {c}a() end\n"),
    ("a.luau", "local s = [[{c}]]\n"),
    ("a.luau", "--[=[{c}]=]\n"),
    ("a.luau", 'local s = "{c}\\z{c}x"\n'),
    ("a.luau", "local s = `{c}{{c}}`\n"),
    ("a.luau", "local function {c}a() end\n"),
    ("a.rs", 'fn f() { let s = r#"{c}"#; }\n'),
    ("a.rs", 'fn f() { let s = r{c}"x"; }\n'),
    ("a.rs", 'fn f() { let s = b"{c}"; }\n'),
    ("a.rs", 'fn f() { let s = "{c}"; }\n'),
    ("a.rs", "fn f() { let x = 1.{c}; }\n"),
    ("a.rs", "fn f() { let x = 1.0{c}; }\n"),
    ("a.rs", "//!{c}\n"),
    ("a.rs", "/*{c}*/\n"),
    ("a.rs", "/**{c}*/\n"),
    ("a.rs", "fn {c}a() {}\n"),
    ("a.sql", "SELECT ${c}$ body ${c}$;\n"),
    ("a.sql", "SELECT $$ {c} $$;\n"),
    ("a.sql", "SELECT $a{c}$ body $a\u0100$;\n"),
    ("a.sql", "CREATE TABLE {c}a (x int);\n"),
    ("a.svelte", "<{c}>x</{c}>\n"),
    ("a.svelte", "<a{c}>x</a{c}>\n"),
    ("a.svelte", "<C{c}><div></div></C{c}>\n"),
    ("a.svelte", "<div>x</{c}\n"),
    ("a.svelte", "<!--{c}-->\n"),
    ("a.svelte", "<p>{{c}}</p>\n"),
    ("a.svelte", "{#{c}}\n"),
    ("a.svelte", "{#if {c}}x{/if}\n"),
    ("a.svelte", "{#each {c} as x}x{/each}\n"),
    ("a.svelte", "{#snippet x({c})}x{/snippet}\n"),
    ("a.svelte", "{@{c}}\n"),
    ("a.svelte", "{#if a}x{:{c}}{/if}\n"),
    ("a.svelte", "{#if a}x{/{c}}\n"),
    ("a.svelte", "<script>{c}</script>\n"),
    ("a.svelte", "<script>let x = 1</scr{c}ipt>\n</script>\n"),
    ("a.svelte", "<style>{c}</st{c}yle></style>\n"),
    ("a.swift", 'let s = #"{c}"#\n'),
    ("a.swift", 'let s = #"\\#({c})"#\n'),
    ("a.swift", 'let s = """\n{c}\n"""\n'),
    ("a.swift", 'let s = "\\({c})"\n'),
    ("a.swift", "/*{c}*/\n"),
    ("a.swift", "let x = a\n{c}\n"),
    ("a.swift", "let x = a {c} b\n"),
    ("a.swift", "let x = a +{c} b\n"),
    ("a.swift", "let x = /{c}/\n"),
    ("a.swift", "#if {c}\n#endif\n"),
    ("a.swift", "let x = a\nelse{c}()\n"),
    ("a.swift", "func f() throws{c} {}\n"),
    ("a.swift", "let x = a as{c}\n"),
    ("a.swift", "func {c}a() {}\n"),
    ("a.ts", "let s = `{c}${{c}}`;\n"),
    ("a.ts", "let x = 1 //{c}\n"),
    ("a.ts", "/*{c}*/\n"),
    ("a.ts", "<!--{c}\n"),
    ("a.ts", "let x = a{c}\ng()\n"),
    ("a.ts", "let x = a\nin{c}\n"),
    ("a.ts", "let x = a\ninstanceof{c}\n"),
    ("a.ts", "let x = a ?{c} : b\n"),
    ("a.ts", "let r = /{c}/;\n"),
    ("a.ts", "function {c}a() {}\n"),
    ("a.tsx", "let x = <div>{c}</div>;\n"),
    ("a.tsx", "let x = <{c}>x</{c}>;\n"),
)

# A declaration after each shape, in its language: its facts show what the shape did to the rest.
NON_ASCII_AFTER = {
    "sh": "\nf_after() { :; }\n",
    "php": "\nfunction after() {}\n",
    "tf": '\nresource "a" "after" {}\n',
    "rb": "\ndef after; end\n",
    "py": "\ndef after(): pass\n",
    "scala": "\ndef after = 1\n",
    "cs": "\nclass After {}\n",
    "cpp": "\nvoid after() {}\n",
    "dart": "\nvoid after() {}\n",
    "kt": "\nfun after() {}\n",
    "lua": "\nfunction after() end\n",
    "luau": "\nlocal function after() end\n",
    "rs": "\nfn after() {}\n",
    "sql": "\nCREATE TABLE after (x int);\n",
    "svelte": "\n<script>function after() {}</script>\n",
    "swift": "\nfunc after() {}\n",
    "ts": "\nfunction after() {}\n",
    "tsx": "\nfunction after() {}\n",
}


def non_ascii_inputs():
    """(file name, text) of each opener with each of NON_ASCII_CHARS after it, and a declaration."""
    return [
        (name, template.replace("{c}", c) + NON_ASCII_AFTER[name.rsplit(".", 1)[1]])
        for name, template in NON_ASCII_OPENERS
        for c in NON_ASCII_CHARS
    ]


def cut_chunks():
    """The chunks of the real files' cuts, and the number of cuts; NotTracked outside a checkout."""
    cuts = [
        (path, name, cut)
        for path, name in real_files()
        for cut in cut_sizes(name, os.path.getsize(path))
    ]
    cuts.sort(key=lambda item: -item[2])  # the longest first, so that the children end together
    chunks, batch, batch_bytes = [], [], 0
    for item in cuts:
        if batch and batch_bytes + item[2] > CUT_CHUNK_BYTES:
            chunks.append({"cuts": batch})
            batch, batch_bytes = [], 0
        batch.append(item)
        batch_bytes += item[2]
    if batch:
        chunks.append({"cuts": batch})
    return chunks, len(cuts)


def generated_chunks():
    """The chunks of the generated shapes, of the characters past U+00FF and of the tiny inputs."""
    shapes = [list(shape) for shape in shape_inputs()]
    chunks = [{"inputs": shapes[lo : lo + SHAPE_CHUNK]} for lo in range(0, len(shapes), SHAPE_CHUNK)]
    # Their facts must not follow the locale either: each is extracted under C and C.UTF-8 too.
    non_ascii = [list(shape) for shape in non_ascii_inputs()]
    chunks += [{"inputs": non_ascii[lo : lo + SHAPE_CHUNK], "locales": True} for lo in range(0, len(non_ascii), SHAPE_CHUNK)]
    count = sweep_worker.tiny_count()
    for extension in language_extensions():
        for lo in range(0, count, TINY_CHUNK):
            chunks.append({"name": "a." + extension, "lo": lo, "hi": min(lo + TINY_CHUNK, count)})
    return chunks


def chunk_length(chunk):
    for listed in ("cuts", "inputs"):
        if listed in chunk:
            return len(chunk[listed])
    return chunk["hi"] - chunk["lo"]


def chunk_rest(chunk, position):
    """The chunk's inputs after the one at `position`, or None."""
    if position + 1 >= chunk_length(chunk):
        return None
    for listed in ("cuts", "inputs"):
        if listed in chunk:
            return dict(chunk, **{listed: chunk[listed][position + 1 :]})
    return {"name": chunk["name"], "lo": chunk["lo"] + position + 1, "hi": chunk["hi"]}


def describe(chunk, position):
    if "cuts" in chunk:
        path, name, size = chunk["cuts"][position]
        tail = sweep_worker.cut_text(path, size).encode()[-40:]
        return f"{vornik.language_of(name)} {name} cut at byte {size} of {os.path.getsize(path)} (ending {tail!r})"
    if "inputs" in chunk:
        name, text = chunk["inputs"][position]
        data = text.encode()
        return f"{vornik.language_of(name)} {name} generated, {len(data)} bytes: {data[:60]!r}...{data[-30:]!r}"
    name = chunk["name"]
    return f"{vornik.language_of(name)} {name} {sweep_worker.tiny_input(chunk['lo'] + position).encode()!r}"


def time_limit(chunk, position):
    if "cuts" in chunk:
        return CUT_LIMIT_BASE + CUT_LIMIT_PER_100KB * chunk["cuts"][position][2] / 100_000
    if "inputs" in chunk:
        return CUT_LIMIT_BASE + CUT_LIMIT_PER_100KB * len(chunk["inputs"][position][1].encode()) / 100_000
    return TINY_LIMIT


class Child:
    """One worker process, its progress file and the chunk it is on."""

    def __init__(self, folder, number):
        progress_path = os.path.join(folder, f"progress-{number}")
        self.stderr_path = os.path.join(folder, f"stderr-{number}")
        with open(progress_path, "wb") as file:
            file.write(bytes(sweep_worker.PROGRESS.size))
        with open(progress_path, "r+b") as file:
            self.progress = mmap.mmap(file.fileno(), sweep_worker.PROGRESS.size)
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [sys.executable, str(HERE / "sweep_worker.py"), progress_path, vornik.__file__],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, env=child_env(),
            )
        os.set_blocking(self.process.stdout.fileno(), False)
        self.output = b""
        self.chunk, self.seq = None, 0
        self.started = False  # whether it has imported the module and begun its first chunk
        # The progress last seen, and the wall and CPU times at which it was first seen.
        self.seen, self.seen_at, self.seen_cpu = None, 0.0, 0.0

    def give(self, chunk, seq):
        self.chunk, self.seq = chunk, seq
        self.seen, self.seen_at, self.seen_cpu = None, time.monotonic(), self.cpu_seconds()
        self.process.stdin.write((json.dumps(dict(chunk, seq=seq)) + "\n").encode())
        self.process.stdin.flush()

    def has_begun(self):
        """Whether the child has begun the chunk it was last given."""
        return sweep_worker.PROGRESS.unpack_from(self.progress, 0)[0] == self.seq

    def position(self):
        """The position in its chunk of the input the child is on (0 before it starts)."""
        seq, position = sweep_worker.PROGRESS.unpack_from(self.progress, 0)
        return position if seq == self.seq else 0

    def lines(self):
        """The lines the child wrote since the last call, or None once it has ended."""
        data = os.read(self.process.stdout.fileno(), 1 << 16)
        if not data:
            return None
        *complete, self.output = (self.output + data).split(b"\n")
        return [json.loads(line) for line in complete]

    def stuck(self, now):
        """How the child is stuck on one input, past its limit of CPU time or, using none, far past
        it in wall time; None while it is not. Notes its progress."""
        current = sweep_worker.PROGRESS.unpack_from(self.progress, 0)
        cpu = self.cpu_seconds()
        if current != self.seen:
            self.seen, self.seen_at, self.seen_cpu = current, now, cpu
            self.started = self.started or self.has_begun()
        limit = time_limit(self.chunk, self.position()) + (0.0 if self.started else START_GRACE)
        if cpu - self.seen_cpu > limit:
            return f"no answer within {limit:.0f} s of CPU time"
        if now - self.seen_at > limit * WALL_LIMIT_FACTOR:
            return f"no answer within {limit * WALL_LIMIT_FACTOR:.0f} s of wall time"
        return None

    def cpu_seconds(self):
        """The CPU time the child has used, user and system; 0 once it has ended."""
        try:
            with open(f"/proc/{self.process.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()  # after the command's name
            return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        except (OSError, IndexError, ValueError):
            return 0.0

    def resident_bytes(self):
        try:
            with open(f"/proc/{self.process.pid}/statm") as statm:
                return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, IndexError, ValueError):
            return 0

    def stderr_tail(self):
        with open(self.stderr_path, "rb") as file:
            lines = file.read().decode(errors="replace").strip().splitlines()
        return (": " + " | ".join(lines[-3:])) if lines else ""

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        self.progress.close()


class Sweep:
    """Hands the chunks to `jobs` children and collects the faults."""

    def __init__(self, chunks, jobs, folder):
        self.queue = collections.deque(chunks)
        self.folder, self.faults = folder, []
        self.children, self.selector = set(), selectors.DefaultSelector()
        self.numbers = iter(range(1, 1 << 62))  # of children and of chunks handed out
        for _ in range(min(jobs, len(self.queue))):
            self.start()

    def start(self):
        child = Child(self.folder, next(self.numbers))
        self.selector.register(child.process.stdout, selectors.EVENT_READ, child)
        self.children.add(child)
        self.feed(child)

    def feed(self, child):
        """Gives the child the next chunk, or ends it when none is left."""
        if self.queue:
            child.give(self.queue.popleft(), next(self.numbers))
        else:
            self.retire(child)

    def retire(self, child):
        self.children.discard(child)
        self.selector.unregister(child.process.stdout)
        child.stop()

    def fault(self, chunk, position, what):
        self.faults.append(f"{describe(chunk, position)}: {what}")

    def replace(self, child, what):
        """Notes the fault of the input the child is on, ends it and goes on in a new child."""
        position = child.position()
        self.fault(child.chunk, position, what)
        self.retire(child)
        rest = chunk_rest(child.chunk, position)
        if rest is not None:
            self.queue.appendleft(rest)
        if self.queue:
            self.start()

    def read(self, child):
        lines = child.lines()
        if lines is None:
            status = child.process.wait()
            if not child.has_begun():  # not an input's fault: the child cannot run at all
                raise RuntimeError(f"a sweep child ended before its first input{child.stderr_tail()}")
            what = f"killed by {signal.Signals(-status).name}" if status < 0 else f"exit status {status}"
            self.replace(child, what + child.stderr_tail())
            return
        for line in lines:
            if "fault" in line:
                self.fault(child.chunk, line["position"], line["fault"])
            elif line["seq"] == child.seq:
                self.feed(child)

    def run(self):
        try:
            while self.children:
                for key, _ in self.selector.select(POLL):
                    if key.data in self.children:
                        self.read(key.data)
                now = time.monotonic()
                for child in list(self.children):
                    stuck = child.stuck(now)
                    if stuck is not None:
                        self.replace(child, stuck)
                    elif child.resident_bytes() > MEMORY_LIMIT:
                        self.replace(child, f"more than {MEMORY_LIMIT >> 30} GB resident")
        finally:  # a child left on a hanging input would spin on after the test
            for child in list(self.children):
                self.retire(child)
            self.selector.close()
        return sorted(self.faults)


def sweep(chunks, what):
    jobs = int(os.environ.get("VORNIK_SWEEP_JOBS") or len(os.sched_getaffinity(0)))
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="vornik-sweep-") as folder:
        faults = Sweep(chunks, jobs, folder).run()
    inputs = sum(chunk_length(chunk) for chunk in chunks)
    print(f"sweep: {inputs} inputs ({what}) in {time.monotonic() - started:.1f} s, {jobs} children")
    if faults:
        pytest.fail(f"{len(faults)} inputs failed:\n" + "\n".join(faults), pytrace=False)


def test_tiny_and_generated_inputs_give_facts_or_the_parse_error():
    sweep(generated_chunks(), "tiny and generated")


def test_cuts_of_real_files_give_facts_or_the_parse_error():
    try:
        chunks, cut_count = cut_chunks()
    except NotTracked as error:
        pytest.skip(str(error))
    sweep(chunks, f"{cut_count} cuts of real files")
