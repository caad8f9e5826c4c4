"""The second level: the gardener's lodge at night (a plank room lit by a hanging lantern, the moon at the
window), the close-up of its potting bench, and the sprites of everything in them that can be clicked."""
import math

import cairo
import numpy as np

import paint as P
import finds as F
from closeup import back_plate
from hall import wood_texture, contact_shadow
from layout import CLOSEUP_H, CLOSEUP_W, CLOSEUP_X0, CLOSEUP_Y0, LEVEL2

W, H = 844, 768
FLOOR_Y = 482
LANTERN = (430, 118)
PLANK = P.rgb("6a4424")
PLANK_DARK = P.rgb("2e1a0c")


def planks(c, w, h, seed):
    """The back wall: vertical boards of slightly different tones with dark seams."""
    wood = wood_texture(w, h, seed, base=PLANK, dark=PLANK_DARK, along_x=False, rings=22, warp=6)
    c.set_source_surface(wood, 0, 0)
    c.rectangle(0, 0, w, h)
    c.fill()
    r = P.rng(seed)
    x = 0
    while x < w:
        bw = int(r.integers(46, 64))
        t = r.random()
        c.set_source_rgba(*(P.rgb("1a0e06") if t < 0.5 else P.rgb("a07040")), 0.06 + 0.08 * abs(t - 0.5))
        c.rectangle(x, 0, bw, h)
        c.fill()
        c.set_source_rgba(0.06, 0.03, 0.01, 0.8)
        c.rectangle(x + bw - 2, 0, 2, h)
        c.fill()
        for ny in (60, h - 30):
            c.set_source_rgba(0.1, 0.1, 0.1, 0.8)
            c.arc(x + bw / 2, ny, 1.6, 0, 2 * math.pi)
            c.fill()
        x += bw


def window(c, x0, y0, x1, y1):
    c.set_source(P.lin(0, y0, 0, y1, [(0, P.rgb("0c1830")), (1, P.rgb("2a4060"))]))
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.fill()
    c.set_source(P.rad(x0 + 40, y0 + 40, 2, 36, [(0, (1, 1, 0.92, 0.95)), (0.3, (0.85, 0.9, 1, 0.45)), (1, (0.5, 0.6, 0.9, 0))]))
    c.arc(x0 + 40, y0 + 40, 36, 0, 2 * math.pi)
    c.fill()
    # Garden trees against the sky.
    c.set_source_rgb(*P.rgb("0a1420"))
    for (tx, tr) in ((x0 + 20, 34), (x0 + 90, 46), (x0 + 140, 30)):
        c.arc(tx, y1 - 30, tr, 0, 2 * math.pi)
        c.fill()
    c.rectangle(x0, y1 - 30, x1 - x0, 30)
    c.fill()
    c.set_source_rgb(*P.rgb("5a3a1e"))
    c.set_line_width(6)
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.stroke()
    c.rectangle((x0 + x1) / 2 - 2.5, y0, 5, y1 - y0)
    c.rectangle(x0, (y0 + y1) / 2 - 2.5, x1 - x0, 5)
    c.fill()
    c.set_source(P.lin(0, y1, 0, y1 + 14, [(0, P.rgb("8a6238")), (1, P.rgb("3a2410"))]))
    c.rectangle(x0 - 14, y1, x1 - x0 + 28, 12)
    c.fill()


def beam(c):
    wood = wood_texture(W, 44, 701, base=P.rgb("5a3a1e"), dark=P.rgb("24140a"), rings=3)
    c.set_source_surface(wood, 0, 30)
    c.rectangle(0, 30, W, 36)
    c.fill()
    c.set_source(P.lin(0, 30, 0, 66, [(0, (1, 0.85, 0.6, 0.2)), (0.3, (0, 0, 0, 0)), (1, (0, 0, 0, 0.5))]))
    c.rectangle(0, 30, W, 36)
    c.fill()
    c.set_source(P.lin(0, 66, 0, 96, [(0, (0, 0, 0, 0.5)), (1, (0, 0, 0, 0))]))
    c.rectangle(0, 66, W, 30)
    c.fill()
    c.set_source(P.lin(0, 0, 0, 30, [(0, P.rgb("140a04")), (1, P.rgb("2e1a0c"))]))
    c.rectangle(0, 0, W, 30)
    c.fill()


