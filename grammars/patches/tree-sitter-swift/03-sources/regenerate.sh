#!/usr/bin/env bash
# Makes the parse tables of ../03-*.patch again from grammar.json.diff and checks them against the
# patch; with --write, writes the patch anew from them, its note kept.
#
#   grammars/patches/tree-sitter-swift/03-sources/regenerate.sh [--write] [TREE_SITTER]
#
# TREE_SITTER is tree-sitter-cli 0.26.13, the runtime's version (default: `tree-sitter` on PATH):
#   cargo install tree-sitter-cli --version 0.26.13 --locked --no-default-features --root DIR
# It is first run on the released grammar.json, whose released parser.c must come back byte for
# byte; then on the crate with the patches before 03 and grammar.json.diff applied, beside
# tree-sitter.json (the grammar's name and the crate's version for the ABI 15 metadata). The
# parser.c, node-types.json and grammar.json it gives must be those the patch gives, and the patch
# the bytes --write writes (its file lines carry no times).
set -euo pipefail

CLI_VERSION=0.26.13
CRATE=tree-sitter-swift
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../../../.." && pwd)"
PATCHES="$(cd "$HERE/.." && pwd)"

write=false
if [[ "${1:-}" == --write ]]; then write=true; shift; fi
cli="${1:-tree-sitter}"
if [[ $# -gt 1 ]]; then echo "usage: $0 [--write] [TREE_SITTER]" >&2; exit 2; fi

version="$("$cli" --version 2>/dev/null | head -n 1 || true)"
if [[ "$version" != "tree-sitter $CLI_VERSION"* ]]; then
  echo "$cli is not tree-sitter-cli $CLI_VERSION (it says: ${version:-nothing})" >&2
  exit 1
fi

shopt -s nullglob
table_patch=("$PATCHES"/03-*.patch)
if [[ ${#table_patch[@]} -ne 1 ]]; then echo "expected one 03-*.patch in $PATCHES" >&2; exit 1; fi
table_patch="${table_patch[0]}"
earlier=()
for p in "$PATCHES"/*.patch; do [[ "$p" < "$table_patch" ]] && earlier+=("$p"); done

crate_dir="$(cargo metadata --format-version 1 --locked --offline --manifest-path "$ROOT/grammars/Cargo.toml" |
  python3 -c 'import json, os, sys
for p in json.load(sys.stdin)["packages"]:
    if p["name"] == sys.argv[1]: print(os.path.dirname(p["manifest_path"]))' "$CRATE")"
if [[ -z "$crate_dir" ]]; then echo "no crate $CRATE in grammars/Cargo.toml" >&2; exit 1; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

apply() {  # apply DIR PATCH...
  local dir="$1"; shift
  for p in "$@"; do patch -d "$dir" -p1 --fuzz=0 --batch --forward --quiet -i "$p"; done
}

generate() {  # generate DIR: the tables of DIR/src/grammar.json, in DIR/src
  cp "$HERE/tree-sitter.json" "$1/"
  (cd "$1" && "$cli" generate src/grammar.json 2>"$work/generate.log") ||
    { cat "$work/generate.log" >&2; exit 1; }
  rm "$1/tree-sitter.json"
}

same() {  # same WHAT A B
  if ! cmp -s "$2" "$3"; then echo "$1 differs" >&2; return 1; fi
}

# The CLI must make the release's own tables from the release's grammar.
mkdir -p "$work/released/src"
cp "$crate_dir/src/grammar.json" "$work/released/src/"
generate "$work/released"
same "released parser.c, made again by $cli," "$work/released/src/parser.c" "$crate_dir/src/parser.c" ||
  { echo "  (not the CLI the release was made with)" >&2; exit 1; }

# a: the crate with the patches before 03; b: a with grammar.json.diff and its tables.
cp -r "$crate_dir" "$work/a"
apply "$work/a" "${earlier[@]}"
cp -r "$work/a" "$work/b"
apply "$work/b" "$HERE/grammar.json.diff"
generate "$work/b"

# The patch: its note, then the diff with no times on its file lines (diff writes the files'
# times, new at every run), so the same tables give the same bytes.
note="$(sed -n '/^diff -ruN /q;p' "$table_patch")"
{ printf '%s\n\n' "$note"
  (cd "$work" && LC_ALL=C diff -ruN a/ b/ || [[ $? -eq 1 ]]) |
    awk '/^diff -ruN / { files = 2 } files > 0 && /^(---|\+\+\+) / { sub(/\t.*/, ""); files-- } { print }'
} >"$work/new.patch"
if $write; then
  cp "$work/new.patch" "$table_patch"
  echo "wrote $table_patch"
fi

# c: the crate with the patches up to 03 as they stand.
cp -r "$crate_dir" "$work/c"
apply "$work/c" "${earlier[@]}" "$table_patch"
status=0
for f in grammar.json parser.c node-types.json; do
  same "src/$f made from grammar.json.diff and src/$f of $(basename "$table_patch")" \
    "$work/b/src/$f" "$work/c/src/$f" || status=1
done
same "$(basename "$table_patch"), as --write would write it," "$work/new.patch" "$table_patch" || status=1
if [[ $status -eq 0 ]]; then echo "$(basename "$table_patch"): the tables are those $CLI_VERSION makes"; fi
exit $status
