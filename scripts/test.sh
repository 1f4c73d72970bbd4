#!/usr/bin/env bash
# Builds and runs every test: the C++ tests (normal build), the Python tests, then the C++
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, which
# imports the grammar library of build/ instead of compiling the grammars twice.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD_DIR="${VORNIK_BUILD_DIR:-$ROOT/build}"
ASAN_DIR="${VORNIK_ASAN_DIR:-$ROOT/build-asan}"
PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
export VORNIK_BUILD_DIR="$BUILD_DIR" PYTHON JOBS

log() { printf '==> %s\n' "$*"; }

# Installs nothing when everything is present; builds what changed.
"$ROOT/scripts/setup.sh" --no-example

log "C++ tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

log "Python tests"
export PYTHONPATH="$BUILD_DIR/python${PYTHONPATH:+:$PYTHONPATH}"
set +e
"$PYTHON" -m pytest -q tests/python
status=$?
set -e
if ((status == 5)) && [[ -z "$(find tests/python -name 'test_*.py' -o -name '*_test.py' | head -1)" ]]; then
  log "no Python tests yet (pytest exit 5, tests/python holds no test files)"
elif ((status != 0)); then
  echo "test: pytest failed with exit status $status" >&2
  exit "$status"
fi

log "C++ tests under ASan and UBSan ($ASAN_DIR)"
cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DVORNIK_SANITIZE=ON -DVORNIK_PYTHON=OFF -DVORNIK_BENCH=OFF \
      -DVORNIK_GRAMMARS_LIB="$BUILD_DIR/libvornik_grammars.a" >/dev/null
cmake --build "$ASAN_DIR" -j "$JOBS"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$JOBS"
