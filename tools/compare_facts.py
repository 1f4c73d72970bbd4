"""Compare the facts two builds of the module extract from the same files.

    python3 tools/compare_facts.py OLD_MODULE_DIR NEW_MODULE_DIR PATH... [--lang rust,c]
        [--max-bytes N] [--limit N] [--quiet | --delta] [--summary] [--refs Call,Read | --refs all]

OLD_MODULE_DIR and NEW_MODULE_DIR each hold a `vornik.abi3.so` (e.g. build/python). Each PATH is a
file or a folder; folders are walked and every file whose extension the module serves is taken
(`--lang` keeps only the given language tags). Each module runs in its own child process, so the
two never meet in one interpreter and a crash in one is reported as a difference, not lost.

Per file, the output lists the records only one side has, by kind ("-" old only, "+" new only), a
changed error, and "same records, other order" where only the order differs. A record's scope is
printed as its kind and byte range, so a scope added early does not show every later record as
changed. With --summary, no file is listed: the differences are summed per language and kind of
record (symbols by symbol kind, references by role, scopes and bindings by kind), as records only
the old or only the new build gives, with the files whose error changed. With --delta, each file
that differs gets one line in place of its records: the same sums for that file alone, as in
"a.swift: references Call -3 +1, scopes Block -1 +1". With --refs, the references of the given
roles (or of all roles) that only one side gives are listed after the rest, role by role and file
by file ("-" lost, "+" gained), each headed by its counts; a file whose error changed counts the
references of the side that has facts.
Exit status: 0 when every file gives the same facts, 1 when any differs, 2 on bad use.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import threading

# Runs inside a child with the module's folder first on sys.path: reads file paths on stdin, one a
# line, and writes one JSON line per file, the facts or the error the module raised.
WORKER = r"""
import json, sys
import vornik
for line in sys.stdin:
    path = line.rstrip("\n")
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    try:
        out = {"facts": vornik.extract(path, text)}
    except Exception as e:
        out = {"error": "%s: %s" % (type(e).__name__, e)}
    sys.stdout.write(json.dumps(out) + "\n")
    sys.stdout.flush()
"""

KINDS = ("symbols", "references", "scopes", "bindings", "ffi_exports")
SKIPPED_DIRS = {".git", "node_modules", "target", "__pycache__"}


# Same protocol: one JSON line per path, the language tag the module gives it (or null).
LANGUAGE_OF = r"""
import json, sys
import vornik
for line in sys.stdin:
    sys.stdout.write(json.dumps(vornik.language_of(line.rstrip("\n"))) + "\n")
