"""examples/summary.py on small trees: what it skips as build output and what it keeps, the files it
does not read and why, the tiers it builds, and the stage lines it prints."""
import importlib.util
import os
import shutil
import subprocess
from pathlib import Path

import pytest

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
    """A package whose helpers live in build_helpers/, beside a build/ folder and a CMake build
    folder that each hold a stale copy of the helper."""
    root = tmp_path / "tree"
    write(root, {
        "app/main.py": "from app.build_helpers.assemble import assemble_all\n\n\ndef run():\n    assemble_all()\n",
        "app/build_helpers/assemble.py": DEFINITION,
        "build/lib/app/build_helpers/assemble.py": DEFINITION,
        "app/cmake-out/CMakeCache.txt": "",
        "app/cmake-out/generated.py": DEFINITION,
        "app/not_utf8.py": "",
    })
    (root / "app/not_utf8.py").write_bytes(b"name = '\xe9'\n")
    return root


@pytest.mark.parametrize("tier, built", [("scope", ["scope"]), ("name", ["name"]), ("both", ["name", "scope"])])
def test_reads_build_helpers_skips_build_output_and_builds_the_tiers_asked(tree, capsys, tier, built):
    assert summary.main([str(tree), "--tier", tier, "--symbol", "assemble_all"]) == 0
    out, err = capsys.readouterr()
    assert "files: 2 extracted" in out
    assert "files skipped: 1\n    app/not_utf8.py: not UTF-8\n" in out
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
    assert out.split("files skipped: ")[1].split("\n  symbols")[0].splitlines() == [
        "6",
        "    app/alias.py: symbolic link",
        "    app/broken.py: parse error in `app/broken.py`",
        "    app/dangling.py: symbolic link",
        "    app/loop.py: symbolic link",
        "    app/not_utf8.py: not UTF-8",
        "    app/x.py: not a regular file",
    ]