def lantern(c, x, y):
    c.set_source(P.rad(x, y + 20, 4, 260, [(0, (1, 0.82, 0.45, 0.5)), (0.35, (1, 0.7, 0.35, 0.16)), (1, (1, 0.6, 0.3, 0))]))
    c.arc(x, y + 20, 260, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*P.rgb("1a1410"))
    c.set_line_width(2)
    c.move_to(x, 66)
    c.line_to(x, y - 22)
    c.stroke()
    c.move_to(x - 16, y - 12)
    c.line_to(x, y - 26)
    c.line_to(x + 16, y - 12)
    c.close_path()
    c.fill()
    c.set_source(P.rad(x, y + 4, 1, 16, [(0, (1, 1, 0.85, 1)), (1, (1, 0.65, 0.25, 0.85))]))
    c.rectangle(x - 12, y - 12, 24, 32)
    c.fill()
    c.set_source_rgb(*P.rgb("1a1410"))
    for dx in (-12, 0, 12):
        c.rectangle(x + dx - 1.5, y - 12, 3, 32)
        c.fill()
    c.rectangle(x - 15, y + 20, 30, 5)
    c.fill()


def tool_rack(c, x0, y0, x1, y1):
    """A board of pegs with the big tools hanging on it."""
    wood = wood_texture(x1 - x0, y1 - y0, 702, base=P.rgb("8a6238"), dark=P.rgb("4a3018"), rings=6)
    c.set_source_rgba(0, 0, 0, 0.45)
    c.rectangle(x0 + 6, y0 + 8, x1 - x0, y1 - y0)
    c.fill()
    c.set_source_surface(wood, x0, y0)
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.fill()
    for px in range(x0 + 30, x1 - 10, 56):
        c.set_source_rgb(*P.rgb("2a1a0c"))
        c.arc(px, y0 + 20, 3, 0, 2 * math.pi)
        c.fill()
    iron = P.lin(0, 0, 40, 0, [(0, P.rgb("3a3a3a")), (0.5, P.rgb("8a8a84")), (1, P.rgb("2a2a2a"))])
    handle = P.rgb("7a5028")

    def shaft(x, top, bottom):
        c.set_source(P.lin(x - 3, 0, x + 3, 0, [(0, P.shade(handle, 0.6)), (0.5, P.shade(handle, 1.3)), (1, P.shade(handle, 0.5))]))
        c.rectangle(x - 3, top, 6, bottom - top)
        c.fill()
    # A spade, a rake, a hoe and a fork.
    x = x0 + 30
    shaft(x, y0 + 16, y1 - 60)
    c.save()
    c.translate(x - 20, 0)
    c.set_source(iron)
    c.move_to(0, y1 - 62)
    c.line_to(40, y1 - 62)
    c.line_to(36, y1 - 10)
    c.curve_to(30, y1 + 2, 10, y1 + 2, 4, y1 - 10)
    c.close_path()
    c.fill()
    c.restore()
    x = x0 + 86
    shaft(x, y0 + 16, y1 - 10)
    c.set_source_rgb(*P.rgb("4a4a46"))
    c.rectangle(x - 26, y1 - 14, 52, 5)
    c.fill()
    for k in range(9):
        c.rectangle(x - 25 + k * 6, y1 - 10, 2, 10)
        c.fill()
    x = x0 + 142
    shaft(x, y0 + 16, y1 - 20)
    c.set_source(iron)
    c.move_to(x - 3, y1 - 22)
    c.line_to(x + 22, y1 - 16)
    c.line_to(x + 20, y1)
    c.line_to(x - 3, y1 - 6)
    c.close_path()
    c.fill()
    x = x0 + 198
    shaft(x, y0 + 16, y1 - 50)
    c.set_source_rgb(*P.rgb("5a5a56"))
    c.rectangle(x - 16, y1 - 52, 32, 5)
    c.fill()
    for k in range(4):
        c.rectangle(x - 15 + k * 9.5, y1 - 48, 3, 44)
        c.fill()