"""


def fail(message):
    """Bad use or a broken module: exit status 2, apart from the 1 of a difference."""
    tool = os.path.splitext(os.path.basename(sys.argv[0]))[0]  # compare_facts, or a script using it
    sys.stderr.write("%s: %s\n" % (tool, message))
    sys.exit(2)


def list_files(paths, module_dir, langs, max_bytes, skipped_dirs=SKIPPED_DIRS):
    candidates = []
    for path in paths:
        if os.path.isdir(path):
            for root, dirs, files in os.walk(path):
                dirs[:] = sorted(d for d in dirs if d not in skipped_dirs)
                candidates.extend(os.path.join(root, name) for name in sorted(files))
        elif os.path.isfile(path):
            candidates.append(path)
        else:
            fail("no such file or folder: %s" % path)
    candidates = [p for p in candidates if "\n" not in p and os.path.isfile(p)
                  and os.path.getsize(p) <= max_bytes]
    tags = [json.loads(line) for line in run_child(module_dir, LANGUAGE_OF, candidates)]
    return [path for path, tag in zip(candidates, tags)
            if isinstance(tag, str) and (not langs or tag in langs)]


def run_child(module_dir, code, paths):
    """One output line per path, yielded as the child writes it (a corpus's facts never sit in
    memory at once); an error line for a path the child died on, then a new child for the rest."""
    env = dict(os.environ, PYTHONPATH=os.path.abspath(module_dir))
    remaining = list(paths)
    while remaining:
        proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        # Fed from a thread: a child whose output pipe is full would stop reading its input.
        feeder = threading.Thread(target=feed, args=(proc.stdin, remaining))
        feeder.start()
        done = 0
        for line in proc.stdout:
            done += 1
            yield line
        feeder.join()
        stderr = proc.stderr.read()
        proc.wait()
        remaining = remaining[done:]
        if remaining:
            if proc.returncode == 0:
                fail("the child stopped early:\n" + stderr)
            # The child died on remaining[0]: record that, go on with the rest.
            yield json.dumps({"error": "child died (status %d)" % proc.returncode})
            remaining = remaining[1:]


def feed(pipe, paths):
    try:
        pipe.write("\n".join(paths) + "\n")
        pipe.close()
    except BrokenPipeError:
        pass  # the child died; run_child starts another


def scope_label(facts, idx):
    if idx is None:
        return "-"
    scopes = facts["scopes"]
    if not 0 <= idx < len(scopes):
        return "#%d?" % idx
    s = scopes[idx]
    return "%s[%d,%d)" % (s["kind"], s["span"]["start"], s["span"]["end"])


def show_id(sid):
    return sid.get("scip") if isinstance(sid, dict) else repr(sid)


def render(kind, rec, facts):
    """One line per record, every field in it, scopes by kind and span."""
    if kind == "symbols":
        return "%s %r %s %s line=%d [%d,%d) sig=%r entry=%s" % (
            rec["kind"], rec["name"], show_id(rec["id"]), rec["visibility"], rec["line"],
            rec["span"]["start"], rec["span"]["end"], rec["signature"],
            json.dumps(rec["entry_points"]))
    if kind == "references":
        extra = ["%s=%r" % (k, rec[k]) for k in (
            "source_module", "from_path", "imported_name", "qualifier", "type_ref_ctx")
            if rec[k] is not None]
        extra += [k for k in ("is_reexport", "cross_artifact", "self_receiver") if rec[k]]
        return "%s %r @%d:%d scope=%s %s" % (
            rec["role"], rec["name"], rec["occ"]["line"], rec["occ"]["col"],
            scope_label(facts, rec["scope"]), " ".join(extra))
    if kind == "scopes":
        return "%s[%d,%d) parent=%s" % (rec["kind"], rec["span"]["start"], rec["span"]["end"],
                                        scope_label(facts, rec["parent"]))
    if kind == "bindings":
        target = rec["target"]
        if isinstance(target, dict):
            (tkind, tval), = target.items()
            target = "%s(%s)" % (tkind, show_id(tval) if tkind == "Def" else tval)
        return "%s %r intro=%d scope=%s target=%s type=%r" % (
            rec["kind"], rec["name"], rec["intro"], scope_label(facts, rec["scope"]), target,
            rec["type_name"])
    return json.dumps(rec, sort_keys=True)


def only_in(lines, others):
    """The lines of `lines` left over once each line of `others` has cancelled one equal line."""
    left = collections.Counter(others)
    out = []
    for line in lines:
        if left[line]:
            left[line] -= 1
        else:
            out.append(line)
    return out


def record_class(kind, rec):
    """The row a record is summed under: its kind of record and its own kind or role."""
    sub = rec.get("role") if kind == "references" else rec.get("kind")
    return "%s %s" % (kind, sub) if isinstance(sub, str) else kind


def tally(old, new, sums):
    """Adds to sums[row] = [old only, new only] the records one side has and the other has not;
    the row "error" counts the files whose error changed."""
    if "error" in old or "error" in new:
        if old.get("error") != new.get("error"):
            sums["error"][0 if "error" in old else 1] += 1
        if "error" in old and "error" in new:
            return
        facts, side = (new["facts"], 1) if "error" in old else (old["facts"], 0)
        for kind in KINDS:
            for rec in facts[kind]:
                sums[record_class(kind, rec)][side] += 1
        return
    of, nf = old["facts"], new["facts"]
    for kind in KINDS:
        olines = [render(kind, r, of) for r in of[kind]]
        nlines = [render(kind, r, nf) for r in nf[kind]]
        if olines == nlines:
            continue
        oclass = dict(zip(olines, (record_class(kind, r) for r in of[kind])))
        nclass = dict(zip(nlines, (record_class(kind, r) for r in nf[kind])))
        for line in only_in(olines, nlines):
            sums[oclass[line]][0] += 1
        for line in only_in(nlines, olines):
            sums[nclass[line]][1] += 1


def print_summary(sums_by_lang, files_by_lang, differing_by_lang):
    for lang in sorted(files_by_lang):
        print("%s: %d of %d files differ" % (lang, differing_by_lang[lang], files_by_lang[lang]))
        sums = sums_by_lang.get(lang, {})
        for row in sorted(sums):
            gone, came = sums[row]
            if gone or came:
                print("  %-28s -%-7d +%d" % (row, gone, came))


def delta_line(old, new):
    """One file's differences on one line: a changed error, then the records only one side has,
    summed by kind as --summary sums them."""
    items = []
    if old.get("error") != new.get("error"):
        items.append("error %s -> %s" % (old.get("error", "none"), new.get("error", "none")))
    sums = collections.defaultdict(lambda: [0, 0])
    tally(old, new, sums)
    for row in sorted(sums):
        gone, came = sums[row]
        if row != "error" and (gone or came):
            items.append("%s -%d +%d" % (row, gone, came))
    return ", ".join(items) or "same records, other order"


def lost_references(old, new, roles):
    """(role, sign, line) for each reference of a role in `roles` (all roles when empty) that one
    side gives and the other does not: "-" only the old, "+" only the new."""
    def refs(side):
        facts = side.get("facts")
        if facts is None:
            return [], {}
        lines, role_of = [], {}
        for rec in facts["references"]:
            if roles and rec["role"] not in roles:
                continue
            line = render("references", rec, facts)
            lines.append(line)
            role_of[line] = rec["role"]
        return lines, role_of

    olines, orole = refs(old)
    nlines, nrole = refs(new)
    if "error" not in old and "error" not in new and olines == nlines:
        return []
    out = [(orole[l], "-", l) for l in only_in(olines, nlines)]
    out += [(nrole[l], "+", l) for l in only_in(nlines, olines)]
    return out


def print_lost_references(by_role):
    """by_role[role] = [(path, sign, line)], in file order."""
    if not by_role:
        print("references lost or gained: none")
        return
    for role in sorted(by_role):
        entries = by_role[role]
        lost = sum(1 for _, sign, _ in entries if sign == "-")
        files = len({path for path, _, _ in entries})
        print("%s: %d lost, %d gained, in %d files" % (role, lost, len(entries) - lost, files))
        shown = None
        for path, sign, line in entries:
            if path != shown:
                print("  " + path)
                shown = path
            print("    %s %s" % (sign, line))


def compare(old, new, limit):
    """Lines describing how new differs from old; empty when the same."""
    if "error" in old or "error" in new:
        if old.get("error") == new.get("error"):
            return []
        return ["  error: %s -> %s" % (old.get("error", "none"), new.get("error", "none"))]
    out = []
    of, nf = old["facts"], new["facts"]
    for key in ("file", "lang"):
        if of[key] != nf[key]:
            out.append("  %s: %r -> %r" % (key, of[key], nf[key]))
    for kind in KINDS:
        olines = [render(kind, r, of) for r in of[kind]]
        nlines = [render(kind, r, nf) for r in nf[kind]]
        if olines == nlines:
            continue
        gone, came = only_in(olines, nlines), only_in(nlines, olines)
        if not gone and not came:
            out.append("  %s: same records, other order" % kind)
            continue
        out.append("  %s: %d -> %d" % (kind, len(olines), len(nlines)))
        shown = [("-", l) for l in gone] + [("+", l) for l in came]
        for sign, line in shown[:limit]:
            out.append("    %s %s" % (sign, line))
        if len(shown) > limit:
            out.append("    ... %d more" % (len(shown) - limit))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("old_dir")
    ap.add_argument("new_dir")
    ap.add_argument("paths", nargs="+")
    ap.add_argument("--lang", default="", help="comma-separated language tags to keep")
    ap.add_argument("--max-bytes", type=int, default=4 << 20, help="skip larger files")
    ap.add_argument("--limit", type=int, default=40, help="records shown per kind and file")
    ap.add_argument("--quiet", action="store_true", help="only the names of differing files")
    ap.add_argument("--delta", action="store_true",
                    help="one line per differing file: its records only one side has, summed by kind")
    ap.add_argument("--refs", default="",
                    help="comma-separated reference roles, or 'all': list the references of these "
                         "roles only one side gives, by role and file")
    ap.add_argument("--summary", action="store_true",
                    help="no file list: differences summed per language and kind of record")
    args = ap.parse_args()
    if args.quiet and args.delta:
        ap.error("--quiet and --delta exclude each other")
    for d in (args.old_dir, args.new_dir):
        if not os.path.isdir(d):
            ap.error("not a folder: %s" % d)
        env = dict(os.environ, PYTHONPATH=os.path.abspath(d))
        probe = subprocess.run([sys.executable, "-c", "import vornik"], capture_output=True, text=True, env=env)
        if probe.returncode != 0:
            fail("no loadable module vornik in %s:\n%s" % (d, probe.stderr))

    langs = {t for t in args.lang.split(",") if t}
    roles = {r for r in args.refs.split(",") if r and r != "all"}
    lost_by_role = collections.defaultdict(list)
    files = list_files(args.paths, args.new_dir, langs, args.max_bytes)
    old = (json.loads(l) for l in run_child(args.old_dir, WORKER, files))
    new = (json.loads(l) for l in run_child(args.new_dir, WORKER, files))

    differing = 0
    per_lang = collections.Counter()
    differing_by_lang = collections.Counter()
    sums_by_lang = collections.defaultdict(lambda: collections.defaultdict(lambda: [0, 0]))
    for path, o, n in zip(files, old, new):
        lines = compare(o, n, args.limit)
        lang = (n.get("facts") or o.get("facts") or {}).get("lang", "?")
        per_lang[lang] += 1
        if not lines:
            continue
        differing += 1
        differing_by_lang[lang] += 1
        if args.refs:
            for role, sign, line in lost_references(o, n, roles):
                lost_by_role[role].append((path, sign, line))
        if args.summary:
            tally(o, n, sums_by_lang[lang])
            continue
        if args.delta:
            print("%s: %s" % (path, delta_line(o, n)))
            continue
        print(path)
        if not args.quiet:
            print("\n".join(lines))
    if args.summary:
        print_summary(sums_by_lang, per_lang, differing_by_lang)
    if args.refs:
        print_lost_references(lost_by_role)
    by_lang = ", ".join("%s %d" % kv for kv in sorted(per_lang.items()))
    print("%d of %d files differ (%s)" % (differing, len(files), by_lang or "no files"))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
