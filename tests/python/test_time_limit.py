"""The per-test time limit of conftest.py, with the pytest at hand: a test that runs past it ends the
run with its traceback, whatever pytest's version (before 9 pytest's own timer lets it run on)."""
import subprocess
import sys
from pathlib import Path

from conftest import child_env

TESTS = Path(__file__).resolve().parent
REPO = TESTS.parents[1]

HANGING = """
import time

def test_hangs():
    print("captured")
    time.sleep(600)

def test_after():
    pass
"""


def test_a_hanging_test_ends_the_run_with_its_traceback(tmp_path):
    (tmp_path / "test_hanging.py").write_text(HANGING, encoding="utf-8")
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "conftest", "-p", "no:cacheprovider",
         "-c", str(REPO / "pyproject.toml"), "--rootdir", str(tmp_path), "-o", "faulthandler_timeout=2",
         str(tmp_path / "test_hanging.py")],
        env=child_env(TESTS), capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    assert run.returncode != 0, output
    assert "Timeout (0:00:02)!" in output, output
    assert 'test_hanging.py", line 6 in test_hangs' in output, output
    assert "test_after" not in output and "passed" not in output, output
