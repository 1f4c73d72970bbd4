"""Shared fixtures: record builders and a small extract-resolve-index road; the per-test time limit;
the repository's tracked files."""
import faulthandler
import os
import pathlib
import subprocess
import sys

import pytest

import vornik

ROOT = pathlib.Path(__file__).resolve().parents[2]

# A test that runs past faulthandler_timeout (pyproject.toml) ends the run with every thread's
# traceback. Before pytest 9 (Debian 12 has 7.2) pytest's own timer only prints them and lets the
# test run on, so the same limit is armed again, to exit, once the test has started: faulthandler
# keeps one timer, the last armed. pytest's plugin cancels it after the test, and so does this.
_time_limit = {"seconds": 0.0, "stderr": -1}


def pytest_configure(config):
    config.addinivalue_line("markers", "sweep: the sweep of tiny and cut inputs (scripts/test.sh runs it once)")
    try:
        seconds = config.getini("faulthandler_timeout")
    except ValueError:
        # `-p no:faulthandler` unregisters the option: no limit then, as pytest's own timer goes
        # with the plugin (a test held in a debugger must not end the run).
        seconds = 0
    _time_limit["seconds"] = float(seconds or 0)
    # The real stderr: while a test runs, fd 2 may be the capture's file, which an exit loses.
    _time_limit["stderr"] = os.dup(sys.__stderr__.fileno())


def pytest_unconfigure():
    if _time_limit["stderr"] >= 0:
        os.close(_time_limit["stderr"])
        _time_limit["stderr"] = -1


def pytest_runtest_logstart():
    if _time_limit["seconds"] > 0:
        faulthandler.dump_traceback_later(_time_limit["seconds"], exit=True, file=_time_limit["stderr"])


def pytest_runtest_logfinish():
    if _time_limit["seconds"] > 0:
        faulthandler.cancel_dump_traceback_later()


def child_env(*more_paths):
    """The environment of a child interpreter that imports the vornik under test: PYTHONPATH is the
    module's folder, `more_paths`, then what this process was given."""
    paths = [os.path.dirname(vornik.__file__), *map(str, more_paths), os.environ.get("PYTHONPATH")]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, paths)))


class NotTracked(Exception):
    """git cannot list the repository's files; the argument says why."""


def tracked_files(*paths):
    """The names, relative to the repository, of the files git tracks (under `paths` when given).
    NotTracked outside a git checkout, as in a copy made with `git archive` (a source package), or
    without git: the tests that need the list skip with its reason."""
    try:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--", *paths], capture_output=True)
    except OSError as error:
        raise NotTracked(f"needs git to list the repository's files ({error.strerror or error})") from error
    if listed.returncode != 0:
        said = listed.stderr.decode(errors="replace").strip().splitlines()
        raise NotTracked(f"needs a git checkout to list the repository's files ({said[0] if said else listed.returncode})")
    return [name for name in listed.stdout.decode().split("\0") if name]


def extract_all(sources):
    return [vornik.extract(path, source) for path, source in sources.items()]


@pytest.fixture
def build_index():
    """Extracts the given sources, resolves them with the tier and indexes the graph."""

    def build(sources, tier="name"):
        facts = extract_all(sources)
        graph = vornik.build_graph(facts, tier)
        return facts, graph, vornik.GraphIndex(graph)

    return build


def wire(scip, lang=None, file=None):
    out = {"version": 1, "scip": scip}
    if lang is not None:
        out["lang"] = lang
    if file is not None:
        out["file"] = file
    return out


def symbol_dict(name="f", scip=None, lang="python", file="a.py", **overrides):
    out = {
        "id": wire(scip or f"vornik . . . a/{name}().", lang=lang),
        "name": name,
        "kind": "Function",
        "visibility": "Public",
        "entry_points": [],
        "file": file,
        "line": 1,
        "span": {"start": 0, "end": 5},
        "signature": "",
    }
    out.update(overrides)
    return out


def edge_dict(from_id, to_id, byte=0, role="Call", confidence="NameOnly", provenance="SymbolTable", file="a.py"):
    return {
        "from": from_id,
        "to": to_id,
        "role": role,
        "confidence": confidence,
        "provenance": provenance,
        "occ": {"file": file, "line": 1, "col": byte, "byte": byte},
    }


def facts_dict(file="a.py", lang="python", **overrides):
    out = {
        "file": file,
        "lang": lang,
        "symbols": [],
        "references": [],
        "scopes": [],
        "bindings": [],
        "ffi_exports": [],
    }
    out.update(overrides)
    return out
