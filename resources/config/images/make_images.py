#!/usr/bin/env python3
"""Draws the small bitmaps of the control library as PNG files (RGBA, no dependencies).

NEW and DELETE: 16 x 16 glyphs of the collection editor's buttons.
ASC and DESC: 16 x 16 sort arrows of data-list grid titles; RIGHT: the grid's current-row mark.
FormGauge_OK and FormGauge_Cancel: the progress dialog's button glyphs, five 16 x 16 glyphs
side by side (up, disabled, down, exclusive, inactive).
ARROWDOWN and ARROWRIGHT: the tree view's 16 x 16 expand state arrows, dark grey triangles on
white (white is the transparent colour).
up_ and down_: the navigation bar's scroll buttons, three 18 x 18 glyphs side by side (up,
disabled, down one pixel right and down).
Server pages, 16 x 16: run_2, stopuser, reload, activate, deactivate (services page buttons);
stopped, appl, service, both, deactivated (a server's run state in the services grid);
batch, getlog (a session's cleaned and full log); unlock (record-lock page).
Backup and history pages, 16 x 16: backup, restore, empty-base, export (export and restore also
serve the exchange pages).
Exchange pages, 16 x 16: open, Folder (buttons and folder tree); errorSmall, warningSmall,
infoSmall, Attachment (application-grid titles); Checked, Unchecked (check marks); Checkmark
(title of the check-mark column); AllApplications, Templates, Forms (kinds of the folder rows).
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


def arrow(down):
    img = [[(255, 255, 255, 255)] * 16 for _ in range(16)]
    colour = (64, 64, 64, 255)
    for k in range(5):
        for t in range(k, 9 - k):
            if down:
                img[6 + k][3 + t + 1] = colour
            else:
                img[3 + t + 1][6 + k] = colour
    return img
def triangle(img, colour, direction):
    # A filled triangle in the middle of a 16 x 16 image: "up", "down" or "right".
    for i in range(5):
        for j in range(-i, i + 1):
            if direction == "up":
                img[5 + i][7 + j] = colour
            elif direction == "down":
                img[10 - i][7 + j] = colour
            else:
                img[7 + j][5 + i] = colour


def scroll_strip(direction):
    # A black triangle pointing up or down in each of three 18 x 18 glyphs.
    img = canvas(54, 18)
    for glyph, colour in enumerate(((0, 0, 0, 255), (128, 128, 128, 255), (0, 0, 0, 255))):
        ox = glyph * 18 + (1 if glyph == 2 else 0)
        oy = 1 if glyph == 2 else 0
        for i in range(5):
            for j in range(-i, i + 1):
                y = oy + (6 + i if direction == "up" else 11 - i)
                img[y][ox + 9 + j] = colour
    return img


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


def disc(img, cx, cy, r, colour, inner=-1.0):
    for y in range(16):
        for x in range(16):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if inner < d <= r:
                img[y][x] = colour


def box(img, x0, y0, x1, y1, colour, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                img[y][x] = colour
            elif fill:
                img[y][x] = fill


def line(img, x0, y0, x1, y1, colour):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        img[round(y0 + (y1 - y0) * i / n)][round(x0 + (x1 - x0) * i / n)] = colour


def play(img, colour):
    for x in range(4, 13):
        half = (12 - x) * 5 // 8
        for y in range(8 - half - 1, 8 + half + 1):
            img[y][x] = colour


def window(img, x0, y0, x1, y1):
    box(img, x0, y0, x1, y1, (0, 0, 128, 255), (255, 255, 255, 255))
    for x in range(x0, x1 + 1):
        img[y0 + 1][x] = (0, 0, 128, 255)
        img[y0 + 2][x] = (0, 0, 128, 255)


def gear(img, cx, cy, colour):
    disc(img, cx, cy, 4.6, colour, 1.8)
    for dx, dy in ((-1, -7), (-1, 5), (-7, -1), (5, -1), (-6, -6), (4, -6), (-6, 4), (4, 4)):
        box(img, cx + dx, cy + dy, cx + dx + 1, cy + dy + 1, colour, colour)


def page(img, lines, colour):
    box(img, 3, 1, 12, 14, (64, 64, 64, 255), (255, 255, 255, 255))
    for y in lines:
        line(img, 5, y, 10, y, colour)


def arrow_circle(img, colour):
    disc(img, 8, 8, 6.5, colour, 4.5)
    for y in range(0, 8):
        for x in range(9, 16):
            img[y][x] = CLEAR
    for i in range(4):
        line(img, 9 + i, 1 + i, 9 + i, 7 - i, colour)


def padlock(img, shut):
    steel, body = (96, 96, 96, 255), (212, 160, 23, 255)
    for y in range(2, 8):
        img[y][4] = steel
        img[y][5] = steel
        if shut or y < 4:
            img[y][10] = steel
            img[y][11] = steel
    line(img, 5, 1, 10, 1, steel)
    line(img, 5, 2, 10, 2, steel)
    box(img, 2 if not shut else 3, 7, 9 if not shut else 12, 14, (128, 96, 0, 255), body)
    img[10][5 if not shut else 7] = (0, 0, 0, 255)
    img[11][5 if not shut else 7] = (0, 0, 0, 255)


def server_pages():
    green, red, grey = (0, 144, 0, 255), (192, 0, 0, 255), (128, 128, 128, 255)
    img = canvas(16, 16)
    play(img, green)
    png("run_2.png", img)
    img = canvas(16, 16)
    box(img, 3, 3, 12, 12, red, red)
    png("stopuser.png", img)
    img = canvas(16, 16)
    arrow_circle(img, (0, 96, 192, 255))
    png("reload.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 7, green, 5.5)
    for d in (0, 1):
        line(img, 4, 7 + d, 7, 10 + d, green)
        line(img, 7, 10 + d, 11, 5 + d, green)
    png("activate.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 7, red, 5.5)
    line(img, 4, 11, 11, 4, red)
    line(img, 4, 12, 12, 4, red)
    png("deactivate.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 6, red)
    png("stopped.png", img)
    img = canvas(16, 16)
    window(img, 1, 2, 14, 13)
    png("appl.png", img)
    img = canvas(16, 16)
    gear(img, 8, 8, (0, 96, 160, 255))
    png("service.png", img)
    img = canvas(16, 16)
    window(img, 0, 0, 10, 9)
    gear(img, 9, 9, (0, 96, 160, 255))
    png("both.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 6, grey)
    line(img, 5, 8, 10, 8, (255, 255, 255, 255))
    png("deactivated.png", img)
    img = canvas(16, 16)
    page(img, (4, 8, 12), (0, 0, 160, 255))
    png("batch.png", img)
    img = canvas(16, 16)
    page(img, (4, 6, 8, 10, 12), (0, 0, 160, 255))
    png("getlog.png", img)
    img = canvas(16, 16)
    padlock(img, False)
    png("unlock.png", img)


def cylinder(img, colour, top=3, bottom=13):
    dark = tuple(max(0, c - 60) for c in colour[:3]) + (255,)
    for y in range(top, bottom + 1):
        for x in range(2, 12):
            img[y][x] = colour
    for y in (top, top + 1):
        for x in range(2, 12):
            img[y][x] = dark
    for x in range(2, 12):
        img[bottom][x] = dark
    for y in range(top + 4, bottom, 4):
        line(img, 3, y, 10, y, dark)


def backup_pages():
    blue, green, red = (40, 96, 176, 255), (0, 144, 0, 255), (192, 0, 0, 255)
    # backup: a database with an arrow leaving it
    img = canvas(16, 16)
    cylinder(img, blue)
    for d in (0, 1):
        line(img, 10, 7 + d, 15, 7 + d, green)
    for i in range(3):
        line(img, 13 - i, 5 + i, 13 - i, 10 - i, green)
    png("backup.png", img)
    # restore: an arrow going into the database
    img = canvas(16, 16)
    cylinder(img, blue)
    for d in (0, 1):
        line(img, 8, 7 + d, 15, 7 + d, green)
    for i in range(3):
        line(img, 8 + i, 5 + i, 8 + i, 10 - i, green)
    png("restore.png", img)
    # empty-base: a hollow database crossed out
    img = canvas(16, 16)
    cylinder(img, (200, 200, 200, 255))
    for d in (0, 1):
        line(img, 3 + d, 4, 14 + d, 15, red)
        line(img, 14 + d - 1, 4, 3 + d - 1, 15, red)
    png("empty-base.png", img)
    # export: a page with an arrow leaving it
    img = canvas(16, 16)
    box(img, 1, 1, 10, 14, (64, 64, 64, 255), (255, 255, 255, 255))
    for y in (4, 7, 10):
        line(img, 3, y, 7, y, blue)
    for d in (0, 1):
        line(img, 7, 8 + d, 15, 8 + d, green)
    for i in range(3):
        line(img, 13 - i, 6 + i, 13 - i, 11 - i, green)
    png("export.png", img)


def folder(img, opened):
    edge, fill = (160, 112, 0, 255), (240, 200, 80, 255)
    box(img, 1, 3, 6, 5, edge, fill)
    box(img, 1, 5, 14, 13, edge, fill)
    if opened:
        for y in range(8, 14):
            line(img, 3 + (13 - y) // 2, y, 15 - (13 - y) // 2, y, (250, 224, 128, 255))
        line(img, 3, 8, 15, 8, edge)


def exchange_pages():
    blue = (0, 96, 192, 255)
    img = canvas(16, 16)
    folder(img, True)
    png("open.png", img)
    img = canvas(16, 16)
    folder(img, False)
    png("Folder.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 6.5, (200, 0, 0, 255))
    cross(img, 0, (255, 255, 255, 255))
    png("errorSmall.png", img)
    img = canvas(16, 16)
    for y in range(2, 15):
        half = (y - 2) * 7 // 12
        line(img, 8 - half, y, 7 + half, y, (230, 170, 0, 255))
    for y in (6, 7, 8, 9, 10, 12):
        img[y][7] = img[y][8] = (0, 0, 0, 255)
    png("warningSmall.png", img)
    img = canvas(16, 16)
    disc(img, 8, 8, 6.5, blue)
    for y in (4, 7, 8, 9, 10, 11):
        img[y][7] = img[y][8] = (255, 255, 255, 255)
    png("infoSmall.png", img)
    img = canvas(16, 16)
    steel = (96, 96, 96, 255)
    line(img, 6, 3, 6, 12, steel)
    line(img, 10, 2, 10, 11, steel)
    line(img, 8, 5, 8, 10, steel)
    line(img, 6, 12, 8, 14, steel)
    line(img, 8, 14, 10, 12, steel)
    line(img, 10, 2, 9, 1, steel)
    line(img, 8, 1, 8, 5, steel)
    png("Attachment.png", img)
    img = canvas(16, 16)
    box(img, 2, 2, 13, 13, (64, 64, 64, 255), (255, 255, 255, 255))
    tick(img, -1, (0, 128, 0, 255))
    png("Checked.png", img)
    img = canvas(16, 16)
    box(img, 2, 2, 13, 13, (64, 64, 64, 255), (255, 255, 255, 255))
    png("Unchecked.png", img)
    img = canvas(16, 16)
    box(img, 2, 2, 13, 13, (64, 64, 64, 255), (224, 224, 224, 255))
    tick(img, -1, (64, 64, 64, 255))
    png("Checkmark.png", img)
    img = canvas(16, 16)
    box(img, 4, 1, 15, 9, (160, 112, 0, 255), (250, 224, 128, 255))
    folder(img, False)
    png("AllApplications.png", img)
    img = canvas(16, 16)
    page(img, (4, 6, 8, 10), blue)
    png("Templates.png", img)
    img = canvas(16, 16)
    folder(img, False)
    png("Forms.png", img)


if __name__ == "__main__":
    new = canvas(16, 16)
    plus(new, 0, (0, 128, 0, 255))
    png("NEW.png", new)
    delete = canvas(16, 16)
    cross(delete, 0, (192, 0, 0, 255))
    png("DELETE.png", delete)
    dark = (64, 64, 64, 255)
    for name, direction in (("ASC", "up"), ("DESC", "down"), ("RIGHT", "right")):
        img = canvas(16, 16)
        triangle(img, dark, direction)
        png(name + ".png", img)
    png("FormGauge_OK.png", strip(tick, (0, 128, 0, 255)))
    png("FormGauge_Cancel.png", strip(cross, (192, 0, 0, 255)))
    png("ARROWDOWN.png", arrow(True))
    png("ARROWRIGHT.png", arrow(False))
    png("up_.png", scroll_strip("up"))
    png("down_.png", scroll_strip("down"))
    server_pages()
    backup_pages()
    exchange_pages()
    app_images.draw(png)
