"""Join the ```python blocks of a Markdown file, in order, into one program.

    python3 tools/guide_blocks.py docs/GUIDE.md OUT.py

The guide's code is one program read top to bottom: a later block may use what an earlier one
defined. Blocks under any other fence (```text, ```sh, ...) are left out, so a block that is
deliberately not runnable uses one of those. Each block in OUT.py is preceded by a comment with
its line in the Markdown file, so a failure points back at the guide.

Importable: `python_blocks(text)` gives (line, code) per block; `program(text)` the joined source.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

# An opening fence: up to three spaces, three or more backticks, an info string.
_FENCE = re.compile(r"^ {0,3}(`{3,})\s*([^`\s]*)[^`]*$")


def python_blocks(text: str) -> list[tuple[int, str]]:
    """The (1-based line of the first code line, code) of every ```python block, in order."""
    blocks: list[tuple[int, str]] = []
    lines = text.splitlines()
    index = 0
    while index < len(lines):
        opening = _FENCE.match(lines[index])
        index += 1
        if opening is None:
            continue
        fence, info = opening.group(1), opening.group(2).lower()
        first = index
        while index < len(lines) and not re.match(rf"^ {{0,3}}{fence}`*\s*$", lines[index]):
            index += 1
        if info in ("python", "py", "python3"):
            blocks.append((first + 1, "\n".join(lines[first:index]) + "\n"))
        index += 1  # past the closing fence
    return blocks


def program(text: str, origin: str = "the guide") -> str:
    """The blocks joined into one module, each preceded by a comment naming its line."""
    parts = [f"# The ```python blocks of {origin}, in order (made by tools/guide_blocks.py).\n"]
    for line, code in python_blocks(text):
        parts.append(f"\n# --- {origin}, line {line}\n{code}")
    return "".join(parts)


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print(f"usage: {argv[0]} GUIDE.md OUT.py", file=sys.stderr)
        return 2
    source = Path(argv[1])
    try:
        text = source.read_text(encoding="utf-8")
    except OSError as error:
        print(f"{argv[0]}: cannot read {source}: {error.strerror}", file=sys.stderr)
        return 2
    if not python_blocks(text):
        print(f"{argv[0]}: no ```python block in {source}", file=sys.stderr)
        return 1
    Path(argv[2]).write_text(program(text, source.name), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
