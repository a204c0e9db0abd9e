#!/usr/bin/env python3
"""Draws the pictures skins name beside the guide's: the thirteen of the channel-selection
layouts (the colour keys, the channel and menu keys, the list arrows and the progress bars of the
sub-plug-in's kvoTeam folder) and the sample skin's age-rating badges (parental/FSK_<age>.png).
Small RGBA PNGs written with the guide pictures' writer; run it from the project's root to write
them again:

    python3 scripts/make_skin_pictures.py
"""
import math
import os

from make_guide_pictures import CLEAR, png

TEAM = "Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/data/kvoTeam"
PARENTAL = "box/usr/share/enigma2/kelvoHD/parental"

WHITE = (240, 242, 246, 255)
DARK = (28, 32, 40, 255)

# Three by five dots for each character the pictures write.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "8": ["111", "101", "111", "101", "111"],
    "i": ["010", "000", "010", "010", "010"],
    "+": ["000", "010", "111", "010", "000"],
    "-": ["000", "000", "111", "000", "000"],
}


def text_at(text, x0, y0, dot):
    """The dots of a text written from (x0, y0), each glyph dot a square of `dot` pixels."""
    dots = set()
    for n, ch in enumerate(text):
        for row, line in enumerate(GLYPHS[ch]):
            for col, on in enumerate(line):
                if on == "1":
                    for dy in range(dot):
                        for dx in range(dot):
                            dots.add((x0 + (n * 4 + col) * dot + dx, y0 + row * dot + dy))
    return dots


def key(width, height, colour, label=None):
    """A rounded key of the remote control, a label written on it in white."""
    radius = 5
    dots = set()
    if label:
        dot = 3
        wide = (len(label) * 4 - 1) * dot
        dots = text_at(label, (width - wide) // 2, (height - 5 * dot) // 2, dot)

    def pixel(x, y):
        cx = min(max(x + 0.5, radius), width - radius)
        cy = min(max(y + 0.5, radius), height - radius)
        if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > radius:
            return CLEAR
        return WHITE if (x, y) in dots else colour

    return width, height, pixel


def lines_key(width, height):
    """The menu key: three lines on a dark key."""
    w, h, base = key(width, height, DARK)

    def pixel(x, y):
        colour = base(x, y)
        if colour != CLEAR and 10 <= x < width - 10 and y in (7, 8, 12, 13, 17, 18):
            return WHITE
        return colour

    return w, h, pixel


def arrow(width, height, direction):
    """A filled triangle pointing up, down or right."""
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        if direction == "up":
            inside = abs(px - width / 2) <= (py / height) * width / 2
        elif direction == "down":
            inside = abs(px - width / 2) <= (1 - py / height) * width / 2
        else:
            inside = abs(py - height / 2) <= (1 - px / width) * height / 2
        return WHITE if inside else CLEAR

    return width, height, pixel


def bar(width, height, left, right):
    """A progress bar's fill, from one colour to the other."""
    def pixel(x, y):
        t = x / max(width - 1, 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(left, right))

    return width, height, pixel


def badge(age, colour):
    """A round age-rating badge with its age."""
    size, radius = 40, 19.5
    label = str(age)
    dot = 4 if len(label) == 1 else 3
    wide = (len(label) * 4 - 1) * dot
    dots = text_at(label, (size - wide) // 2, (size - 5 * dot) // 2, dot)

    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        if d > radius:
            return CLEAR
        if d > radius - 2 or (x, y) in dots:
            return DARK if colour == WHITE else WHITE
        return colour

    return size, size, pixel


def main():
    pictures = {
        "red.png": key(35, 25, (200, 40, 40, 255)),
        "green.png": key(35, 25, (48, 160, 48, 255)),
        "yellow.png": key(35, 25, (208, 176, 32, 255)),
        "blue.png": key(35, 25, (40, 80, 192, 255)),
        "info.png": key(35, 25, DARK, "i"),
        "menu.png": lines_key(35, 25),
        "chmas.png": key(35, 25, DARK, "+"),
        "chmenos.png": key(35, 25, DARK, "-"),
        "kvoUp.png": arrow(20, 10, "up"),
        "kvoDown.png": arrow(20, 10, "down"),
        "kvoRight.png": arrow(10, 20, "right"),
        "progreso.png": bar(215, 2, (200, 40, 40, 255), (240, 160, 32, 255)),
        "progresoav.png": bar(633, 20, (40, 80, 192, 255), (48, 160, 200, 255)),
    }
    for name, picture in pictures.items():
        png(os.path.join(TEAM, name), *picture)
    for age, colour in ((0, WHITE), (6, (208, 176, 32, 255)), (12, (48, 160, 48, 255)), (16, (40, 80, 192, 255)),
                        (18, (200, 40, 40, 255))):
        png(os.path.join(PARENTAL, "FSK_%d.png" % age), *badge(age, colour))


if __name__ == "__main__":
    main()
