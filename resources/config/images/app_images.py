"""Images of the application windows: the splash header per language, the about box header, the
help button glyph and the transparent logo. Drawn with a small built-in 5 x 7 pixel font;
make_images.py calls draw()."""

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "\u00c3": ["01101", "10010", "01110", "10001", "11111", "10001", "10001"],
    "\u00c7": ["01110", "10001", "10000", "10000", "10001", "01110", "00100"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    " ": ["00000"] * 7,
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "-": ["00000", "00000", "00000", "01110", "00000", "00000", "00000"],
    "'": ["00100", "00100", "01000", "00000", "00000", "00000", "00000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
}

TAGLINES = {
    "en": "FILING INSTALLATION ADMINISTRATION",
    "de": "VERWALTUNG DER INSTALLATION",
    "fr": "ADMINISTRATION DE L'INSTALLATION",
    "pt": "ADMINISTRA\u00c7\u00c3O DA INSTALA\u00c7\u00c3O",
}


def text_width(text, scale):
    return len(text) * 6 * scale - scale


def draw_text(img, x0, y0, text, scale, colour):
    h, w = len(img), len(img[0])
    x = x0
    for ch in text:
        glyph = FONT.get(ch, FONT["?"])
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit != "1":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        px, py = x + gx * scale + dx, y0 + gy * scale + dy
                        if 0 <= px < w and 0 <= py < h:
                            img[py][px] = colour
        x += 6 * scale


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def gradient(w, h, top, bottom):
    return [[mix(top, bottom, y / max(1, h - 1))] * w for y in range(h)]


def disc(img, cx, cy, r, colour, ring=None):
    """An anti-aliased disc (or a ring of width `ring`) blended over the image."""
    for y in range(int(cy - r - 2), int(cy + r + 3)):
        for x in range(int(cx - r - 2), int(cx + r + 3)):
            if not (0 <= y < len(img) and 0 <= x < len(img[0])):
                continue
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            cover = max(0.0, min(1.0, r - d + 0.5))
            if ring is not None:
                cover = min(cover, max(0.0, min(1.0, d - (r - ring) + 0.5)))
            if cover > 0:
                img[y][x] = mix(img[y][x], colour, cover * colour[3] / 255.0)


def logo(img, cx, cy, r):
    white = (255, 255, 255, 255)
    disc(img, cx, cy, r, (255, 255, 255, 60))
    disc(img, cx, cy, r, white, ring=3)
    disc(img, cx, cy, r * 0.55, (120, 180, 255, 255))
    disc(img, cx - r * 0.18, cy - r * 0.18, r * 0.2, white)


def splash(lang):
    w, h = 493, 237
    img = gradient(w, h, (32, 72, 150, 255), (12, 32, 84, 255))
    for y in range(h - 44, h):
        for x in range(w):
            img[y][x] = mix(img[y][x], (0, 0, 0, 255), 0.25)
    logo(img, 74, 92, 46)
    draw_text(img, 142, 62, "COBALTRINE", 5, (255, 255, 255, 255))
    draw_text(img, 144, 112, "SERVER MANAGER", 3, (170, 205, 255, 255))
    line = TAGLINES[lang]
    draw_text(img, (w - text_width(line, 2)) // 2, h - 30, line, 2, (220, 230, 245, 255))
    return img


def about_header():
    w, h = 559, 89
    img = gradient(w, h, (32, 72, 150, 255), (16, 40, 100, 255))
    logo(img, 46, 44, 30)
    draw_text(img, 96, 22, "COBALTRINE", 4, (255, 255, 255, 255))
    draw_text(img, 98, 60, "SERVER MANAGER", 2, (170, 205, 255, 255))
    return img


def help_glyph():
    img = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    disc(img, 8, 8, 7.5, (30, 90, 190, 255))
    q = ["0110", "1001", "0001", "0010", "0100", "0000", "0100"]
    for gy, row in enumerate(q):
        for gx, bit in enumerate(row):
            if bit == "1":
                img[4 + gy][6 + gx] = (255, 255, 255, 255)
    return img


def transparent_logo():
    img = [[(0, 0, 0, 0)] * 64 for _ in range(64)]
    logo(img, 32, 32, 29)
    return img


def draw(png):
    for lang in ("en", "de", "fr", "pt"):
        png("splash_%s.png" % lang, splash(lang))
    png("AboutBox_graphic.png", about_header())
    png("Help.png", help_glyph())
    png("trevolaLogoTransparent.png", transparent_logo())