def shelves(c, x0, x1, boards):
    wood = wood_texture(x1 - x0, 14, 703, base=P.rgb("8a6238"), dark=P.rgb("4a3018"), rings=2)
    r = P.rng(704)
    for k, y in enumerate(boards):
        # What stands on the board: clay pots, jars and a stack of pots.
        x = x0 + 12
        while x < x1 - 40:
            kind = int(r.integers(0, 3))
            if kind == 0:
                pw = int(r.integers(30, 44))
                ph = int(pw * 0.9)
                c.set_source(P.lin(x, 0, x + pw, 0, [(0, P.rgb("6a2e18")), (0.4, P.rgb("c06a40")), (1, P.rgb("5a2410"))]))
                c.move_to(x, y - ph)
                c.line_to(x + pw, y - ph)
                c.line_to(x + pw - 6, y)
                c.line_to(x + 6, y)
                c.close_path()
                c.fill()
                c.set_source(P.lin(0, y - ph - 5, 0, y - ph + 3, [(0, P.rgb("d8845a")), (1, P.rgb("7a3a1e"))]))
                c.rectangle(x - 2, y - ph - 5, pw + 4, 8)
                c.fill()
            elif kind == 1:
                pw = int(r.integers(22, 30))
                ph = int(r.integers(34, 50))
                tone = [P.rgb("3a6a5a"), P.rgb("8a7a3a"), P.rgb("5a4a6a")][int(r.integers(0, 3))]
                c.set_source(P.lin(x, 0, x + pw, 0, [(0, P.shade(tone, 0.5)), (0.35, P.shade(tone, 1.3)), (1, P.shade(tone, 0.45))]))
                P.rrect(c, x, y - ph, pw, ph, 5)
                c.fill()
                c.set_source_rgb(*P.rgb("d8c8a0"))
                c.rectangle(x + 3, y - ph * 0.65, pw - 6, ph * 0.3)
                c.fill()
                c.set_source_rgb(*P.rgb("4a3a2a"))
                c.rectangle(x + 2, y - ph - 5, pw - 4, 6)
                c.fill()
            else:
                pw = 40
                for j in range(3):
                    c.set_source(P.lin(x, 0, x + pw, 0, [(0, P.rgb("6a2e18")), (0.4, P.rgb("c06a40")), (1, P.rgb("5a2410"))]))
                    c.move_to(x + j * 2, y - 14 - j * 9)
                    c.line_to(x + pw - j * 2, y - 14 - j * 9)
                    c.line_to(x + pw - 6, y)
                    c.line_to(x + 6, y)
                    c.close_path()
                    c.fill()
            x += pw + int(r.integers(8, 26))
        c.set_source_surface(wood, x0, y)
        c.rectangle(x0, y, x1 - x0, 12)
        c.fill()
        c.set_source_rgba(0, 0, 0, 0.5)
        c.rectangle(x0, y + 12, x1 - x0, 8)
        c.fill()
        for bx in (x0 + 14, x1 - 20):
            c.set_source_rgb(*P.rgb("2a1a0c"))
            c.move_to(bx, y + 12)
            c.line_to(bx + 6, y + 12)
            c.line_to(bx + 6, y + 34)
            c.close_path()
            c.fill()


