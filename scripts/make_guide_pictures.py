#!/usr/bin/env python3
"""Draws the programme guide's pictures: the five timer clocks and the calendar of the guide's
icon folder, and the scroll indicator of its skins. Small RGBA PNGs written with zlib and
struct only; run it from the project's root to write them again:

    python3 scripts/make_guide_pictures.py
"""
import math
import os
import struct
import zlib

OUT = "Plugins/Extensions/kelvoMenu/kvoPlugins/velmoraTVGuide/data"


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


CLEAR = (0, 0, 0, 0)
FACE = (236, 238, 242, 255)
RIM = (40, 44, 52, 255)
HAND = (30, 30, 30, 255)
RED = (214, 48, 40, 255)
GREEN = (48, 168, 64, 255)


def on_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width


def clock(mark):
    """A 24x24 clock face; mark: None (the whole event: a red rim), "add" (a green plus), "pre"
    (the event's last part: the rim's right half red), "post" (its first part: the left half),
    "prepost" (a part inside it: the top half)."""
    size, c, r = 24, 11.5, 10.5

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        d = math.hypot(px - c, py - c)
        if mark == "add" and 15 <= x <= 23 and 15 <= y <= 23:
            if (18 <= x <= 20) or (18 <= y <= 20):
                return GREEN
        if d > r:
            return CLEAR
        if d > r - 2:
            angle = math.atan2(py - c, px - c)
            right = -math.pi / 2 < angle < math.pi / 2
            if (mark == "pre" and right) or (mark == "post" and not right) or (mark == "prepost" and py < c):
                return RED
            if mark is None:
                return RED
            return RIM
        if on_segment(px, py, c, c, c, c - 7, 1.0) or on_segment(px, py, c, c, c + 5, c, 1.0):
            return HAND
        return FACE

    return size, size, pixel


def calendar():
    def pixel(x, y):
        if x < 1 or x > 19 or y < 2 or y > 19:
            return CLEAR
        if y <= 6:
            return RED if not (y == 2 and x in (5, 15)) else RIM
        if x in (1, 19) or y == 19:
            return RIM
        if (x - 3) % 4 == 0 and (y - 9) % 4 == 0 and y < 18:
            return RIM
        return FACE

    return 21, 21, pixel


def scroll(width, height):
    def pixel(x, y):
        edge = x == 0 or x == width - 1
        return (240, 160, 32, 160 if edge else 255)

    return width, height, pixel


def main():
    team = os.path.join(OUT, "kvoTeam")
    for name, mark in (("epgclock", None), ("epgclock_add", "add"), ("epgclock_pre", "pre"),
                       ("epgclock_post", "post"), ("epgclock_prepost", "prepost")):
        png(os.path.join(team, name + ".png"), *clock(mark))
    png(os.path.join(team, "calendario.png"), *calendar())
    png(os.path.join(OUT, "skins", "scrollbar.png"), *scroll(6, 40))
    png(os.path.join(OUT, "skins", "scrollbarHD.png"), *scroll(9, 60))


if __name__ == "__main__":
    main()
