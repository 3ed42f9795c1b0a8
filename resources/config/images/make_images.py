#!/usr/bin/env python3
"""Draws the small bitmaps of the control library as PNG files (RGBA, no dependencies).

NEW and DELETE: 16 x 16 glyphs of the collection editor's buttons.
FormGauge_OK and FormGauge_Cancel: the progress dialog's button glyphs, five 16 x 16 glyphs
side by side (up, disabled, down, exclusive, inactive).
Run it in this folder; the PNG files are committed beside it.
"""
import struct
import zlib

import app_images

CLEAR = (0, 0, 0, 0)


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def canvas(w, h):
    return [[CLEAR] * w for _ in range(h)]


def plus(img, ox, colour):
    for i in range(3, 13):
        for t in (7, 8):
            img[i][ox + t] = colour
            img[t][ox + i] = colour


def cross(img, ox, colour):
    for i in range(3, 13):
        for d in (0, 1):
            if i + d < 13:
                img[i][ox + i + d] = colour
                img[i][ox + 15 - i - d] = colour


def tick(img, ox, colour):
    points = [(3, 8), (4, 9), (5, 10), (6, 11), (7, 10), (8, 9), (9, 8), (10, 7), (11, 6), (12, 5), (13, 4)]
    for x, y in points:
        for d in (0, 1):
            img[y + d][ox + x] = colour


def strip(draw, colour):
    # up, disabled, down (one pixel right and down), exclusive, inactive
    grey = (128, 128, 128, 255)
    img = canvas(80, 16)
    draw(img, 0, colour)
    draw(img, 16, grey)
    down = canvas(16, 16)
    draw(down, 0, colour)
    for y in range(15):
        for x in range(15):
            img[y + 1][32 + x + 1] = down[y][x]
    draw(img, 48, colour)
    draw(img, 64, colour)
    return img


if __name__ == "__main__":
    new = canvas(16, 16)
    plus(new, 0, (0, 128, 0, 255))
    png("NEW.png", new)
    delete = canvas(16, 16)
    cross(delete, 0, (192, 0, 0, 255))
    png("DELETE.png", delete)
    png("FormGauge_OK.png", strip(tick, (0, 128, 0, 255)))
    png("FormGauge_Cancel.png", strip(cross, (192, 0, 0, 255)))
    app_images.draw(png)