def bench(c, x0, x1, top):
    wood = wood_texture(x1 - x0, 60, 705, base=P.rgb("8a6238"), dark=P.rgb("4a3018"), rings=3)
    for lx in (x0 + 10, x1 - 26):
        c.set_source(P.lin(lx, 0, lx + 16, 0, [(0, P.rgb("2a1a0c")), (0.5, P.rgb("7a5230")), (1, P.rgb("1e1008"))]))
        c.rectangle(lx, top + 20, 16, FLOOR_Y + 80 - top - 20)
        c.fill()
    c.set_source(P.lin(0, 0, 0, 1, [(0, P.rgb("3a2410")), (1, P.rgb("3a2410"))]))
    c.set_source_rgb(*P.rgb("3a2410"))
    c.rectangle(x0 + 14, FLOOR_Y + 30, x1 - x0 - 28, 10)
    c.fill()
    c.set_source_surface(wood, x0, top)
    c.rectangle(x0, top, x1 - x0, 22)
    c.fill()
    c.set_source_rgba(1, 0.85, 0.6, 0.25)
    c.rectangle(x0, top, x1 - x0, 2)
    c.fill()
    c.set_source_rgba(0, 0, 0, 0.4)
    c.rectangle(x0, top + 16, x1 - x0, 6)
    c.fill()
    # Pots and a seed tray on the bench top, soil spilt between them.
    for (px, pw) in ((x0 + 18, 34), (x1 - 60, 40)):
        c.set_source(P.lin(px, 0, px + pw, 0, [(0, P.rgb("6a2e18")), (0.4, P.rgb("c06a40")), (1, P.rgb("5a2410"))]))
        c.move_to(px, top - 30)
        c.line_to(px + pw, top - 30)
        c.line_to(px + pw - 6, top)
        c.line_to(px + 6, top)
        c.close_path()
        c.fill()
        c.set_source_rgb(*P.rgb("2a1a0c"))
        c.rectangle(px, top - 33, pw, 5)
        c.fill()
        r = P.rng(px)
        for k in range(8):
            c.set_source_rgba(*P.mix(P.rgb("2a4a1a"), P.rgb("6a9a3a"), r.random()), 1)
            c.set_line_width(2.5)
            c.move_to(px + pw / 2, top - 32)
            a = -math.pi / 2 + (r.random() - 0.5) * 2
            c.line_to(px + pw / 2 + math.cos(a) * 26, top - 32 + math.sin(a) * 26)
            c.stroke()
    r = P.rng(706)
    for k in range(60):
        c.set_source_rgba(0.16, 0.1, 0.05, 0.7)
        c.arc(x0 + 60 + r.random() * (x1 - x0 - 120), top + 2 + r.random() * 3, 0.8 + r.random() * 1.4, 0, 2 * math.pi)
        c.fill()


def barrel(c, x, y, w=96, h=110):
    """A rain barrel; (x, y) is the middle of its top."""
    wood = wood_texture(w, h, 707, base=P.rgb("7a5230"), dark=P.rgb("3a2410"), along_x=False, rings=8)
    c.save()
    c.move_to(x - w / 2, y)
    c.curve_to(x - w / 2 - 8, y + h / 2, x - w / 2 - 8, y + h / 2, x - w / 2, y + h)
    c.line_to(x + w / 2, y + h)
    c.curve_to(x + w / 2 + 8, y + h / 2, x + w / 2 + 8, y + h / 2, x + w / 2, y)
    c.close_path()
    c.clip()
    c.set_source_surface(wood, x - w / 2 - 8, y)
    c.paint()
    c.set_source(P.lin(x - w / 2, 0, x + w / 2, 0, [(0, (0, 0, 0, 0.5)), (0.4, (1, 0.9, 0.7, 0.1)), (1, (0, 0, 0, 0.6))]))
    c.paint()
    c.restore()
    for hy in (y + 14, y + h - 16):
        c.set_source(P.lin(0, hy - 4, 0, hy + 4, [(0, P.rgb("6a6a66")), (1, P.rgb("2a2a28"))]))
        c.rectangle(x - w / 2 - 4, hy - 4, w + 8, 8)
        c.fill()
    c.save()
    c.translate(x, y)
    c.scale(w / 2, 8)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.set_source(P.lin(0, y - 8, 0, y + 8, [(0, P.rgb("9a7448")), (1, P.rgb("4a3018"))]))
    c.fill()


