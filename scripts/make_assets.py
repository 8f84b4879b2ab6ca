#!/usr/bin/env python3
"""Draws the counter's pictures (logos, header pictures, print logos) into lib/assets/.

Only the standard library is used: every picture is plain geometry rendered pixel by pixel
and written as an RGBA PNG, so the pictures are our own and can be redrawn at any time:

    python3 scripts/make_assets.py
"""
import math
import os
import struct
import zlib

ACCENT = (0x80, 0x00, 0x00)
GOLD = (0xCC, 0xA3, 0x52)
BEIGE = (0xF6, 0xF2, 0xE6)
WHITE = (255, 255, 255)
INK = (0x22, 0x22, 0x22)
SKY = (0x9C, 0xC3, 0xE6)
STONE = (0xB5, 0x65, 0x3A)
GREEN = (0x2E, 0x7D, 0x32)
TEAL = (0x00, 0x69, 0x7C)


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def put(self, x, y, rgb, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            p = self.px[y * self.w + x]
            a = min(a, 1.0)
            out_a = a + p[3] / 255 * (1 - a)
            if out_a <= 0:
                return
            for i in range(3):
                p[i] = round((rgb[i] * a + p[i] * p[3] / 255 * (1 - a)) / out_a)
            p[3] = round(out_a * 255)

    def rect(self, x0, y0, x1, y1, rgb, a=1.0):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            for x in range(max(0, int(x0)), min(self.w, int(x1))):
                self.put(x, y, rgb, a)

    def disc(self, cx, cy, r, rgb, inner=0.0):
        # Anti-aliased disc or ring (inner > 0).
        for y in range(max(0, int(cy - r - 1)), min(self.h, int(cy + r + 2))):
            for x in range(max(0, int(cx - r - 1)), min(self.w, int(cx + r + 2))):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                cover = min(1.0, max(0.0, r - d + 0.5))
                if inner > 0:
                    cover = min(cover, max(0.0, d - inner + 0.5))
                self.put(x, y, rgb, cover)

    def polygon(self, pts, rgb):
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.rect(round(xs[i]), y, round(xs[i + 1]), y + 1, rgb)

    def vgradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            rgb = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
            self.rect(0, y, self.w, y + 1, rgb)

    def save(self, path):
        raw = b"".join(
            b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
            for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def emblem(size, ring, fill, spokes, spoke_rgb):
    """A round seal: outer ring, filled centre, a wheel of spokes."""
    c = Canvas(size, size)
    r = size / 2 - 2
    c.disc(size / 2, size / 2, r, ring)
    c.disc(size / 2, size / 2, r * 0.82, fill)
    for i in range(spokes):
        ang = 2 * math.pi * i / spokes
        for t in range(int(r * 0.15), int(r * 0.7)):
            c.disc(size / 2 + math.cos(ang) * t, size / 2 + math.sin(ang) * t, size / 90 + 0.6, spoke_rgb)
    c.disc(size / 2, size / 2, r * 0.16, spoke_rgb)
    return c


def fort(c, base_y, height, rgb, x0=0, x1=None):
    """A fort wall with battlements and two towers along the bottom of the canvas."""
    x1 = c.w if x1 is None else x1
    c.rect(x0, base_y - height, x1, base_y, rgb)
    step = max(8, height // 4)
    for x in range(x0, x1, step * 2):
        c.rect(x, base_y - height - step // 2, x + step, base_y - height, rgb)
    for tx in (x0 + (x1 - x0) // 4, x0 + 3 * (x1 - x0) // 4):
        tw = height
        c.rect(tx - tw // 2, base_y - height * 1.7, tx + tw // 2, base_y, rgb)
        c.polygon([(tx - tw * 0.7, base_y - height * 1.7), (tx, base_y - height * 2.4),
                   (tx + tw * 0.7, base_y - height * 1.7)], rgb)
        c.rect(tx - tw // 6, base_y - height // 2, tx + tw // 6, base_y, BEIGE)


def qr_like(size, modules=25):
    """A two-colour square pattern with three corner markers (a picture, not a readable code)."""
    c = Canvas(size, size, WHITE + (255,))
    m = size / (modules + 2)
    seed = 7
    for y in range(modules):
        for x in range(modules):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            if (seed >> 16) & 1:
                c.rect(m * (x + 1), m * (y + 1), m * (x + 2), m * (y + 2), INK)
    for (fx, fy) in ((0, 0), (modules - 7, 0), (0, modules - 7)):
        ox, oy = m * (fx + 1), m * (fy + 1)
        c.rect(ox, oy, ox + 7 * m, oy + 7 * m, INK)
        c.rect(ox + m, oy + m, ox + 6 * m, oy + 6 * m, WHITE)
        c.rect(ox + 2 * m, oy + 2 * m, ox + 5 * m, oy + 5 * m, INK)
    return c


def ticket_icon(w, h, rgb):
    """A ticket: a rounded card with a half-round notch in each side and a dashed tear line."""
    c = Canvas(w, h)
    r = h * 0.14            # corner radius
    notch = h * 0.16        # radius of the side notches
    tear = w * 0.68         # x of the tear line
    for y in range(h):
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            # Distance outside the rounded rectangle (negative inside), for soft edges.
            dx = max(r - px, px - (w - r), 0.0)
            dy = max(r - py, py - (h - r), 0.0)
            outside = math.hypot(dx, dy) - r if dx > 0 and dy > 0 else max(-px, px - w, -py, py - h)
            cover = min(1.0, max(0.0, 0.5 - outside))
            for nx in (0.0, float(w)):
                d = math.hypot(px - nx, py - h / 2)
                cover = min(cover, max(0.0, d - notch + 0.5))
            # Dashes of the tear line are cut out of the card.
            if abs(px - tear) < h * 0.035 and int(py / (h * 0.12)) % 2 == 1:
                cover = 0.0
            c.put(x, y, rgb, cover)
    return c


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib", "assets")
    os.makedirs(out, exist_ok=True)

    emblem(280, ACCENT, GOLD, 12, ACCENT).save(os.path.join(out, "Lumar_logo.png"))
    emblem(280, GOLD, WHITE, 8, ACCENT).save(os.path.join(out, "zor_print.png"))
    emblem(240, TEAL, BEIGE, 6, TEAL).save(os.path.join(out, "Tallix_logo.png"))

    veltra = Canvas(360, 120)
    veltra.disc(60, 60, 52, ACCENT)
    veltra.disc(60, 60, 30, WHITE)
    for i, rgb in enumerate((GOLD, ACCENT, GOLD)):
        veltra.rect(130 + i * 75, 30, 190 + i * 75, 90, rgb)
    veltra.save(os.path.join(out, "Veltra_logo.png"))

    vesh = Canvas(400, 120)
    vesh.polygon([(20, 100), (60, 20), (100, 100)], ACCENT)
    vesh.polygon([(80, 100), (120, 40), (160, 100)], GOLD)
    vesh.rect(180, 45, 380, 75, ACCENT)
    vesh.save(os.path.join(out, "vesh_print.png"))

    bg = Canvas(1600, 900)
    bg.vgradient((0x3A, 0x2A, 0x40), (0xE0, 0x9A, 0x5A))
    bg.disc(1200, 300, 90, (0xFF, 0xE0, 0xA0))
    fort(bg, 900, 180, (0x4A, 0x2A, 0x1E))
    bg.save(os.path.join(out, "login_page1.png"))

    header = Canvas(1600, 400)
    header.vgradient(SKY, (0xF3, 0xE5, 0xC8))
    fort(header, 400, 110, STONE)
    header.save(os.path.join(out, "home_fort.png"))

    pick = Canvas(240, 240)
    pick.disc(120, 95, 70, ACCENT)
    pick.disc(120, 95, 28, WHITE)
    pick.polygon([(62, 130), (178, 130), (120, 225)], ACCENT)
    pick.save(os.path.join(out, "select_monument.png"))

    band = Canvas(1200, 160)
    band.vgradient(BEIGE, (0xEA, 0xDB, 0xB4))
    fort(band, 160, 50, GOLD)
    band.save(os.path.join(out, "peldor.png"))

    leaf = Canvas(200, 80)
    leaf.disc(40, 40, 32, GREEN)
    leaf.disc(40, 40, 18, WHITE)
    leaf.rect(85, 30, 190, 50, GREEN)
    leaf.save(os.path.join(out, "Glenwic.png"))

    qr_like(160).save(os.path.join(out, "roamfar_QR.png"))

    # White, for the maroon ticket confirmation dialog.
    ticket_icon(96, 64, WHITE).save(os.path.join(out, "ticket_icon.png"))


if __name__ == "__main__":
    main()
