"""docs/GUIDE.md's code runs: its ```python blocks, joined in order, succeed against the module
under test (the child process inherits PYTHONPATH, so it imports the same vornik)."""
import importlib.util
import os
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

spec = importlib.util.spec_from_file_location("guide_blocks", REPO / "tools" / "guide_blocks.py")
guide_blocks = importlib.util.module_from_spec(spec)
spec.loader.exec_module(guide_blocks)


def test_only_python_blocks_are_taken_in_order():
    text = (
        "# Title\n"
        "```python\nfirst = 1\n```\n"
        "```sh\npip install .\n```\n"
        "````text\n```python\nnot_code()\n```\n````\n"  # a python fence shown inside another fence
        "  ```py\nsecond = first + 1\n  ```\n"
        "```python\n```\n"
    )
    assert guide_blocks.python_blocks(text) == [(3, "first = 1\n"), (14, "second = first + 1\n"), (17, "\n")]


def test_guide_program_runs(tmp_path):
    program = tmp_path / "guide_program.py"
    result = subprocess.run(
        [sys.executable, str(REPO / "tools" / "guide_blocks.py"), str(REPO / "docs" / "GUIDE.md"), str(program)],
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stderr
    assert program.read_text(encoding="utf-8").count("# --- GUIDE.md, line") >= 10
    # The module under test stays the one PYTHONPATH names, whatever the child's working folder.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    run = subprocess.run([sys.executable, str(program)], capture_output=True, text=True, cwd=tmp_path, env=env)
    assert run.returncode == 0, f"the guide's code failed:\n{run.stdout}\n{run.stderr}"
