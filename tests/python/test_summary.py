"""examples/summary.py on small trees: what it skips as build output and what it keeps, the tiers
it builds, and the stage lines it prints."""
import importlib.util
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
    assert "(skipped 1: not readable as UTF-8)" in out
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
