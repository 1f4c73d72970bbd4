#!/usr/bin/env bash
# Builds and runs every test: the C++ tests (normal build), the Python tests against the module
# in build/python/ (and the sweep against build/python-checked/), the Python tests once more
# against a wheel built by `pip wheel .` and installed into build-wheel/site/ (with the wheel's
# contents and mypy --strict over examples/ and the guide's code against its stubs), then the C++
# tests under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. The wheel imports
# the grammar library of build/ (the one without asserts) instead of compiling the grammars again;
# the sanitizer build compiles them itself, the runtime and the scanners sanitized. Every build
# makes warnings in our own C++ errors (VORNIK_WERROR; the grammars' C is not ours).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD_DIR="${VORNIK_BUILD_DIR:-$ROOT/build}"
ASAN_DIR="${VORNIK_ASAN_DIR:-$ROOT/build-asan}"
PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
export VORNIK_BUILD_DIR="$BUILD_DIR" PYTHON JOBS
export VORNIK_WERROR="${VORNIK_WERROR:-ON}"

log() { printf '==> %s\n' "$*"; }

# Installs nothing when everything is present; builds what changed.
"$ROOT/scripts/setup.sh" --no-example

# The deep-nesting and size-limit tests take 0.3-3 GB each (more under the sanitizers); they run
# after the others, at most two at a time, so the whole run stays far below 12 GB whatever
# the number of cores.
HEAVY_TESTS='Deep|Limit'
HEAVY_JOBS=$(( JOBS < 2 ? JOBS : 2 ))
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j "$JOBS" -E "$HEAVY_TESTS"
  ctest --test-dir "$1" --output-on-failure -j "$HEAVY_JOBS" -R "$HEAVY_TESTS"
}

log "C++ tests"
run_ctest "$BUILD_DIR"

# Runs pytest with the module found in $1 only, and checks that it was that copy that ran; the
# other arguments go to pytest.
run_pytest_with() {
  local module_dir="$1"
  shift
  PYTHONPATH="$module_dir" "$PYTHON" -c \
    'import sys, vornik; sys.exit(not vornik.__file__.startswith(sys.argv[1]))' "$module_dir" || {
    echo "test: vornik was not imported from $module_dir" >&2
    exit 1
  }
  # -rsxX: the reason of every skip and expected failure, in the output.
  PYTHONPATH="$module_dir" "$PYTHON" -m pytest -q -rsxX -p no:cacheprovider tests/python "$@"
}

log "Python tests (module in $BUILD_DIR/python)"
run_pytest_with "$BUILD_DIR/python" -m "not sweep"

# Every tiny input in every language, generated shapes and the real files at hand cut short, in
# $JOBS child processes; once, against the build's module with the asserts of the runtime and the
# grammars on (python-checked/: the same code as python/, whose grammars are built with NDEBUG),
# so that an input tripping one of them is named.
log "Sweep of tiny, generated and cut inputs (module in $BUILD_DIR/python-checked)"
VORNIK_SWEEP_JOBS="$JOBS" run_pytest_with "$BUILD_DIR/python-checked" -m sweep

# The cargo that setup.sh chose (it may not be the first on PATH).
CARGO="$(sed -n 's/^VORNIK_CARGO:FILEPATH=//p' "$BUILD_DIR/CMakeCache.txt")"

WHEEL_DIR="${VORNIK_WHEEL_DIR:-$ROOT/build-wheel}"
log "Python wheel: pip wheel, auditwheel, install into $WHEEL_DIR/site, tests again"
rm -rf "$WHEEL_DIR/dist" "$WHEEL_DIR/wheelhouse" "$WHEEL_DIR/site"
"$PYTHON" -m pip wheel "$ROOT" --no-deps --quiet --disable-pip-version-check -w "$WHEEL_DIR/dist" \
  -C build-dir="$WHEEL_DIR/cmake" \
  -C cmake.define.VORNIK_GRAMMARS_LIB="$BUILD_DIR/libvornik_grammars.a" \
  -C cmake.define.VORNIK_CARGO="$CARGO" -C cmake.define.VORNIK_WERROR="$VORNIK_WERROR"
# The platform tag says which glibc the module needs (manylinux_2_N, from its versioned symbols;
# test_wheel.py checks it). With no patcher auditwheel only retags, and a library it would have
# to copy into the wheel stops it.
if ! repaired="$("$PYTHON" -m auditwheel repair --patcher none -w "$WHEEL_DIR/wheelhouse" \
                 "$WHEEL_DIR"/dist/vornik-*-abi3-*.whl 2>&1)"; then
  echo "$repaired" >&2
  exit 1
fi
WHEEL="$(echo "$WHEEL_DIR"/wheelhouse/vornik-*-abi3-manylinux_*.whl)"
log "wheel: ${WHEEL##*/}"
PIP_BREAK_SYSTEM_PACKAGES=1 "$PYTHON" -m pip install --no-deps --quiet --disable-pip-version-check \
  --target "$WHEEL_DIR/site" "$WHEEL"
VORNIK_WHEEL="$WHEEL" run_pytest_with "$WHEEL_DIR/site" -m "not sweep"

# The types a user of the wheel gets: mypy finds the stubs installed beside the module and
# checks the example and every Python block of the guide, as one program (tools/guide_blocks.py),
# against them.
log "mypy --strict: examples/ and docs/GUIDE.md against the wheel's stubs"
"$PYTHON" tools/guide_blocks.py docs/GUIDE.md "$WHEEL_DIR/guide.py"
# From build-wheel/, where mypy keeps its cache.
(cd "$WHEEL_DIR" && PYTHONPATH="$WHEEL_DIR/site" "$PYTHON" -m mypy --strict "$ROOT/examples" "$WHEEL_DIR/guide.py")

log "C++ tests under ASan and UBSan ($ASAN_DIR)"
# The runtime and the scanners are compiled sanitized here (the parse tables as in build/): no
# grammars imported, whatever an older configure of this directory kept.
cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DVORNIK_SANITIZE=ON -DVORNIK_PYTHON=OFF -DVORNIK_BENCH=OFF \
      -DVORNIK_GRAMMARS_LIB= -DVORNIK_CARGO="$CARGO" -DVORNIK_WERROR="$VORNIK_WERROR" >/dev/null
cmake --build "$ASAN_DIR" -j "$JOBS"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_ctest "$ASAN_DIR"