def floor(c):
    fh = H - FLOOR_Y
    flags, fc = P.surface(W, fh)
    stone = P.value_noise(W, fh, 26, 708, octaves=5)
    fc.set_source(P.lin(0, 0, 0, fh, [(0, P.rgb("5a4a3a")), (1, P.rgb("3a2e22"))]))
    fc.paint()
    flags = P.texture_multiply(flags, stone, 0.4)
    fc = cairo.Context(flags)
    vx = 422
    for x in range(-900, W + 900, 120):
        fc.move_to(vx + (x - vx) * 0.45, 0)
        fc.line_to(x, fh)
        fc.set_source_rgba(0.08, 0.06, 0.04, 0.8)
        fc.set_line_width(2)
        fc.stroke()
    for k in range(1, 6):
        y = fh * (k / 6.0) ** 1.5
        fc.move_to(0, y)
        fc.line_to(W, y)
        fc.stroke()
    r = P.rng(709)
    for _ in range(160):
        x, y = r.random() * W, r.random() * fh
        a = r.random() * math.pi
        fc.move_to(x, y)
        fc.line_to(x + math.cos(a) * 10, y + math.sin(a) * 3)
        fc.set_source_rgba(0.85, 0.72, 0.4, 0.5)
        fc.set_line_width(1)
        fc.stroke()
    fc.set_source(P.lin(0, 0, 0, fh, [(0, (1, 0.85, 0.6, 0.1)), (0.5, (0, 0, 0, 0)), (1, (0, 0, 0, 0.35))]))
    fc.paint()
    c.set_source_surface(flags, 0, FLOOR_Y)
    c.paint()
    c.set_source(P.lin(0, FLOOR_Y, 0, FLOOR_Y + 26, [(0, (0, 0, 0, 0.6)), (1, (0, 0, 0, 0))]))
    c.rectangle(0, FLOOR_Y, W, 26)
    c.fill()


def herbs(c):
    """Bunches of drying herbs hung from the beam."""
    r = P.rng(714)
    for x in (110, 190, 640, 720, 790):
        c.set_source_rgb(*P.rgb("c8a86a"))
        c.set_line_width(1.5)
        c.move_to(x, 60)
        c.line_to(x, 84)
        c.stroke()
        for k in range(14):
            a = math.pi / 2 + (r.random() - 0.5) * 0.9
            ln = 30 + r.random() * 30
            c.move_to(x, 84)
            c.line_to(x + math.cos(a) * ln, 84 + math.sin(a) * ln)
            c.set_source_rgba(*P.mix(P.rgb("4a5a2a"), P.rgb("9a9a5a"), r.random()), 1)
            c.set_line_width(3)
            c.stroke()
        c.set_source_rgb(*P.rgb("8a3a28"))
        c.rectangle(x - 4, 82, 8, 5)
        c.fill()


def saw(c, x, y):
    c.move_to(x, y)
    c.line_to(x + 150, y + 6)
    c.line_to(x + 150, y + 30)
    c.line_to(x, y + 40)
    c.close_path()
    c.set_source(P.lin(0, y, 0, y + 40, [(0, P.rgb("c8c4bc")), (1, P.rgb("5a5854"))]))
    c.fill()
    c.set_source_rgb(*P.rgb("3a3836"))
    for k in range(30):
        c.move_to(x + k * 5, y + 40 - k * 0.33)
        c.line_to(x + k * 5 + 2.5, y + 44 - k * 0.33)
        c.line_to(x + k * 5 + 5, y + 40 - k * 0.33 - 0.33)
        c.fill()
    c.set_source(P.lin(0, y - 6, 0, y + 46, [(0, P.rgb("a06a3a")), (1, P.rgb("4a2a12"))]))
    P.rrect(c, x + 140, y - 6, 40, 50, 10)
    c.fill()
    c.set_source_rgb(*P.rgb("2a1a0c"))
    P.rrect(c, x + 150, y + 6, 20, 26, 6)
    c.fill()


