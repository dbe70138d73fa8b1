#!/usr/bin/env python3
"""Runs every picture generator of the tree into a scratch folder and fails when the committed
files differ from what it writes: a changed byte, a file it no longer writes, a file not committed.

usage: check_artwork.py SOURCE_DIR SCRATCH_DIR
"""
import glob
import os
import shutil
import subprocess
import sys

# generator (relative to the source folder) -> what it owns beside it: folders (all their files)
# and single files.
GENERATORS = {
    "gui/styles/resources/make_artwork.py": ["Styles", "OldStyle", "cursors", "orvex_styles.qrc"],
    "gui/colour/resources/make_artwork.py": ["cursors", "colour.qrc"],
    "app/resources/make_icons.py": ["icons"],
    "app/resources/make_topbar_icons.py": ["topbar", "topbar-dark"],
    "view/resources/make_cursors.py": ["cursors"],
    "formats/resources/make_warning_icon.py": ["png/Warning.png"],
}


def files_under(root, owned):
    out = set()
    for entry in owned:
        path = os.path.join(root, entry)
        if os.path.isfile(path):
            out.add(entry)
        for folder, _, names in os.walk(path):
            for name in names:
                out.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return out


def check(source, scratch, script, owned):
    here = os.path.dirname(os.path.join(source, script))
    out = os.path.join(scratch, script.replace("/", "_"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run = subprocess.run([sys.executable, os.path.join(source, script), "--out", out],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if run.returncode != 0:
        return ["%s failed (%d): %s" % (script, run.returncode, run.stderr.strip())]
    written = files_under(out, ["."])
    written = {w[2:] if w.startswith("./") else w for w in written}
    committed = files_under(here, owned)
    problems = []
    outside = written - files_under(out, owned)
    problems += ["%s writes %s, outside what the table gives it" % (script, f) for f in sorted(outside)]
    problems += ["%s no longer writes the committed %s" % (script, f) for f in sorted(committed - written)]
    problems += ["%s writes %s, which is not committed" % (script, f) for f in sorted(written - committed - outside)]
    for f in sorted(written & committed):
        with open(os.path.join(out, f), "rb") as a, open(os.path.join(here, f), "rb") as b:
            if a.read() != b.read():
                problems.append("%s writes a different %s" % (script, f))
    if not written:
        problems.append("%s wrote nothing" % script)
    return problems


def main():
    source, scratch = sys.argv[1], sys.argv[2]
    found = {os.path.relpath(p, source).replace(os.sep, "/")
             for pattern in ("*/resources/make_*.py", "*/*/resources/make_*.py")
             for p in glob.glob(os.path.join(source, pattern))}
    problems = ["%s is a picture generator this check does not know" % f for f in sorted(found - set(GENERATORS))]
    problems += ["%s is gone: drop it from this check" % f for f in sorted(set(GENERATORS) - found)]
    for script, owned in sorted(GENERATORS.items()):
        if script in found:
            problems += check(source, scratch, script, owned)
    for p in problems:
        print(p)
    print("%d generators, %d problems" % (len(GENERATORS), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
