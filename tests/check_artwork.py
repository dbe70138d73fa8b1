#!/usr/bin/env python3
"""Runs every picture generator of the tree into a scratch folder and fails when the committed
files differ from what it writes: a changed byte, a file it no longer writes, a file not committed.
Then fails on every picture the sources ask for that no resource file holds: a style icon name
missing from a style (after its related styles' folders) or an absolute ":/..." image path.

usage: check_artwork.py SOURCE_DIR SCRATCH_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# generator (relative to the source folder) -> what it owns beside it: folders (all their files)
# and single files.
GENERATORS = {
    "gui/styles/resources/make_artwork.py": ["Styles", "OldStyle", "cursors", "filter", "orvex_styles.qrc"],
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
    for f in sorted(written):
        if f.endswith(".svg"):
            try:
                ElementTree.parse(os.path.join(out, f))
            except ElementTree.ParseError as e:
                problems.append("%s writes %s, which is no well-formed SVG: %s" % (script, f, e))
    for f in sorted(written & committed):
        with open(os.path.join(out, f), "rb") as a, open(os.path.join(here, f), "rb") as b:
            if a.read() != b.read():
                problems.append("%s writes a different %s" % (script, f))
    if not written:
        problems.append("%s wrote nothing" % script)
    return problems


# ---------------------------------------------------------------- the names the sources ask for
# The style folders' top-level folders: a literal "tools/..." anywhere names a style picture.
STYLE_FOLDERS = ("Docking", "DocumentFilters", "adjustment", "components", "other", "png", "skin", "std", "tools", "topbar")
# Calls whose literal argument names a style picture, whatever its folder.
CALLS = r"(?:setShapeAndIcon\s*\([^,]*,|setOrvexIcon\s*\([^,]*,|styleIcon\s*\(|loadIconForEngine\s*\(|" \
        r"loadSkinPixmap\s*\(|setProperty\s*\(\s*\"orvexIcon\"\s*,|Q_CLASSINFO\s*\(\s*\"\w*Icon\"\s*,)\s*(?:QStringLiteral\(|QLatin1String\(|QByteArray\()?"
LITERAL = r'"((?:%s)/[A-Za-z0-9_./%%-]*)"' % "|".join(STYLE_FOLDERS)
# Names put together at run time: the pattern as written in the source -> the names it makes.
BUILT = {
    "png/arrow_%1": ["png/arrow_%d" % i for i in range(1, 10)],
    "png/expand_to_": ["png/expand_to_" + s for s in ("left", "right", "top", "bottom")],
    "skin/checkbox-%s%s.svg": ["skin/checkbox-%s%s.svg" % (k, s) for k in ("normal", "checked", "partial")
                               for s in ("", "-hovered", "-clicked", "-disabled")],
    "skin/radiobutton-%s%s.svg": ["skin/radiobutton-%s%s.svg" % (k, s) for k in ("normal", "checked")
                                  for s in ("", "-hovered", "-clicked", "-disabled")],
}
# The files that hold an icon family: the SVG states, the plain PNG and the PNG states.
FAMILY = ("-normal.svg", ".png", "-normal.png")
PICTURE = re.compile(r"\.(png|svg|jpg|ico)$", re.I)


def git_files(source, *patterns):
    run = subprocess.run(["git", "-C", source, "ls-files", "--"] + list(patterns), stdout=subprocess.PIPE,
                         universal_newlines=True, check=True)
    return [f for f in run.stdout.split("\n") if f]


def resources(source):
    """Every ":/..." path the tree's .qrc files give."""
    out = set()
    for qrc in git_files(source, "*.qrc"):
        text = open(os.path.join(source, qrc), encoding="utf-8").read()
        for prefix, body in re.findall(r'<qresource(?:\s+prefix="([^"]*)")?[^>]*>(.*?)</qresource>', text, re.S):
            for alias, name in re.findall(r'<file(?:\s+alias="([^"]*)")?[^>]*>([^<]+)</file>', body):
                path = "/".join(p for p in (prefix.strip("/"), (alias or name).strip()) if p)
                out.add(":/" + path)
    return out


def style_chains(source):
    """Each style folder's own folder, then the related folders the loader reads on from."""
    text = open(os.path.join(source, "gui/styles/StyleFolders.cpp"), encoding="utf-8").read()
    body = text[text.index("relatedStyleFolders"):text.index("QString styleFile")]
    rules = []
    for cond, folders in re.findall(r"if \(([^{}]*?)\)\s*return \{([^}]*)\};", body, re.S):
        rules.append((re.findall(r'QLatin1String\("(\w+)"\)', cond), re.findall(r'":/Styles/(\w+)/"', folders)))
    fallback = re.findall(r'":/Styles/(\w+)/"', body[body.rindex("return {"):])
    chains = {}
    for style in os.listdir(os.path.join(source, "gui/styles/resources/Styles")):
        related = next((f for names, f in rules if style in names), fallback)
        chains[style] = [":/Styles/%s/" % s for s in [style] + related]
    return chains


def requested(source):
    """(name, source file) for every style picture and absolute image path the sources ask for."""
    out = []
    for f in git_files(source, "*.cpp", "*.h", "*.ui"):
        if f.startswith(("tests/", "bench/")):
            continue
        text = open(os.path.join(source, f), encoding="utf-8", errors="replace").read()
        names = set(re.findall(LITERAL, text))
        names |= set(re.findall(CALLS + r'"([^"]+)"', text))
        names |= {":" + n for n in re.findall(r'":(/[^"]+)"', text) if PICTURE.search(n)}
        names = {n for n in names if not n.startswith(":") or PICTURE.search(n) or not n.endswith("/")}
        names |= {":" + n for n in re.findall(r">:(/[^<]+)<", text) if f.endswith(".ui")}
        out += [(n, f) for n in sorted(names)]
    return out


def found(name, roots, held):
    names = [name] if PICTURE.search(name) else [name + s for s in FAMILY]
    return any(root + n in held for root in roots for n in names)


def missing_pictures(source):
    held = resources(source)
    chains = style_chains(source)
    problems = []
    for name, f in requested(source):
        if name.startswith(":"):
            if not found(name, [""], held):
                problems.append("%s asks for %s, which no .qrc holds" % (f, name))
            continue
        if name.endswith(("/", "-", "_")) or "%" in name:
            if name not in BUILT:
                problems.append("%s builds names from %s: give the names it makes in BUILT" % (f, name))
                continue
            names = BUILT[name]
        else:
            names = [name]
        if os.path.basename(f).startswith("OldStyle"):
            chain_set = {"OldStyle": [":/OldStyle/"]}
        else:
            chain_set = chains
        for n in names:
            lacking = sorted(s for s, roots in chain_set.items() if not found(n, roots, held))
            if lacking:
                problems.append("%s asks for %s, missing in %s" % (f, n, " ".join(lacking)))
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
    problems += missing_pictures(source)
    for p in problems:
        print(p)
    print("%d generators, %d problems" % (len(GENERATORS), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
