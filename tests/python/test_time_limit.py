"""The per-test time limit of conftest.py, with the pytest at hand: a test that runs past it ends the
run with its traceback, whatever pytest's version (before 9 pytest's own timer lets it run on), and
`-p no:faulthandler` runs without it."""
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


def run_pytest(folder, source, *options):
    """pytest with this project's configuration and conftest on one test file holding `source`."""
    (folder / "test_timed.py").write_text(source, encoding="utf-8")
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "conftest", "-p", "no:cacheprovider",
         "-c", str(REPO / "pyproject.toml"), "--rootdir", str(folder), *options, str(folder / "test_timed.py")],
        env=child_env(TESTS), capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout + run.stderr


def test_a_hanging_test_ends_the_run_with_its_traceback(tmp_path):
    status, output = run_pytest(tmp_path, HANGING, "-o", "faulthandler_timeout=2")
    assert status != 0, output
    assert "Timeout (0:00:02)!" in output, output
    assert 'test_timed.py", line 6 in test_hangs' in output, output
    assert "test_after" not in output and "passed" not in output, output


def test_without_the_faulthandler_plugin_there_is_no_limit(tmp_path):
    """The conftest read the option that the plugin registers, and pytest stopped with an
    INTERNALERROR."""
    slow = "import time\n\ndef test_slow():\n    time.sleep(3)\n"
    status, output = run_pytest(tmp_path, slow, "-p", "no:faulthandler", "-o", "faulthandler_timeout=1")
    assert status == 0, output
    assert "1 passed" in output, output
