#!/usr/bin/env python3
"""Writes the main window's top-bar icons topbar/<name>-normal.svg (and -checked.svg).

A developer tool: the SVGs it writes are committed; run it again after changing a drawing
(python3 app/resources/make_topbar_icons.py). Simple line drawings on a 24 x 24 grid, our own.
The application's resources put them where every style looks last for its icons.
"""
import os
import sys

# The folder written into: this one, or the one given after --out.
HERE = (sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv
        else os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "topbar")

LINE = "#d4d4d4"
ACCENT = "#4aa3df"
# the light styles' set (topbar-dark/): dark lines that read on their light top bar
LINE_DARK = "#262626"
ACCENT_DARK = "#0064b8"
OUT_DARK = os.path.join(HERE, "topbar-dark")

# name -> SVG body (stroke and fill set by the wrapper)
DRAWINGS = {
    "click_me": '<path d="M4 11 L12 4 L20 11 V20 H14 V14 H10 V20 H4 Z"/>',
    "open": '<path d="M3 7 H9 L11 9 H20 V18 H3 Z"/><path d="M3 18 L6 12 H22 L19 18"/>',
    "save": '<path d="M4 4 H17 L20 7 V20 H4 Z"/><path d="M8 4 V9 H15 V4"/><path d="M7 20 V14 H17 V20"/>',
    "print": '<path d="M7 9 V4 H17 V9"/><path d="M4 9 H20 V16 H4 Z"/><path d="M7 14 H17 V20 H7 Z"/>',
    "load_outlines": '<path d="M5 19 C8 13 11 17 14 11" stroke-dasharray="2 2"/><path d="M17 4 V13 M14 10 L17 13 L20 10"/>',
    "save_outlines": '<path d="M5 19 C8 13 11 17 14 11" stroke-dasharray="2 2"/><path d="M17 13 V4 M14 7 L17 4 L20 7"/>',
    "strokes": '<path d="M4 18 C7 10 11 16 14 9 S19 6 20 5" stroke-dasharray="2.5 2"/>',
    "batch": '<path d="M7 4 H19 V16"/><path d="M5 7 H16 V19 H5 Z"/><path d="M8 12 H13 M8 15 H12"/>',
    "adjustments": '<path d="M4 19 H20"/><path d="M6 16 V13 M9 16 V8 M12 16 V5 M15 16 V9 M18 16 V12"/>',
    "undo": '<path d="M9 6 L4 11 L9 16"/><path d="M4 11 H14 C18 11 20 13 20 16 V19"/>',
    "redo": '<path d="M15 6 L20 11 L15 16"/><path d="M20 11 H10 C6 11 4 13 4 16 V19"/>',
    "run": '<path d="M8 5 L19 12 L8 19 Z"/>',
    "ok": '<path d="M5 12 L10 17 L19 7"/>',
    "info": '<circle cx="12" cy="12" r="8"/><path d="M12 11 V16 M12 8 V8.5"/>',
    "help": '<circle cx="12" cy="12" r="8"/><path d="M9.5 10 C9.5 7 14.5 7 14.5 10 C14.5 12 12 12 12 14 M12 16.5 V17"/>',
    "settings": '<circle cx="12" cy="12" r="3"/><path d="M12 3 V6 M12 18 V21 M3 12 H6 M18 12 H21 M5.6 5.6 L7.8 7.8 M16.2 16.2 L18.4 18.4 M5.6 18.4 L7.8 16.2 M16.2 7.8 L18.4 5.6"/>',
}
CHECKED = {"strokes", "run"}


def svg(body, colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
            f'<g fill="none" stroke="{colour}" stroke-width="1.6" stroke-linecap="round" '
            f'stroke-linejoin="round">{body}</g></svg>\n')


def write_set(out, line, accent):
    os.makedirs(out, exist_ok=True)
    for name, body in DRAWINGS.items():
        with open(os.path.join(out, f"{name}-normal.svg"), "w") as f:
            f.write(svg(body, line))
        if name in CHECKED:
            with open(os.path.join(out, f"{name}-checked.svg"), "w") as f:
                f.write(svg(body, accent))


def main():
    write_set(OUT, LINE, ACCENT)
    write_set(OUT_DARK, LINE_DARK, ACCENT_DARK)


if __name__ == "__main__":
    main()