def pot_stack(c, x, y):
    """Clay pots stacked upside down on the floor; (x, y) is the bottom of the stack."""
    for k in range(4):
        pw = 60 - k * 4
        top = y - 30 - k * 14
        c.set_source(P.lin(x - pw / 2, 0, x + pw / 2, 0, [(0, P.rgb("6a2e18")), (0.4, P.rgb("c06a40")), (1, P.rgb("5a2410"))]))
        c.move_to(x - pw / 2 + 8, top)
        c.line_to(x + pw / 2 - 8, top)
        c.line_to(x + pw / 2, top + 30)
        c.line_to(x - pw / 2, top + 30)
        c.close_path()
        c.fill()
        c.set_source(P.lin(0, top + 24, 0, top + 32, [(0, P.rgb("d8845a")), (1, P.rgb("7a3a1e"))]))
        c.rectangle(x - pw / 2 - 2, top + 24, pw + 4, 8)
        c.fill()


def room_light(s):
    s = P.light_pool(s, LANTERN[0], LANTERN[1] + 60, 470, (1.0, 0.76, 0.42), 0.24)
    return P.light_pool(s, 130, 300, 300, (0.5, 0.62, 0.95), 0.12)


def room_shade(s):
    return P.vignette(s, 0.6, cx=LANTERN[0], cy=380)


def room():
    s, c = P.surface(W, H)
    planks(c, W, FLOOR_Y, 710)
    beam(c)
    window(c, 50, 110, 196, 262)
    tool_rack(c, 270, 130, 540, 380)
    c.set_source_rgba(0, 0, 0, 0.5)
    c.rectangle(0, FLOOR_Y - 12, W, 12)
    c.fill()
    floor(c)
    shelves(c, 586, 812, (150, 262, 372))
    contact_shadow(c, 420, FLOOR_Y + 84, 170, 12, 0.6)
    bench(c, 282, 566, 430)
    contact_shadow(c, 770, 556, 56, 9, 0.7)
    barrel(c, 770, 442)
    contact_shadow(c, 690, 676, 70, 10, 0.7)    # the crate
    contact_shadow(c, 150, 682, 60, 10, 0.6)    # the sack
    contact_shadow(c, 462, 636, 56, 8, 0.6)     # the basket
    # Old sacks slumped against the left wall and a coil of hose.
    for (x, y, sc) in ((232, 520, 0.8), (290, 540, 0.7)):
        sk = F.sack(int(110 * sc), int(120 * sc), seed=711 + x)
        c.set_source_surface(sk, x - sk.get_width() / 2, y - sk.get_height() / 2)
        c.paint()
    c.set_line_width(5)
    for k in range(4):
        c.set_source_rgba(*P.shade(P.rgb("3a5a3a"), 0.7 + 0.1 * k), 1)
        c.save()
        c.translate(600, 560)
        c.scale(1, 0.45)
        c.arc(0, 0, 30 - k * 6, 0, 2 * math.pi)
        c.restore()
        c.stroke()
    herbs(c)
    saw(c, 300, 170)
    pot_stack(c, 790, 700)
    contact_shadow(c, 792, 728, 40, 6, 0.6)
    lantern(c, *LANTERN)
    s = room_light(s)
    s = P.painterly(s, 712, 0.55)
    s = P.grain(s, 713, 0.07)
    return room_shade(s)


# ---------------------------------------------------------------- the bench close-up

CW, CH = CLOSEUP_W, CLOSEUP_H


def local(name):
    o = LEVEL2[name]
    return o.x - CLOSEUP_X0, o.y - CLOSEUP_Y0


def bench_light(s):
    return P.light_pool(s, 300, 60, 380, (1.0, 0.8, 0.5), 0.25)


def bench_shade(s):
    return P.vignette(s, 0.5)


