#!/usr/bin/env bash
# Installs whatever is missing (Debian packages, among them the allocators and valgrind that the
# tests run the module under; pytest, hypothesis, mypy and auditwheel; cargo and the pinned grammar
# sources), configures and builds into build/ (the Python module lands in
# build/python/), and runs the example, examples/summary.py, on this repository. Safe to run again:
# each step is skipped when its result is already there. Warnings in our C++ are errors, as in
# scripts/test.sh (VORNIK_WERROR=OFF in the environment makes them warnings).
#
#   ./scripts/setup.sh              set up, build, run the example
#   ./scripts/setup.sh --no-example set up and build only (used by scripts/test.sh)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD_DIR="${VORNIK_BUILD_DIR:-$ROOT/build}"
PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
RUN_EXAMPLE=1
[[ "${1:-}" == "--no-example" ]] && RUN_EXAMPLE=0

log() { printf '==> %s\n' "$*"; }

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else echo "setup: need root (or sudo) to run: $*" >&2; exit 1
  fi
}

APT_UPDATED=0
apt_install() {
  (($# == 0)) && return 0
  if ! command -v apt-get >/dev/null; then
    echo "setup: missing $*, and this is not a Debian-like system; install them by hand" >&2
    exit 1
  fi
  if ((APT_UPDATED == 0)); then
    log "apt-get update"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    APT_UPDATED=1
  fi
  log "apt-get install $*"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

# --- system packages -------------------------------------------------------------------------
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v patch >/dev/null || missing+=(patch)  # our fixes to grammar sources, grammars/patches/
[[ -f /usr/include/gtest/gtest.h ]] || missing+=(libgtest-dev)
[[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)  # bench/, run by hand
# The tests run the module under other allocators a process may preload (tcmalloc's package holds
# its debugging library too), and under valgrind, whose header the build needs to tell memcheck of
# the module's own blocks: installed before the configure below.
MULTIARCH_LIB="/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
[[ -e "$MULTIARCH_LIB/libjemalloc.so.2" ]] || missing+=(libjemalloc2)
[[ -e "$MULTIARCH_LIB/libtcmalloc_minimal.so.4" && -e "$MULTIARCH_LIB/libtcmalloc_minimal_debug.so.4" ]] ||
  missing+=(libtcmalloc-minimal4)
compgen -G "$MULTIARCH_LIB/libmimalloc.so.2*" >/dev/null || missing+=(libmimalloc2.0)
command -v valgrind >/dev/null && [[ -f /usr/include/valgrind/memcheck.h ]] || missing+=(valgrind)
command -v "$PYTHON" >/dev/null || missing+=(python3 python3-pip python3-venv)
apt_install "${missing[@]}"
# CMake may also have come from elsewhere; the build needs 3.25.
cmake_version="$(cmake --version | head -1 | awk '{print $3}')"
if [[ "$(printf '%s\n3.25\n' "$cmake_version" | sort -V | head -1)" != "3.25" ]]; then
  echo "setup: cmake $cmake_version found, 3.25 or newer needed" >&2
  exit 1
fi

# Python headers of the interpreter that runs the tests (the module is built against it).
if ! "$PYTHON" -c 'import os, sysconfig, sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))'; then
  apt_install python3-dev
fi

# Locales that tests/python/test_summary.py runs the example under besides C: a UTF-8 one and a
# Latin-1 one. Made where missing; without them those cases are skipped, so a failure only warns.
has_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
if ! has_locale en_US.utf8 || ! has_locale en_US.iso88591; then
  if [[ ! -d /usr/share/i18n/locales ]] && command -v apt-get >/dev/null; then
    apt_install locales
  fi
  for spec in UTF-8 ISO-8859-1; do
    log "localedef en_US.$spec"
    as_root localedef -i en_US -f "$spec" "en_US.$spec" ||
      echo "setup: could not make the locale en_US.$spec; the tests that use it are skipped" >&2
  done
fi

# --- Python test tools -----------------------------------------------------------------------
# mypy checks examples/ and the guide's code against the wheel's stubs (scripts/test.sh).
if ! "$PYTHON" -c 'import pytest, hypothesis, mypy' 2>/dev/null; then
  log "installing pytest, hypothesis and mypy for $("$PYTHON" -c 'import sys; print(sys.executable)')"
  if ! "$PYTHON" -m pip --version >/dev/null 2>&1 ||
     ! "$PYTHON" -m pip install --quiet --disable-pip-version-check pytest hypothesis mypy; then
    # Debian's own interpreter refuses pip installs into the system; take its packages.
    apt_install python3-pytest python3-hypothesis python3-mypy
  fi
  "$PYTHON" -c 'import pytest, hypothesis, mypy'
fi
# auditwheel gives the wheel that scripts/test.sh makes the manylinux tag of the glibc it needs;
# 6.8 can do so without patchelf (`--patcher none`). PyPI only: under Debian's own interpreter it
# goes into the user's site-packages.
auditwheel_ok() {
  "$PYTHON" -c 'import sys, importlib.metadata as m
sys.exit(tuple(int(part) for part in m.version("auditwheel").split(".")[:2]) < (6, 8))' 2>/dev/null
}
if ! auditwheel_ok; then
  log "installing auditwheel for $("$PYTHON" -c 'import sys; print(sys.executable)')"
  "$PYTHON" -m pip --version >/dev/null 2>&1 || apt_install python3-pip
  "$PYTHON" -m pip install --quiet --disable-pip-version-check "auditwheel>=6.8" ||
    PIP_BREAK_SYSTEM_PACKAGES=1 "$PYTHON" -m pip install --quiet --disable-pip-version-check --user "auditwheel>=6.8"
  auditwheel_ok || { echo "setup: auditwheel 6.8 or newer is needed (pip install auditwheel)" >&2; exit 1; }
fi

# --- cargo, which fetches the pinned grammar sources -----------------------------------------
# grammars/Cargo.lock is lockfile version 4 and is read through the sparse index: cargo 1.78 or
# newer. Cargo only downloads the crates; nothing of Rust is compiled.
CARGO_MIN=1.78
cargo_ok() {
  local version
  version="$("$1" --version 2>/dev/null | awk '{print $2}')" || return 1
  [[ -n "$version" && "$(printf '%s\n%s\n' "$version" "$CARGO_MIN" | sort -V | head -1)" == "$CARGO_MIN" ]]
}
find_cargo() {
  local candidate
  for candidate in "$(command -v cargo 2>/dev/null)" "${CARGO_HOME:-$HOME/.cargo}/bin/cargo" /usr/bin/cargo; do
    [[ -n "$candidate" && -x "$candidate" ]] && cargo_ok "$candidate" && { echo "$candidate"; return 0; }
  done
  return 1
}
if ! CARGO="$(find_cargo)"; then
  # Debian 12's own `cargo` is 0.66 (too old); its `cargo-web` package is the current one.
  apt_install cargo-web
  CARGO="$(find_cargo)" || {
    echo "setup: cargo $CARGO_MIN or newer is needed to fetch the grammar sources" \
         "(grammars/Cargo.lock); install it (Debian: cargo-web, or rustup) and run again" >&2
    exit 1
  }
fi
log "cargo fetch --locked (grammar sources, with $CARGO)"
"$CARGO" fetch --locked --quiet --manifest-path grammars/Cargo.toml

# --- configure and build ---------------------------------------------------------------------
log "building in $BUILD_DIR"
# Warnings in our C++ are errors (VORNIK_WERROR), as scripts/test.sh builds: the same
# configuration serves both, so test.sh after setup.sh compiles nothing again. With a compiler
# that warns where Debian 12's g++ does not, VORNIK_WERROR=OFF builds anyway.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja --no-warn-unused-cli \
      -DPython3_EXECUTABLE="$(command -v "$PYTHON")" -DVORNIK_CARGO="$CARGO" \
      -DVORNIK_WERROR="${VORNIK_WERROR:-ON}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

if ((RUN_EXAMPLE)); then
  log "example: PYTHONPATH=$BUILD_DIR/python $PYTHON examples/summary.py $ROOT"
  PYTHONPATH="$BUILD_DIR/python" "$PYTHON" "$ROOT/examples/summary.py" "$ROOT"
fi