def bench_top():
    s, c = P.surface(CW, CH)
    wood = wood_texture(CW, CH, 720, base=P.rgb("8a6238"), dark=P.rgb("4a3018"), rings=9, warp=5)
    c.set_source_surface(wood, 0, 0)
    c.paint()
    for y in range(0, CH, 72):
        c.set_source_rgba(0.08, 0.05, 0.02, 0.8)
        c.rectangle(0, y, CW, 2)
        c.fill()
    r = P.rng(721)
    for _ in range(400):
        c.set_source_rgba(0.16, 0.1, 0.05, 0.6)
        c.arc(r.random() * CW, r.random() * CH, 0.8 + r.random() * 2.2, 0, 2 * math.pi)
        c.fill()
    # A seed tray with seedlings, clay pots seen from above, a sieve and plant labels.
    c.set_source_rgba(0, 0, 0, 0.4)
    c.rectangle(48, 44, 200, 130)
    c.fill()
    c.set_source(P.lin(0, 40, 0, 170, [(0, P.rgb("6a4a2a")), (1, P.rgb("3a2410"))]))
    c.rectangle(40, 36, 200, 130)
    c.fill()
    c.set_source_rgb(*P.rgb("2a1a0c"))
    c.rectangle(50, 46, 180, 110)
    c.fill()
    for i in range(6):
        for j in range(4):
            x, y = 64 + i * 30, 58 + j * 27
            for k in range(3):
                a = -math.pi / 2 + (k - 1) * 0.7
                c.set_source_rgb(*P.mix(P.rgb("3a6a2a"), P.rgb("8aba4a"), (i + j + k) % 3 / 2))
                c.set_line_width(3)
                c.move_to(x, y + 6)
                c.line_to(x + math.cos(a) * 10, y + 6 + math.sin(a) * 10)
                c.stroke()
    for (px, py, pr) in ((330, 90, 40), (420, 70, 30), (470, 180, 36), (110, 350, 34)):
        c.set_source_rgba(0, 0, 0, 0.4)
        c.arc(px + 5, py + 7, pr, 0, 2 * math.pi)
        c.fill()
        c.set_source(P.rad(px - pr * 0.3, py - pr * 0.3, 2, pr, [(0, P.rgb("d8845a")), (1, P.rgb("7a3a1e"))]))
        c.arc(px, py, pr, 0, 2 * math.pi)
        c.fill()
        c.set_source(P.rad(px, py, 1, pr * 0.78, [(0, P.rgb("2a1a0e")), (1, P.rgb("4a2e18"))]))
        c.arc(px, py, pr * 0.78, 0, 2 * math.pi)
        c.fill()
    c.set_source_rgba(0, 0, 0, 0.4)
    c.arc(276, 246, 46, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(226, 0, 326, 0, [(0, P.rgb("6a6a66")), (0.5, P.rgb("b0aca2")), (1, P.rgb("4a4a46"))]))
    c.set_line_width(6)
    c.arc(270, 240, 42, 0, 2 * math.pi)
    c.stroke()
    c.set_source_rgba(0.7, 0.7, 0.65, 0.6)
    c.set_line_width(0.8)
    for k in range(-40, 41, 5):
        c.move_to(270 + k, 240 - math.sqrt(max(0, 40 ** 2 - k ** 2)))
        c.line_to(270 + k, 240 + math.sqrt(max(0, 40 ** 2 - k ** 2)))
        c.move_to(270 - math.sqrt(max(0, 40 ** 2 - k ** 2)), 240 + k)
        c.line_to(270 + math.sqrt(max(0, 40 ** 2 - k ** 2)), 240 + k)
    c.stroke()
    for k, (lx, ly, la) in enumerate(((540, 90, 0.4), (560, 110, -0.2), (380, 300, 0.9))):
        c.save()
        c.translate(lx, ly)
        c.rotate(la)
        c.set_source_rgb(*P.rgb("e8dcc0"))
        c.move_to(-4, -30)
        c.line_to(4, -30)
        c.line_to(4, 20)
        c.line_to(0, 28)
        c.line_to(-4, 20)
        c.close_path()
        c.fill()
        c.restore()
    # The way back: the same brass plate as on the desk.
    bx, by = local("bench_back")
    back_plate(c, bx, by, engraved=False)
    s = bench_light(s)
    s = P.painterly(s, 722, 0.5)
    s = P.grain(s, 723, 0.07)
    return bench_shade(s)


def bench_spot():
    """An open tool box standing on the potting bench: what the close-up is of."""
    w, h = 110, 64
    s, c = P.surface(w, h)
    wood = wood_texture(w, h, 724, base=P.rgb("9a6a3a"), dark=P.rgb("4a3018"), rings=3)
    c.set_source_rgb(*P.rgb("3a2410"))
    c.set_line_width(4)
    c.move_to(20, 26)
    c.curve_to(20, 2, w - 20, 2, w - 20, 26)
    c.stroke()
    c.rectangle(6, 22, w - 12, h - 26)
    c.set_source_surface(wood, 0, 0)
    c.fill()
    c.set_source_rgba(0, 0, 0, 0.5)
    c.rectangle(10, 22, w - 20, 8)
    c.fill()
    # Handles and a blade peeping out.
    for (x, col) in ((30, "b23a2e"), (46, "7a5028"), (70, "8a8a84")):
        c.set_source_rgb(*P.rgb(col))
        c.rectangle(x, 12, 5, 14)
        c.fill()
    c.set_source(P.lin(0, 22, 0, h, [(0, (1, 0.9, 0.7, 0.15)), (1, (0, 0, 0, 0.4))]))
    c.rectangle(6, 22, w - 12, h - 26)
    c.fill()
    c.rectangle(6, 22, w - 12, h - 26)
    c.set_source_rgba(0.1, 0.05, 0.02, 0.9)
    c.set_line_width(1.2)
    c.stroke()
    return P.grain(s, 725, 0.07)


def rag():
    """A work rag thrown on the bench top."""
    w, h = 96, 64
    s, c = P.surface(w, h)
    c.move_to(6, 20)
    c.curve_to(30, 4, 60, 10, 90, 8)
    c.curve_to(86, 30, 94, 44, 84, 58)
    c.curve_to(56, 52, 30, 62, 10, 56)
    c.curve_to(14, 40, 2, 34, 6, 20)
    c.close_path()
    c.set_source(P.rad(40, 26, 4, 70, [(0, P.rgb("b8a888")), (1, P.rgb("6a5a44"))]))
    c.fill()
    c.set_source_rgba(0.3, 0.2, 0.1, 0.35)
    c.set_line_width(2)
    for k in range(4):
        c.move_to(12 + k * 18, 20 + k * 4)
        c.curve_to(30 + k * 14, 30, 40 + k * 10, 44, 26 + k * 16, 54)
        c.stroke()
    return F.finish(s, 726, **F.FRONT)


def crate_front(open_crate):
    """The open crate's front planks alone: its rows below the dark inside."""
    a = P.to_np(open_crate)
    a[:42, :, :] = 0
    return P.from_np(a)


def lit(s, name):
    o = LEVEL2[name]
    if o.room == "bench":
        x, y = local(name)
        return P.relight(s, x, y, CW, CH, (bench_light, bench_shade))
    return P.relight(s, o.x, o.y, W, H, (room_light, room_shade))


def sprites():
    return {
        "bench_spot": bench_spot(), "crate": F.crate(), "crate_open": F.crate(open_=True),
        "crate_front": crate_front(F.crate(open_=True)),
        "journal": F.journal(), "seeds1": F.seed_packet(), "seeds2": F.seed_packet(tone="6a8aa8", flower="f0e0a0", seed=421),
        "trowel": F.trowel(), "gloves": F.gloves(), "nest": F.birds_nest(), "cone1": F.pine_cone(),
        "apple": F.apple(), "oilcan": F.oil_can(), "sack": F.sack(), "basket": F.basket(),
        "wateringcan": F.watering_can(), "leaves": F.leaves(),
        "secateurs": F.secateurs(), "twine": F.twine(), "seeds3": F.seed_packet(tone="7aa86a", flower="f4f0e0", seed=422),
        "crowbar": F.crowbar(), "rag": rag(),
    }


def build():
    for name, s in sprites().items():
        P.save(P.trim(lit(s, name)), LEVEL2[name].sprite)
    # The second cone shares the first's picture; the icon is the item in the inventory.
    P.save(F.crowbar_icon(), "locations/level2/crowbar_icon.png")
    P.save_jpg(room(), "locations/level2/lodge.jpg")
    P.save_jpg(bench_top(), "locations/level2/bench.jpg")


if __name__ == "__main__":
    build()
