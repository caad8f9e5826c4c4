"""The first level's hall: the painted room and the sprites of everything in it that can be clicked."""
import math

import cairo
import numpy as np

import paint as P
from layout import LEVEL1

W, H = 844, 768
FLOOR_Y = 458          # where the back wall meets the floor
VP = (422, 230)        # vanishing point of the floor boards

WALL = P.rgb("2f4a3c")
WALL_DARK = P.rgb("1b2c24")
WOOD = P.rgb("6b4124")
WOOD_DARK = P.rgb("3a2212")
GOLD = P.rgb("c9a04a")


# ---------------------------------------------------------------- textures

def wood_texture(w, h, seed, base=WOOD, dark=WOOD_DARK, along_x=True, rings=14.0, warp=9.0, contrast=1.0):
    """Wood grain: stretched noise with wavy bands, as an opaque surface."""
    n = P.value_noise(w, h, 40, seed, octaves=5)
    fine = P.value_noise(w, h, 3, seed + 1, octaves=2)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    t = ys if along_x else xs
    band = 0.5 + 0.5 * np.sin(t / h * rings * 2 * math.pi * (1 if along_x else h / w) + n * warp)
    v = 0.55 * band + 0.3 * n + 0.15 * fine
    v = 0.5 + (v - 0.5) * contrast
    v = v[..., None]
    b = np.array(base, np.float32)[::-1]
    d = np.array(dark, np.float32)[::-1]
    col = d + (b - d) * v
    a = np.ones((h, w, 4), np.float32)
    a[..., :3] = col
    return P.from_np(a)


def wallpaper(w, h, seed):
    s, c = P.surface(w, h)
    c.set_source(P.lin(0, 0, 0, h, [(0, P.shade(WALL, 0.7)), (0.5, WALL), (1, P.shade(WALL, 0.85))]))
    c.paint()
    # Stripes and a damask motif in a slightly lighter green.
    for x in range(0, w, 56):
        c.set_source_rgba(0.55, 0.7, 0.55, 0.05)
        c.rectangle(x + 24, 0, 8, h)
        c.fill()
    motif = P.shade(WALL, 1.35)
    for row, y in enumerate(range(20, h + 60, 74)):
        for x in range(0 if row % 2 else 28, w + 56, 56):
            c.save()
            c.translate(x, y)
            c.set_source_rgba(*motif, 0.32)
            for k in range(4):
                c.save()
                c.rotate(k * math.pi / 2)
                c.move_to(0, 0)
                c.curve_to(6, -6, 12, -4, 10, -16)
                c.curve_to(4, -12, 2, -8, 0, 0)
                c.fill()
                c.restore()
            c.arc(0, 0, 2.5, 0, 2 * math.pi)
            c.fill()
            c.move_to(0, -26)
            c.curve_to(5, -20, 5, -16, 0, -12)
            c.curve_to(-5, -16, -5, -20, 0, -26)
            c.fill()
            c.restore()
    n = P.value_noise(w, h, 60, seed, octaves=5)
    return P.texture_multiply(s, n, 0.22)


# ---------------------------------------------------------------- sprites

def coin(size=40):
    s, c = P.surface(size, size)
    cx = cy = size / 2
    r = size * 0.36
    c.set_source(P.rad(cx + 1, cy + 2, 0, r + 3, [(0.8, (0, 0, 0, 0.35)), (1, (0, 0, 0, 0))]))
    c.arc(cx + 1, cy + 2, r + 3, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, cy - r, 0, cy + r, [(0, P.rgb("f6dd86")), (0.5, P.rgb("d5a437")), (1, P.rgb("8a6318"))]))
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, cy - r, 0, cy + r, [(0, P.rgb("9c7420")), (1, P.rgb("f3d27a"))]))
    c.arc(cx, cy, r * 0.78, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, cy - r, 0, cy + r, [(0, P.rgb("f1cf6b")), (1, P.rgb("b5861f"))]))
    c.arc(cx, cy, r * 0.70, 0, 2 * math.pi)
    c.fill()
    # An embossed star with its light edge up.
    for dy, col in ((0.8, (0.45, 0.3, 0.05, 0.8)), (-0.6, (1, 0.95, 0.7, 0.8)), (0, P.rgb("d9ab3d"))):
        c.save()
        c.translate(cx, cy + dy)
        c.move_to(0, -r * 0.5)
        for k in range(1, 10):
            rr = r * (0.5 if k % 2 == 0 else 0.22)
            a = -math.pi / 2 + k * math.pi / 5
            c.line_to(rr * math.cos(a), rr * math.sin(a))
        c.close_path()
        c.set_source_rgba(*col) if len(col) == 4 else c.set_source_rgb(*col)
        c.fill()
        c.restore()
    c.set_source_rgba(1, 1, 0.9, 0.85)
    c.arc(cx - r * 0.45, cy - r * 0.45, r * 0.12, 0, 2 * math.pi)
    c.fill()
    c.set_line_width(1)
    c.set_source_rgba(0.35, 0.22, 0.02, 0.9)
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.stroke()
    return s


def chest_body():
    w, h = 110, 70
    s, c = P.surface(w, h)
    body = wood_texture(w, h, 31, base=P.rgb("7a4a26"), dark=P.rgb("3d2210"), rings=6)
    c.save()
    P.rrect(c, 2, 8, w - 4, h - 10, 4)
    c.clip()
    c.set_source_surface(body, 0, 0)
    c.paint()
    # The rim of the opening and the shading of the front.
    c.set_source(P.lin(0, 8, 0, h, [(0, (0, 0, 0, 0.0)), (0.7, (0, 0, 0, 0.15)), (1, (0, 0, 0, 0.55))]))
    c.paint()
    c.restore()
    c.set_source(P.lin(0, 0, 0, 10, [(0, P.rgb("5b3518")), (1, P.rgb("2a170a"))]))
    P.rrect(c, 0, 2, w, 10, 3)
    c.fill()
    c.set_source_rgba(1, 0.85, 0.6, 0.35)
    c.rectangle(3, 3, w - 6, 1.5)
    c.fill()
    # Iron bands with rivets.
    for bx in (14, w - 24):
        c.set_source(P.lin(bx, 0, bx + 10, 0, [(0, P.rgb("3c3b3a")), (0.4, P.rgb("8d8a84")), (1, P.rgb("2b2a29"))]))
        c.rectangle(bx, 2, 10, h - 4)
        c.fill()
        for ry in range(12, h - 6, 14):
            c.set_source_rgb(*P.rgb("b8b2a6"))
            c.arc(bx + 5, ry, 1.6, 0, 2 * math.pi)
            c.fill()
    # Lock plate and keyhole.
    c.set_source(P.lin(0, 14, 0, 44, [(0, P.rgb("e8c66e")), (1, P.rgb("8a6420"))]))
    P.rrect(c, w / 2 - 10, 14, 20, 28, 4)
    c.fill()
    c.set_source_rgb(0.08, 0.05, 0.02)
    c.arc(w / 2, 24, 3, 0, 2 * math.pi)
    c.fill()
    c.move_to(w / 2 - 2, 25)
    c.line_to(w / 2 + 2, 25)
    c.line_to(w / 2 + 3, 35)
    c.line_to(w / 2 - 3, 35)
    c.close_path()
    c.fill()
    c.set_line_width(1)
    c.set_source_rgba(0.1, 0.05, 0.02, 0.9)
    P.rrect(c, 1.5, 2.5, w - 3, h - 4, 4)
    c.stroke()
    return P.grain(s, 5, 0.08)


def chest_lid_frames():
    """Four frames of the lid: closed, lifting, lifting more, open with the dark inside and a glint."""
    fw, fh = 100, 40
    sheet, sc = P.surface(fw * 4, fh)
    wood = wood_texture(fw, fh, 77, base=P.rgb("85522b"), dark=P.rgb("3f2411"), rings=5)
    for k in range(4):
        s, c = P.surface(fw, fh)
        front = [40, 28, 14, 0][k]     # visible height of the lid's front face
        if k > 0:
            # The inside of the chest, dark, with coins catching the light on the last frames.
            inside_top = fh - 8 - [0, 10, 20, 26][k]
            c.set_source(P.lin(0, inside_top, 0, fh, [(0, P.rgb("120a05")), (1, P.rgb("2a1709"))]))
            c.rectangle(4, inside_top, fw - 8, fh - inside_top)
            c.fill()
            if k >= 2:
                for gx, gy in ((40, fh - 5), (55, fh - 4), (63, fh - 6)):
                    c.set_source_rgba(1, 0.85, 0.4, 0.35 * (k - 1))
                    c.arc(gx, gy, 2.5, 0, 2 * math.pi)
                    c.fill()
        if k == 3:
            # Open: the underside of the lid stands up at the back.
            c.set_source(P.lin(0, 0, 0, 16, [(0, P.rgb("a57446")), (1, P.rgb("5c381b"))]))
            P.rrect(c, 2, 0, fw - 4, 16, 5)
            c.fill()
            c.set_source_rgba(0, 0, 0, 0.35)
            c.rectangle(8, 4, fw - 16, 8)
            c.fill()
        if front > 0:
            top = fh - front
            c.save()
            c.move_to(0, fh)
            c.line_to(0, top + front * 0.35)
            c.curve_to(0, top, fw, top, fw, top + front * 0.35)
            c.line_to(fw, fh)
            c.close_path()
            c.clip_preserve()
            c.set_source_surface(wood, 0, 0)
            c.paint()
            c.set_source(P.lin(0, top, 0, fh, [(0, (1, 0.9, 0.7, 0.25)), (0.5, (0, 0, 0, 0)), (1, (0, 0, 0, 0.35))]))
            c.paint()
            c.restore()
            c.set_line_width(1.2)
            c.set_source_rgba(0.1, 0.05, 0.02, 0.9)
            c.stroke()
            for bx in (16, fw - 22):
                c.set_source(P.lin(bx, 0, bx + 8, 0, [(0, P.rgb("3c3b3a")), (0.4, P.rgb("8d8a84")), (1, P.rgb("2b2a29"))]))
                c.rectangle(bx, top + front * 0.12, 8, front - front * 0.12)
                c.fill()
            c.set_source(P.lin(0, fh - 8, 0, fh, [(0, P.rgb("e8c66e")), (1, P.rgb("8a6420"))]))
            c.rectangle(fw / 2 - 7, fh - min(front, 9), 14, min(front, 9))
            c.fill()
        sc.set_source_surface(s, k * fw, 0)
        sc.paint()
    return sheet


def painting():
    w, h = 160, 110
    s, c = P.surface(w, h)
    fr = 13
    # The picture: an evening landscape with a manor, in soft oil.
    pic, pc = P.surface(w - 2 * fr, h - 2 * fr)
    pw, ph = w - 2 * fr, h - 2 * fr
    pc.set_source(P.lin(0, 0, 0, ph, [(0, P.rgb("3d4e6b")), (0.45, P.rgb("c98d5a")), (0.6, P.rgb("e2b878")), (1, P.rgb("5b6a3a"))]))
    pc.paint()
    pc.set_source_rgb(*P.rgb("3f5230"))
    pc.move_to(0, ph * 0.62)
    pc.curve_to(pw * 0.3, ph * 0.48, pw * 0.6, ph * 0.7, pw, ph * 0.55)
    pc.line_to(pw, ph)
    pc.line_to(0, ph)
    pc.fill()
    pc.set_source_rgb(*P.rgb("2c3b22"))
    pc.move_to(0, ph * 0.8)
    pc.curve_to(pw * 0.4, ph * 0.7, pw * 0.7, ph * 0.9, pw, ph * 0.78)
    pc.line_to(pw, ph)
    pc.line_to(0, ph)
    pc.fill()
    # Manor on the hill.
    pc.set_source_rgb(*P.rgb("d9c9a6"))
    pc.rectangle(pw * 0.55, ph * 0.44, 30, 14)
    pc.fill()
    pc.set_source_rgb(*P.rgb("6e3b2a"))
    pc.move_to(pw * 0.55 - 2, ph * 0.44)
    pc.line_to(pw * 0.55 + 15, ph * 0.44 - 8)
    pc.line_to(pw * 0.55 + 32, ph * 0.44)
    pc.fill()
    for wx in range(3):
        pc.set_source_rgb(1, 0.85, 0.45)
        pc.rectangle(pw * 0.55 + 4 + wx * 9, ph * 0.44 + 4, 3, 4)
        pc.fill()
    # A tree on the left.
    pc.set_source_rgb(*P.rgb("2a2015"))
    pc.rectangle(pw * 0.18, ph * 0.42, 3, ph * 0.3)
    pc.fill()
    for (tx, ty, tr) in ((0.19, 0.36, 13), (0.13, 0.42, 9), (0.25, 0.42, 10)):
        pc.set_source_rgba(*P.rgb("2f4524"), 0.95)
        pc.arc(pw * tx, ph * ty, tr, 0, 2 * math.pi)
        pc.fill()
    pic = P.painterly(pic, 3, 0.9)
    pic = P.grain(pic, 4, 0.12)
    c.set_source_surface(pic, fr, fr)
    c.paint()
    # Varnish sheen.
    c.set_source(P.lin(fr, fr, w - fr, h - fr, [(0, (1, 1, 0.9, 0.12)), (0.4, (1, 1, 1, 0)), (1, (0, 0, 0, 0.2))]))
    c.rectangle(fr, fr, pw, ph)
    c.fill()
    # Carved gilt frame: bevels lit from above.
    def bevel(x0, y0, x1, y1, x2, y2, x3, y3, col):
        c.move_to(x0, y0)
        c.line_to(x1, y1)
        c.line_to(x2, y2)
        c.line_to(x3, y3)
        c.close_path()
        c.set_source_rgb(*col)
        c.fill()
    bevel(0, 0, w, 0, w - fr, fr, fr, fr, P.rgb("e9c874"))
    bevel(0, h, w, h, w - fr, h - fr, fr, h - fr, P.rgb("7d5a1c"))
    bevel(0, 0, fr, fr, fr, h - fr, 0, h, P.rgb("c79d42"))
    bevel(w, 0, w - fr, fr, w - fr, h - fr, w, h, P.rgb("96702a"))
    c.set_line_width(1.5)
    c.set_source_rgba(0.35, 0.22, 0.05, 0.9)
    c.rectangle(0.75, 0.75, w - 1.5, h - 1.5)
    c.stroke()
    c.rectangle(fr - 0.5, fr - 0.5, pw + 1, ph + 1)
    c.stroke()
    c.set_source_rgba(1, 0.95, 0.7, 0.5)
    c.set_line_width(1)
    c.rectangle(5, 5, w - 10, h - 10)
    c.stroke()
    # Corner rosettes.
    for (x, y) in ((6, 6), (w - 6, 6), (6, h - 6), (w - 6, h - 6)):
        c.set_source(P.rad(x - 1, y - 1, 0, 5, [(0, P.rgb("fff0b0")), (1, P.rgb("8a6420"))]))
        c.arc(x, y, 4.5, 0, 2 * math.pi)
        c.fill()
    return P.grain(s, 9, 0.07)


def vase():
    w, h = 60, 110
    s, c = P.surface(w, h)

    def outline():
        c.move_to(w / 2 - 9, 4)
        c.line_to(w / 2 + 9, 4)
        c.curve_to(w / 2 + 8, 12, w / 2 + 6, 18, w / 2 + 8, 24)
        c.curve_to(w / 2 + 30, 40, w / 2 + 30, 80, w / 2 + 12, 100)
        c.line_to(w / 2 + 13, 108)
        c.line_to(w / 2 - 13, 108)
        c.line_to(w / 2 - 12, 100)
        c.curve_to(w / 2 - 30, 80, w / 2 - 30, 40, w / 2 - 8, 24)
        c.curve_to(w / 2 - 6, 18, w / 2 - 8, 12, w / 2 - 9, 4)
        c.close_path()
    outline()
    c.save()
    c.clip()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("7c8aa6")), (0.35, P.rgb("f2f4f8")), (0.6, P.rgb("d9dfea")), (1, P.rgb("5d6780"))]))
    c.paint()
    # Cobalt painting: bands, a flower scroll and dots.
    blue = (0.12, 0.22, 0.55)
    c.set_source_rgba(*blue, 0.9)
    for y0, hh in ((24, 4), (92, 5)):
        c.rectangle(0, y0, w, hh)
        c.fill()
    c.set_line_width(2)
    for k in range(3):
        c.move_to(4, 46 + k * 16)
        for x in range(4, w, 8):
            c.curve_to(x + 2, 40 + k * 16, x + 6, 52 + k * 16, x + 8, 46 + k * 16)
        c.set_source_rgba(*blue, 0.75)
        c.stroke()
    for fx, fy in ((w / 2, 62), (w / 2 - 13, 52), (w / 2 + 13, 74)):
        for p in range(5):
            a = p * 2 * math.pi / 5
            c.arc(fx + 4 * math.cos(a), fy + 4 * math.sin(a), 3, 0, 2 * math.pi)
            c.set_source_rgba(*blue, 0.85)
            c.fill()
    c.set_source(P.lin(0, 0, w, 0, [(0, (0, 0, 0, 0.35)), (0.3, (0, 0, 0, 0)), (0.42, (1, 1, 1, 0.55)), (0.5, (1, 1, 1, 0)), (1, (0, 0, 0, 0.45))]))
    c.paint()
    c.restore()
    outline()
    c.set_line_width(1)
    c.set_source_rgba(0.1, 0.12, 0.2, 0.8)
    c.stroke()
    c.set_source_rgb(0.05, 0.05, 0.1)
    c.save()
    c.translate(w / 2, 5)
    c.scale(8.5, 2.5)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    return P.grain(s, 11, 0.05)


def bug():
    w = h = 24
    s, c = P.surface(w, h)
    c.set_source_rgba(0, 0, 0, 0.4)
    c.arc(13, 14, 9, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(10, 9, 1, 9, [(0, P.rgb("8a8f86")), (1, P.rgb("23261f"))]))
    c.arc(12, 12, 8, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(0.7, 0.75, 0.7, 0.8)
    c.set_line_width(0.8)
    for k in range(3):
        c.arc(12, 12, 2.5 + k * 1.8, math.pi * 1.1, math.pi * 1.6)
        c.stroke()
    c.set_line_width(1.2)
    c.set_source_rgb(0.15, 0.15, 0.15)
    c.move_to(17, 7)
    c.line_to(22, 1)
    c.stroke()
    c.set_source(P.rad(15, 15, 0, 3, [(0, (0.6, 1, 0.5, 1)), (1, (0.1, 0.6, 0.1, 1))]))
    c.arc(15, 15, 2, 0, 2 * math.pi)
    c.fill()
    return s


def bell():
    w, h = 40, 50
    s, c = P.surface(w, h)
    # The wall plate and the coiled spring bracket.
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("5a3b1f")), (1, P.rgb("2e1c0c"))]))
    P.rrect(c, 14, 0, 12, 14, 2)
    c.fill()
    c.set_source_rgb(*P.rgb("8c6a2a"))
    c.set_line_width(1.5)
    for k in range(4):
        c.arc(20, 12 + k * 3, 4, 0, math.pi)
        c.stroke()
    # The brass bell.
    c.move_to(20 - 4, 22)
    c.curve_to(20 - 12, 24, 20 - 11, 38, 20 - 17, 44)
    c.line_to(20 + 17, 44)
    c.curve_to(20 + 11, 38, 20 + 12, 24, 20 + 4, 22)
    c.close_path()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("6b4a12")), (0.3, P.rgb("f7dc85")), (0.5, P.rgb("d6aa3e")), (1, P.rgb("5c3e0d"))]))
    c.fill_preserve()
    c.set_line_width(1)
    c.set_source_rgba(0.3, 0.18, 0.02, 0.9)
    c.stroke()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("7a5616")), (0.4, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.save()
    c.translate(20, 44)
    c.scale(17, 3)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source_rgb(*P.rgb("3b2a0c"))
    c.arc(20, 47.5, 2.5, 0, 2 * math.pi)
    c.fill()
    return s


def desk_spot():
    """The desk's upper part: pigeonholes with letters, an inkwell and a candle, sitting on the desk top."""
    w, h = 120, 90
    s, c = P.surface(w, h)
    wood = wood_texture(w, h, 55, base=P.rgb("7d4b27"), dark=P.rgb("3b2110"), rings=4)
    c.save()
    c.move_to(6, h)
    c.line_to(6, 20)
    c.curve_to(6, 4, w - 6, 4, w - 6, 20)
    c.line_to(w - 6, h)
    c.close_path()
    c.clip()
    c.set_source_surface(wood, 0, 0)
    c.paint()
    # Pigeonholes: dark cells with letters and rolled papers.
    for i in range(4):
        for j in range(2):
            x, y = 14 + i * 24, 24 + j * 22
            c.set_source_rgb(0.1, 0.06, 0.03)
            c.rectangle(x, y, 20, 18)
            c.fill()
            c.set_source(P.lin(0, y, 0, y + 18, [(0, (0, 0, 0, 0.6)), (1, (0, 0, 0, 0))]))
            c.rectangle(x, y, 20, 18)
            c.fill()
            if (i + j) % 3 != 1:
                c.set_source_rgb(*P.mix(P.rgb("e8dcc0"), P.rgb("c8b898"), (i * j) % 2))
                c.rectangle(x + 3, y + 6 + (i % 2) * 2, 14, 12 - (i % 2) * 2)
                c.fill()
                c.set_source_rgba(0.4, 0.3, 0.2, 0.5)
                c.rectangle(x + 3, y + 6 + (i % 2) * 2, 14, 1)
                c.fill()
            else:
                c.set_source_rgb(*P.rgb("d8c9a2"))
                c.arc(x + 10, y + 13, 4, 0, 2 * math.pi)
                c.fill()
    c.set_source(P.lin(0, 0, 0, h, [(0, (1, 0.9, 0.7, 0.15)), (1, (0, 0, 0, 0.35))]))
    c.paint()
    c.restore()
    c.set_line_width(1.2)
    c.set_source_rgba(0.12, 0.06, 0.02, 0.9)
    c.move_to(6, h)
    c.line_to(6, 20)
    c.curve_to(6, 4, w - 6, 4, w - 6, 20)
    c.line_to(w - 6, h)
    c.stroke()
    # The writing surface strip at the bottom, green leather.
    c.set_source(P.lin(0, h - 20, 0, h, [(0, P.rgb("3c5a3a")), (1, P.rgb("22361f"))]))
    c.rectangle(0, h - 20, w, 20)
    c.fill()
    c.set_source_rgba(0.85, 0.7, 0.3, 0.6)
    c.rectangle(0, h - 20, w, 1.5)
    c.fill()
    # Inkwell, a quill and a letter on the leather.
    c.set_source_rgb(*P.rgb("f0e6cc"))
    c.move_to(46, h - 4)
    c.line_to(54, h - 17)
    c.line_to(84, h - 15)
    c.line_to(80, h - 2)
    c.close_path()
    c.fill()
    c.set_source_rgba(0.3, 0.25, 0.2, 0.6)
    c.set_line_width(0.8)
    for k in range(3):
        c.move_to(55 + k, h - 13 + k * 3)
        c.line_to(78 + k, h - 12 + k * 3)
        c.stroke()
    c.set_source(P.rad(22, h - 12, 1, 8, [(0, P.rgb("5a6e8a")), (1, P.rgb("0f1520"))]))
    c.arc(22, h - 10, 7, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*P.rgb("d6b05a"))
    c.rectangle(19, h - 19, 6, 4)
    c.fill()
    c.set_source_rgb(0.95, 0.93, 0.88)
    c.set_line_width(2)
    c.move_to(24, h - 18)
    c.curve_to(30, h - 40, 36, h - 52, 44, h - 60)
    c.stroke()
    c.set_source_rgba(0.95, 0.93, 0.88, 0.8)
    c.move_to(44, h - 60)
    c.curve_to(38, h - 50, 30, h - 36, 26, h - 22)
    c.curve_to(34, h - 40, 42, h - 50, 44, h - 60)
    c.fill()
    return P.grain(s, 12, 0.06)


def butler():
    w, h = 120, 300
    s, c = P.surface(w, h)
    cx = w / 2
    black = P.rgb("16161a")
    coat = P.lin(0, 0, w, 0, [(0, P.rgb("0c0c10")), (0.35, P.rgb("2d2d36")), (0.6, P.rgb("1c1c22")), (1, P.rgb("08080a"))])
    # Legs and shoes.
    for lx, lean in ((cx - 17, -2), (cx + 2, 2)):
        c.set_source(P.lin(lx, 0, lx + 15, 0, [(0, P.rgb("101014")), (0.45, P.rgb("30303a")), (1, P.rgb("0c0c10"))]))
        c.move_to(lx, 190)
        c.line_to(lx + 15, 190)
        c.line_to(lx + 14 + lean, 288)
        c.line_to(lx + 1 + lean, 288)
        c.close_path()
        c.fill()
        c.set_source_rgba(0.5, 0.5, 0.6, 0.25)
        c.set_line_width(1)
        c.move_to(lx + 7, 200)
        c.line_to(lx + 7 + lean, 286)
        c.stroke()
    for sx in (cx - 22, cx + 2):
        c.set_source(P.lin(0, 284, 0, 298, [(0, P.rgb("3a3a40")), (1, P.rgb("050505"))]))
        c.save()
        c.translate(sx + 10, 291)
        c.scale(12, 6)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
    # Tailcoat body with tails.
    c.move_to(cx - 24, 78)
    c.curve_to(cx - 36, 90, cx - 36, 150, cx - 30, 200)
    c.line_to(cx - 24, 238)
    c.line_to(cx - 12, 200)
    c.line_to(cx + 12, 200)
    c.line_to(cx + 24, 238)
    c.line_to(cx + 30, 200)
    c.curve_to(cx + 36, 150, cx + 36, 90, cx + 24, 78)
    c.close_path()
    c.set_source(coat)
    c.fill()
    # Waistcoat and shirt front.
    c.move_to(cx - 12, 82)
    c.line_to(cx + 12, 82)
    c.line_to(cx + 14, 190)
    c.line_to(cx, 200)
    c.line_to(cx - 14, 190)
    c.close_path()
    c.set_source(P.lin(0, 82, 0, 200, [(0, P.rgb("6f5a3a")), (1, P.rgb("3d301c"))]))
    c.fill()
    c.move_to(cx - 8, 80)
    c.line_to(cx + 8, 80)
    c.line_to(cx + 3, 130)
    c.line_to(cx - 3, 130)
    c.close_path()
    c.set_source(P.lin(0, 80, 0, 130, [(0, P.rgb("f4f1ea")), (1, P.rgb("bdb6a8"))]))
    c.fill()
    for by in (142, 158, 174):
        c.set_source_rgb(*P.rgb("d7b35a"))
        c.arc(cx, by, 1.8, 0, 2 * math.pi)
        c.fill()
    # Lapels.
    for sgn in (-1, 1):
        c.move_to(cx + sgn * 8, 80)
        c.line_to(cx + sgn * 22, 80)
        c.line_to(cx + sgn * 16, 140)
        c.close_path()
        c.set_source_rgb(*P.rgb("26262e"))
        c.fill()
    # Bow tie.
    c.set_source_rgb(*black)
    c.move_to(cx, 84)
    c.line_to(cx - 9, 79)
    c.line_to(cx - 9, 89)
    c.close_path()
    c.move_to(cx, 84)
    c.line_to(cx + 9, 79)
    c.line_to(cx + 9, 89)
    c.close_path()
    c.fill()
    # Arms: one at the side, one bent holding a silver tray.
    c.set_source(coat)
    c.move_to(cx - 30, 84)
    c.curve_to(cx - 44, 110, cx - 42, 160, cx - 38, 196)
    c.line_to(cx - 28, 196)
    c.curve_to(cx - 30, 160, cx - 28, 120, cx - 22, 96)
    c.close_path()
    c.fill()
    c.move_to(cx + 26, 84)
    c.curve_to(cx + 40, 100, cx + 42, 126, cx + 38, 140)
    c.line_to(cx + 58, 132)
    c.line_to(cx + 58, 144)
    c.line_to(cx + 30, 152)
    c.curve_to(cx + 26, 130, cx + 24, 110, cx + 20, 96)
    c.close_path()
    c.fill()
    c.set_source_rgb(*P.rgb("f1ede4"))
    c.arc(cx - 33, 200, 5.5, 0, 2 * math.pi)     # gloved hands
    c.fill()
    c.arc(cx + 56, 138, 5.5, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("8d9196")), (0.5, P.rgb("f2f4f6")), (1, P.rgb("6b6e73"))]))
    c.save()
    c.translate(cx + 48, 130)
    c.scale(14, 3.5)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source_rgb(*P.rgb("e9e3d3"))
    c.rectangle(cx + 40, 121, 14, 7)     # a folded letter on the tray
    c.fill()
    # Head: neck, face, grey hair and side whiskers.
    c.set_source(P.lin(0, 60, 0, 80, [(0, P.rgb("d7a985")), (1, P.rgb("a77a5a"))]))
    c.rectangle(cx - 7, 62, 14, 18)
    c.fill()
    for sgn in (-1, 1):
        c.set_source_rgb(*P.rgb("c99474"))
        c.save()
        c.translate(cx + sgn * 16, 46)
        c.scale(4, 7)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
    c.set_source(P.rad(cx - 4, 40, 2, 26, [(0, P.rgb("f0c8a4")), (0.7, P.rgb("d19f7b")), (1, P.rgb("9a6d4f"))]))
    c.save()
    c.translate(cx, 44)
    c.scale(16.5, 21)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source_rgb(*P.rgb("9da1a6"))
    c.move_to(cx - 16, 42)
    c.curve_to(cx - 18, 18, cx + 18, 14, cx + 16, 40)
    c.curve_to(cx + 10, 28, cx - 6, 24, cx - 16, 42)
    c.fill()
    for sgn in (-1, 1):
        c.move_to(cx + sgn * 15, 40)
        c.curve_to(cx + sgn * 17, 52, cx + sgn * 13, 60, cx + sgn * 9, 58)
        c.line_to(cx + sgn * 13, 42)
        c.close_path()
        c.fill()
    c.set_source_rgb(*P.rgb("2b1d16"))
    for ex in (cx - 6, cx + 6):
        c.arc(ex, 42, 1.6, 0, 2 * math.pi)
        c.fill()
    c.set_line_width(1.5)
    c.set_source_rgb(*P.rgb("6f6f72"))
    for ex in (cx - 6, cx + 6):
        c.move_to(ex - 4, 37)
        c.line_to(ex + 4, 36)
        c.stroke()
    c.set_source_rgba(0.45, 0.28, 0.2, 0.35)
    c.move_to(cx + 1, 38)
    c.line_to(cx + 4, 50)
    c.line_to(cx, 51)
    c.close_path()
    c.fill()
    c.set_source_rgba(0.55, 0.3, 0.22, 0.9)
    c.set_line_width(1.2)
    c.move_to(cx - 4, 55)
    c.curve_to(cx - 1, 56, cx + 1, 56, cx + 4, 55)
    c.stroke()
    c.set_source_rgba(0.6, 0.38, 0.28, 0.8)
    c.move_to(cx, 44)
    c.line_to(cx - 2, 50)
    c.line_to(cx + 1, 50)
    c.stroke()
    # Rim light from the window on the left.
    out = P.to_np(s)
    alpha = out[..., 3]
    edge = np.clip(alpha - np.roll(alpha, 3, axis=1), 0, 1)
    rim = P.box_blur(edge, 1) * 0.45
    out[..., 0] = np.minimum(out[..., 0] + rim * 0.9, out[..., 3])
    out[..., 1] = np.minimum(out[..., 1] + rim * 0.75, out[..., 3])
    out[..., 2] = np.minimum(out[..., 2] + rim * 0.6, out[..., 3])
    s = P.from_np(out)
    return P.grain(P.painterly(s, 21, 0.5), 22, 0.07)


def sprites():
    return {
        "desk_spot": desk_spot(),
        "coin": coin(),
        "chest": chest_body(),
        "butler": butler(),
        "painting": painting(),
        "vase": vase(),
        "bug": bug(),
        "bell": bell(),
    }


# ---------------------------------------------------------------- the room

def floor(c):
    boards, bc = P.surface(W, H - FLOOR_Y)
    wood = wood_texture(W, H - FLOOR_Y, 101, base=P.rgb("7a4e2c"), dark=P.rgb("4a2c16"), along_x=False, rings=90, warp=3.0, contrast=0.7)
    bc.set_source_surface(wood, 0, 0)
    bc.paint()
    fh = H - FLOOR_Y
    vx, vy = VP[0], VP[1] - FLOOR_Y
    r = P.rng(7)
    # Board seams converging on the vanishing point, each board a little different in tone.
    xs = list(range(-900, W + 900, 70))
    for i, x in enumerate(xs):
        x2 = xs[i + 1] if i + 1 < len(xs) else x + 70
        top_a = vx + (x - vx) * (0 - vy) / (fh - vy)
        top_b = vx + (x2 - vx) * (0 - vy) / (fh - vy)
        bc.move_to(top_a, 0)
        bc.line_to(top_b, 0)
        bc.line_to(x2, fh)
        bc.line_to(x, fh)
        bc.close_path()
        t = r.random()
        bc.set_source_rgba(*(P.rgb("2a170a") if t < 0.5 else P.rgb("a06a3c")), 0.08 + 0.1 * abs(t - 0.5))
        bc.fill_preserve()
        bc.set_source_rgba(0.08, 0.04, 0.02, 0.7)
        bc.set_line_width(1.2)
        bc.stroke()
    # Board ends, further apart towards the viewer.
    for k in range(1, 9):
        y = fh * (k / 9.0) ** 1.6
        for i, x in enumerate(xs):
            if (i + k) % 3:
                continue
            xa = vx + (x - vx) * (y - vy) / (fh - vy)
            xb = vx + (x + 70 - vx) * (y - vy) / (fh - vy)
            bc.move_to(xa, y)
            bc.line_to(xb, y)
            bc.set_source_rgba(0.08, 0.04, 0.02, 0.6)
            bc.stroke()
    # Polish: the far floor catches the window light.
    bc.set_source(P.lin(0, 0, 0, fh, [(0, (1, 0.85, 0.6, 0.12)), (0.4, (0, 0, 0, 0)), (1, (0, 0, 0, 0.35))]))
    bc.paint()
    c.set_source_surface(boards, 0, FLOOR_Y)
    c.paint()


def rug(c):
    """A patterned rug in perspective under the chest."""
    rs, rc = P.surface(520, 300)
    rc.set_source_rgb(*P.rgb("6e1f1c"))
    rc.paint()
    rc.set_source_rgb(*P.rgb("1f2d4a"))
    rc.rectangle(26, 26, 468, 248)
    rc.fill()
    rc.set_source_rgb(*P.rgb("7d2622"))
    rc.rectangle(40, 40, 440, 220)
    rc.fill()
    rc.set_line_width(3)
    rc.set_source_rgb(*P.rgb("c89a4a"))
    rc.rectangle(33, 33, 454, 234)
    rc.stroke()
    for k in range(22):
        x = 40 + k * 20
        for y in (12, 288):
            rc.move_to(x, y - 7)
            rc.line_to(x + 8, y)
            rc.line_to(x, y + 7)
            rc.line_to(x - 8, y)
            rc.close_path()
            rc.set_source_rgb(*P.rgb("c89a4a"))
            rc.fill()
    rc.save()
    rc.translate(260, 150)
    for ring, col in ((95, "1f2d4a"), (70, "c89a4a"), (55, "8e2f27"), (30, "1f2d4a"), (12, "c89a4a")):
        rc.save()
        rc.scale(1.6, 1)
        rc.move_to(0, -ring)
        rc.line_to(ring, 0)
        rc.line_to(0, ring)
        rc.line_to(-ring, 0)
        rc.close_path()
        rc.restore()
        rc.set_source_rgb(*P.rgb(col))
        rc.fill()
    rc.restore()
    for (x, y) in ((80, 75), (440, 75), (80, 225), (440, 225)):
        rc.set_source_rgb(*P.rgb("c89a4a"))
        rc.arc(x, y, 14, 0, 2 * math.pi)
        rc.fill()
        rc.set_source_rgb(*P.rgb("1f2d4a"))
        rc.arc(x, y, 8, 0, 2 * math.pi)
        rc.fill()
    rs = P.grain(rs, 41, 0.25, cell=1.0)
    rs = P.painterly(rs, 42, 0.6)
    # Map the flat rug onto a floor trapezoid.
    c.save()
    top, bot = 545, 735
    pat = cairo.SurfacePattern(rs)
    c.move_to(190, top)
    c.line_to(620, top)
    c.line_to(700, bot)
    c.line_to(100, bot)
    c.close_path()
    c.clip()
    # Approximate the perspective by strips.
    strips = 40
    for i in range(strips):
        t0, t1 = i / strips, (i + 1) / strips
        y0 = top + (bot - top) * t0
        y1 = top + (bot - top) * t1
        xl = 190 + (100 - 190) * t0
        xr = 620 + (700 - 620) * t0
        c.save()
        c.rectangle(0, y0, W, y1 - y0 + 1)
        c.clip()
        m = cairo.Matrix()
        sx = 520.0 / (xr - xl)
        sy = 300.0 / (bot - top)
        m = cairo.Matrix(sx, 0, 0, sy, -xl * sx, -top * sy)
        pat.set_matrix(m)
        c.set_source(pat)
        c.paint()
        c.restore()
    c.set_source(P.lin(0, top, 0, bot, [(0, (0, 0, 0, 0.25)), (1, (0, 0, 0, 0))]))
    c.paint()
    c.restore()


def bookcase(c, x0, y0, x1, y1, seed):
    r = P.rng(seed)
    wood = wood_texture(x1 - x0, y1 - y0, seed, base=P.rgb("5e3a1f"), dark=P.rgb("2b180b"), along_x=False, rings=9)
    c.set_source_surface(wood, x0, y0)
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.fill()
    c.set_source_rgb(0.09, 0.05, 0.025)
    c.rectangle(x0 + 12, y0 + 20, x1 - x0 - 24, y1 - y0 - 36)
    c.fill()
    shelves = [y0 + 20 + k * 80 for k in range(6)]
    palette = ["6e1f1c", "1f3a5a", "2f4a2c", "7a5a2a", "4a2a4a", "8a6a3a", "3a2a1a", "9a3a2a"]
    for k in range(len(shelves) - 1):
        base = shelves[k + 1] - 2
        x = x0 + 14
        while x < x1 - 20:
            bw = int(r.integers(7, 15))
            bh = int(r.integers(42, 70))
            lean = 0
            if r.random() < 0.08 and x < x1 - 50:
                lean = 1
            col = P.rgb(palette[int(r.integers(0, len(palette)))])
            col = P.shade(col, 0.75 + 0.45 * r.random())
            c.save()
            if lean:
                c.translate(x, base)
                c.rotate(-0.25)
                c.translate(-x, -base)
            c.set_source(P.lin(x, 0, x + bw, 0, [(0, P.shade(col, 0.6)), (0.35, P.shade(col, 1.15)), (1, P.shade(col, 0.5))]))
            c.rectangle(x, base - bh, bw, bh)
            c.fill()
            c.set_source_rgba(0.85, 0.7, 0.35, 0.7)
            for by in (base - bh + 6, base - 8):
                c.rectangle(x + 1, by, bw - 2, 1.5)
                c.fill()
            c.restore()
            x += bw + (10 if lean else 0) + (1 if r.random() < 0.7 else 3)
            if r.random() < 0.06:
                x += 26     # a gap on the shelf
        # Inner shadow below the shelf above.
        c.set_source(P.lin(0, shelves[k], 0, shelves[k] + 30, [(0, (0, 0, 0, 0.7)), (1, (0, 0, 0, 0))]))
        c.rectangle(x0 + 12, shelves[k], x1 - x0 - 24, 30)
        c.fill()
    for sy in shelves:
        c.set_source(P.lin(0, sy - 4, 0, sy + 6, [(0, P.rgb("8a5a32")), (1, P.rgb("3a2210"))]))
        c.rectangle(x0 + 8, sy - 4, x1 - x0 - 16, 10)
        c.fill()
    # Crown moulding.
    c.set_source(P.lin(0, y0 - 14, 0, y0 + 8, [(0, P.rgb("9a6a3a")), (1, P.rgb("3a2210"))]))
    c.rectangle(x0 - 8, y0 - 14, x1 - x0 + 16, 22)
    c.fill()


def grandfather_clock(c, x0, y0):
    w = 70
    wood = wood_texture(w, 360, 61, base=P.rgb("6a3a1c"), dark=P.rgb("2c160a"), along_x=False, rings=6)
    c.save()
    c.move_to(x0, y0 + 360)
    c.line_to(x0, y0 + 30)
    c.curve_to(x0, y0 - 4, x0 + w, y0 - 4, x0 + w, y0 + 30)
    c.line_to(x0 + w, y0 + 360)
    c.close_path()
    c.clip()
    c.set_source_surface(wood, x0, y0)
    c.paint()
    c.set_source(P.lin(x0, 0, x0 + w, 0, [(0, (0, 0, 0, 0.45)), (0.4, (1, 0.9, 0.7, 0.08)), (1, (0, 0, 0, 0.55))]))
    c.paint()
    c.restore()
    # Dial.
    cx, cy = x0 + w / 2, y0 + 48
    c.set_source(P.rad(cx - 5, cy - 5, 2, 28, [(0, P.rgb("f6eed6")), (1, P.rgb("b8a57a"))]))
    c.arc(cx, cy, 24, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*P.rgb("c9a04a"))
    c.set_line_width(3)
    c.arc(cx, cy, 25, 0, 2 * math.pi)
    c.stroke()
    c.set_source_rgb(0.15, 0.1, 0.05)
    for k in range(12):
        a = k * math.pi / 6
        c.set_line_width(1.5 if k % 3 else 2.5)
        c.move_to(cx + 18 * math.cos(a), cy + 18 * math.sin(a))
        c.line_to(cx + 22 * math.cos(a), cy + 22 * math.sin(a))
        c.stroke()
    c.set_line_width(2)
    c.move_to(cx, cy)
    c.line_to(cx + 10, cy - 8)
    c.stroke()
    c.set_line_width(1.3)
    c.move_to(cx, cy)
    c.line_to(cx - 3, cy - 17)
    c.stroke()
    # Glass door with the pendulum.
    c.set_source_rgb(0.07, 0.04, 0.02)
    P.rrect(c, x0 + 14, y0 + 92, w - 28, 190, 10)
    c.fill()
    c.set_source_rgb(*P.rgb("8a6a2a"))
    c.set_line_width(1.5)
    c.move_to(cx + 3, y0 + 100)
    c.line_to(cx + 3, y0 + 230)
    c.stroke()
    c.set_source(P.rad(cx, y0 + 238, 1, 14, [(0, P.rgb("f7dc85")), (1, P.rgb("7a5616"))]))
    c.arc(cx + 3, y0 + 240, 12, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(x0, y0 + 92, x0 + w, y0 + 280, [(0, (1, 1, 1, 0.18)), (0.3, (1, 1, 1, 0)), (1, (1, 1, 1, 0.05))]))
    P.rrect(c, x0 + 14, y0 + 92, w - 28, 190, 10)
    c.fill()
    c.set_source(P.lin(0, y0 + 330, 0, y0 + 360, [(0, P.rgb("4a2812")), (1, P.rgb("1a0d05"))]))
    c.rectangle(x0 - 4, y0 + 330, w + 8, 30)
    c.fill()


def window(c, x0, y0, x1, y1):
    """A tall window with the night outside and heavy curtains."""
    c.set_source(P.lin(0, y0, 0, y1, [(0, P.rgb("0e1a33")), (0.7, P.rgb("26385e")), (1, P.rgb("4a5a78"))]))
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.fill()
    c.set_source(P.rad(x0 + 95, y0 + 60, 2, 40, [(0, (1, 1, 0.9, 0.9)), (0.25, (0.9, 0.92, 1, 0.5)), (1, (0.5, 0.6, 0.9, 0))]))
    c.arc(x0 + 95, y0 + 60, 40, 0, 2 * math.pi)
    c.fill()
    r = P.rng(3)
    for _ in range(25):
        c.set_source_rgba(1, 1, 1, 0.3 + 0.5 * r.random())
        c.arc(x0 + r.random() * (x1 - x0), y0 + r.random() * (y1 - y0) * 0.6, 0.6 + r.random() * 0.6, 0, 2 * math.pi)
        c.fill()
    c.set_source_rgb(*P.rgb("0b1322"))
    c.move_to(x0, y1)
    for k in range(8):
        c.line_to(x0 + k * (x1 - x0) / 7, y1 - 40 - 25 * math.sin(k * 1.7) - 20 * (k % 2))
    c.line_to(x1, y1)
    c.fill()
    # Muntins and frame.
    c.set_source_rgb(*P.rgb("d8d0bd"))
    mx = (x0 + x1) / 2
    c.rectangle(mx - 3, y0, 6, y1 - y0)
    c.fill()
    for k in range(1, 4):
        c.rectangle(x0, y0 + k * (y1 - y0) / 4 - 2, x1 - x0, 4)
        c.fill()
    c.set_source(P.lin(0, 0, 0, 1, [(0, P.rgb("e0d8c4")), (1, P.rgb("a49a84"))]))
    c.set_source_rgb(*P.rgb("bdb39c"))
    c.set_line_width(10)
    c.rectangle(x0 - 5, y0 - 5, x1 - x0 + 10, y1 - y0 + 10)
    c.stroke()
    c.set_source(P.lin(0, y1 + 2, 0, y1 + 18, [(0, P.rgb("e6decb")), (1, P.rgb("7a705c"))]))
    c.rectangle(x0 - 16, y1 + 2, x1 - x0 + 32, 14)
    c.fill()
    # Curtains with folds.
    for side in (0, 1):
        cx0 = x0 - 30 if side == 0 else x1 - 26
        cw = 56
        c.save()
        c.move_to(cx0, y0 - 30)
        c.line_to(cx0 + cw, y0 - 30)
        if side == 0:
            c.curve_to(cx0 + cw, y0 + 120, cx0 + cw - 30, y0 + 200, cx0 + cw - 4, y1 + 130)
            c.line_to(cx0, y1 + 130)
        else:
            c.line_to(cx0 + cw, y1 + 130)
            c.line_to(cx0 + 4, y1 + 130)
            c.curve_to(cx0 + 30, y0 + 200, cx0, y0 + 120, cx0, y0 - 30)
        c.close_path()
        c.clip()
        g = cairo.LinearGradient(cx0, 0, cx0 + cw, 0)
        for k in range(8):
            t = k / 7
            g.add_color_stop_rgb(t, *P.shade(P.rgb("7a1e22"), 0.55 + 0.5 * (0.5 + 0.5 * math.sin(k * 2.2))))
        c.set_source(g)
        c.paint()
        c.set_source(P.lin(0, y0 - 30, 0, y1 + 130, [(0, (0, 0, 0, 0.1)), (1, (0, 0, 0, 0.5))]))
        c.paint()
        c.restore()
    c.set_source(P.lin(0, y0 - 44, 0, y0 - 26, [(0, P.rgb("e0bb62")), (1, P.rgb("6a4a12"))]))
    c.rectangle(x0 - 44, y0 - 40, x1 - x0 + 88, 10)
    c.fill()


def sconce(c, x, y):
    c.set_source(P.rad(x, y - 10, 2, 110, [(0, (1, 0.85, 0.5, 0.45)), (0.4, (1, 0.7, 0.35, 0.12)), (1, (1, 0.6, 0.3, 0))]))
    c.arc(x, y - 10, 110, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(x - 8, 0, x + 8, 0, [(0, P.rgb("6b4a12")), (0.5, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    P.rrect(c, x - 7, y + 4, 14, 26, 3)
    c.fill()
    c.set_line_width(3)
    c.move_to(x, y + 18)
    c.curve_to(x - 20, y + 20, x - 16, y - 2, x - 12, y - 4)
    c.stroke()
    c.set_source_rgb(*P.rgb("f2ead8"))
    c.rectangle(x - 15, y - 22, 6, 18)
    c.fill()
    c.set_source(P.rad(x - 12, y - 28, 0, 9, [(0, (1, 1, 0.85, 1)), (0.5, (1, 0.75, 0.3, 0.8)), (1, (1, 0.5, 0.1, 0))]))
    c.arc(x - 12, y - 28, 9, 0, 2 * math.pi)
    c.fill()


def desk_body(c):
    """The desk the hutch sprite stands on: top, drawers and turned legs, against the wall panelling."""
    x0, x1 = 490, 630
    top = 470
    wood = wood_texture(x1 - x0 + 10, 100, 57, base=P.rgb("7d4b27"), dark=P.rgb("3b2110"), rings=3)
    c.set_source_surface(wood, x0 - 5, top - 4)
    c.rectangle(x0 - 5, top - 4, x1 - x0 + 10, 12)
    c.fill()
    c.set_source_rgba(1, 0.85, 0.6, 0.3)
    c.rectangle(x0 - 5, top - 4, x1 - x0 + 10, 2)
    c.fill()
    c.set_source_surface(wood, x0, top + 8)
    c.rectangle(x0, top + 8, x1 - x0, 36)
    c.fill()
    c.set_source_rgba(0, 0, 0, 0.35)
    c.rectangle(x0, top + 8, x1 - x0, 36)
    c.fill()
    for k in range(2):
        dx = x0 + 8 + k * 64
        c.set_source_rgba(0.05, 0.02, 0.01, 0.7)
        c.set_line_width(1.5)
        c.rectangle(dx, top + 13, 58, 26)
        c.stroke()
        c.set_source(P.rad(dx + 29, top + 26, 0, 4, [(0, P.rgb("f7dc85")), (1, P.rgb("7a5616"))]))
        c.arc(dx + 29, top + 26, 3.5, 0, 2 * math.pi)
        c.fill()
    for lx in (x0 + 4, x1 - 14):
        c.set_source(P.lin(lx, 0, lx + 10, 0, [(0, P.rgb("2b170a")), (0.5, P.rgb("7a4a26")), (1, P.rgb("1e0f06"))]))
        c.move_to(lx, top + 44)
        c.line_to(lx + 10, top + 44)
        c.line_to(lx + 8, top + 86)
        c.line_to(lx + 2, top + 86)
        c.close_path()
        c.fill()


def armchair(c, x0, y0):
    """A wing-back chair in worn red velvet, half turned towards the room."""
    w = 140
    velvet = P.rgb("7a1e22")
    def fillv(f0, f1, x_a, x_b):
        c.set_source(P.lin(x_a, 0, x_b, 0, [(0, P.shade(velvet, f0)), (0.5, P.shade(velvet, 1.15)), (1, P.shade(velvet, f1))]))
        c.fill()
    # Back with wings.
    c.move_to(x0 + 14, y0 + 110)
    c.curve_to(x0 + 4, y0 + 60, x0 + 10, y0 + 10, x0 + 40, y0 + 4)
    c.curve_to(x0 + 70, y0 - 4, x0 + 100, y0 + 4, x0 + 114, y0 + 14)
    c.curve_to(x0 + 134, y0 + 40, x0 + 130, y0 + 80, x0 + 126, y0 + 110)
    c.close_path()
    fillv(0.55, 0.45, x0, x0 + w)
    for k in range(5):
        for j in range(3):
            c.set_source_rgba(0.1, 0.02, 0.02, 0.6)
            c.arc(x0 + 34 + k * 16, y0 + 26 + j * 22 + (k % 2) * 11, 2, 0, 2 * math.pi)
            c.fill()
    # Seat cushion.
    c.move_to(x0 + 16, y0 + 106)
    c.curve_to(x0 + 40, y0 + 98, x0 + 100, y0 + 98, x0 + 124, y0 + 106)
    c.line_to(x0 + 128, y0 + 132)
    c.curve_to(x0 + 100, y0 + 140, x0 + 40, y0 + 140, x0 + 12, y0 + 132)
    c.close_path()
    fillv(0.7, 0.6, x0, x0 + w)
    c.set_source(P.lin(0, y0 + 98, 0, y0 + 140, [(0, (1, 0.8, 0.7, 0.15)), (1, (0, 0, 0, 0.35))]))
    c.move_to(x0 + 16, y0 + 106)
    c.curve_to(x0 + 40, y0 + 98, x0 + 100, y0 + 98, x0 + 124, y0 + 106)
    c.line_to(x0 + 128, y0 + 132)
    c.curve_to(x0 + 100, y0 + 140, x0 + 40, y0 + 140, x0 + 12, y0 + 132)
    c.close_path()
    c.fill()
    # Rolled arms.
    for ax, sgn in ((x0 - 2, 1), (x0 + w - 26, -1)):
        c.move_to(ax, y0 + 80)
        c.curve_to(ax, y0 + 66, ax + 28, y0 + 66, ax + 28, y0 + 80)
        c.line_to(ax + 26, y0 + 150)
        c.line_to(ax + 2, y0 + 150)
        c.close_path()
        fillv(0.5 if sgn > 0 else 0.8, 0.8 if sgn > 0 else 0.45, ax, ax + 28)
        c.set_source_rgba(1, 0.8, 0.7, 0.18)
        c.arc(ax + 14, y0 + 78, 9, math.pi, 2 * math.pi)
        c.fill()
    # Skirt and legs.
    c.set_source(P.lin(0, y0 + 132, 0, y0 + 152, [(0, P.shade(velvet, 0.6)), (1, P.shade(velvet, 0.35))]))
    c.rectangle(x0 + 2, y0 + 132, w - 4, 18)
    c.fill()
    c.set_source_rgba(0.85, 0.65, 0.3, 0.7)
    c.rectangle(x0 + 2, y0 + 148, w - 4, 2)
    c.fill()
    for lx in (x0 + 8, x0 + w - 18):
        c.set_source(P.lin(lx, 0, lx + 10, 0, [(0, P.rgb("2b170a")), (0.5, P.rgb("7a4a26")), (1, P.rgb("1e0f06"))]))
        c.move_to(lx, y0 + 150)
        c.line_to(lx + 10, y0 + 150)
        c.line_to(lx + 7, y0 + 168)
        c.line_to(lx + 3, y0 + 168)
        c.close_path()
        c.fill()


def fern(c, x, y):
    """A potted fern; (x, y) is the middle of the pot's rim."""
    c.set_source(P.lin(x - 30, 0, x + 30, 0, [(0, P.rgb("4a2012")), (0.45, P.rgb("a0583a")), (1, P.rgb("3a180c"))]))
    c.move_to(x - 32, y)
    c.line_to(x + 32, y)
    c.line_to(x + 24, y + 56)
    c.line_to(x - 24, y + 56)
    c.close_path()
    c.fill()
    c.set_source(P.lin(0, y - 4, 0, y + 6, [(0, P.rgb("c07050")), (1, P.rgb("5a2a18"))]))
    c.rectangle(x - 35, y - 4, 70, 9)
    c.fill()
    r = P.rng(x)
    for k in range(22):
        a = -math.pi / 2 + (r.random() - 0.5) * 2.8
        ln = 50 + r.random() * 70
        ex, ey = x + math.cos(a) * ln, y - 4 + math.sin(a) * ln * 0.8 + ln * 0.25
        c.move_to(x, y - 4)
        c.curve_to(x + math.cos(a) * ln * 0.4, y - 4 + math.sin(a) * ln * 0.7, ex - math.cos(a) * 10, ey - 10, ex, ey)
        green = P.mix(P.rgb("1f3a18"), P.rgb("5a8a3a"), r.random())
        c.set_source_rgb(*green)
        c.set_line_width(2)
        c.stroke()
        for j in range(6):
            t = 0.35 + j * 0.11
            px = x + (ex - x) * t
            py = y - 4 + (ey - y + 4) * t - math.sin(t * math.pi) * 12
            for sg in (-1, 1):
                c.move_to(px, py)
                c.line_to(px + sg * 7 * (1 - t * 0.5) + math.cos(a) * 4, py - 5 + math.sin(a) * 3)
                c.set_line_width(3)
                c.stroke()


def oval_portrait(c, x, y):
    c.save()
    c.translate(x, y)
    c.scale(20, 26)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.set_source(P.rad(x - 4, y - 6, 2, 26, [(0, P.rgb("5a4a3a")), (1, P.rgb("1a1410"))]))
    c.fill_preserve()
    c.set_source(P.lin(0, y - 26, 0, y + 26, [(0, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.set_line_width(4)
    c.stroke()
    c.set_source_rgb(*P.rgb("c8a07a"))
    c.arc(x, y - 6, 7, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*P.rgb("2a2420"))
    c.move_to(x - 14, y + 24)
    c.curve_to(x - 12, y + 4, x + 12, y + 4, x + 14, y + 24)
    c.fill()


def stand_body(c, x, y):
    """The umbrella stand's tapering brass body; (x, y) is the bottom."""
    c.set_source(P.lin(x - 14, 0, x + 14, 0, [(0, P.rgb("5c3e0d")), (0.45, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.move_to(x - 14, y - 44)
    c.line_to(x + 14, y - 44)
    c.line_to(x + 11, y)
    c.line_to(x - 11, y)
    c.close_path()
    c.fill()


def cane_stand(c, x, y):
    """A brass stand holding two walking sticks and an umbrella; (x, y) is the bottom."""
    for k, (dx, top, col) in enumerate(((-8, 90, "3a2210"), (6, 100, "1a1a20"), (0, 80, "6a3c1e"))):
        c.set_source_rgb(*P.rgb(col))
        c.set_line_width(4)
        c.move_to(x + dx * 0.3, y - 20)
        c.line_to(x + dx, y - top)
        c.stroke()
        if k == 0:
            c.arc(x + dx - 6, y - top, 6, math.pi * 1.0, math.pi * 2)
            c.stroke()
    stand_body(c, x, y)


def contact_shadow(c, cx, cy, rx, ry, alpha):
    c.save()
    c.translate(cx, cy)
    c.scale(rx, ry)
    g = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
    g.add_color_stop_rgba(0, 0, 0, 0, alpha)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    c.set_source(g)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.fill()
    c.restore()


def room():
    s, c = P.surface(W, H)
    # Wall, cornice, panelling and skirting.
    c.set_source_surface(wallpaper(W, 350, 17), 0, 0)
    c.paint()
    cornice = wood_texture(W, 40, 18, base=P.rgb("d9cfb7"), dark=P.rgb("8a806a"), rings=2)
    c.set_source_surface(cornice, 0, 0)
    c.rectangle(0, 0, W, 34)
    c.fill()
    for y, hh, a in ((8, 3, 0.4), (20, 2, 0.3), (30, 4, 0.55)):
        c.set_source_rgba(0, 0, 0, a)
        c.rectangle(0, y, W, hh)
        c.fill()
    c.set_source(P.lin(0, 34, 0, 70, [(0, (0, 0, 0, 0.55)), (1, (0, 0, 0, 0))]))
    c.rectangle(0, 34, W, 36)
    c.fill()
    panel = wood_texture(W, FLOOR_Y - 336, 19, base=P.rgb("5a361c"), dark=P.rgb("26150a"), rings=5)
    c.set_source_surface(panel, 0, 336)
    c.rectangle(0, 336, W, FLOOR_Y - 336)
    c.fill()
    for px in range(10, W, 104):
        c.set_source_rgba(0, 0, 0, 0.35)
        c.rectangle(px + 2, 358, 88, 70)
        c.fill()
        c.set_source_rgba(1, 0.85, 0.6, 0.15)
        c.rectangle(px, 356, 88, 2)
        c.rectangle(px, 356, 2, 70)
        c.fill()
        c.set_source_rgba(0, 0, 0, 0.5)
        c.rectangle(px, 426, 90, 2)
        c.rectangle(px + 88, 356, 2, 72)
        c.fill()
    c.set_source(P.lin(0, 328, 0, 342, [(0, P.rgb("9a6a3a")), (1, P.rgb("3a2210"))]))
    c.rectangle(0, 328, W, 12)
    c.fill()
    c.set_source(P.lin(0, FLOOR_Y - 16, 0, FLOOR_Y, [(0, P.rgb("4a2a14")), (1, P.rgb("1a0d05"))]))
    c.rectangle(0, FLOOR_Y - 16, W, 16)
    c.fill()
    floor(c)
    c.set_source(P.lin(0, FLOOR_Y, 0, FLOOR_Y + 30, [(0, (0, 0, 0, 0.6)), (1, (0, 0, 0, 0))]))
    c.rectangle(0, FLOOR_Y, W, 30)
    c.fill()
    rug(c)

    window(c, 40, 70, 190, 300)
    grandfather_clock(c, 214, 112)
    bookcase(c, 628, 44, 776, 472, 23)
    # The strip of wall right of the bookcase: the bell's pull cord runs down it.
    c.set_source_rgb(*P.rgb("6e1f1c"))
    c.set_line_width(3)
    c.move_to(806, 352)
    c.curve_to(808, 380, 804, 410, 806, 430)
    c.stroke()
    c.set_source(P.rad(806, 440, 1, 10, [(0, P.rgb("c04040")), (1, P.rgb("4a0f0f"))]))
    c.move_to(800, 430)
    c.line_to(812, 430)
    c.line_to(816, 452)
    c.line_to(796, 452)
    c.close_path()
    c.fill()
    sconce(c, 318, 190)
    sconce(c, 540, 190)
    # Picture light and the painting's shadow on the wall.
    px, py = LEVEL1["painting"].x, LEVEL1["painting"].y
    sh, shc = P.surface(W, H)
    shc.rectangle(px - 80, py - 55, 160, 110)
    shc.fill()
    P.paint_surface(c, P.shadow_from(sh, 6, 0.6, 5, 8))
    c.set_source(P.rad(px, py - 70, 5, 150, [(0, (1, 0.9, 0.6, 0.35)), (1, (1, 0.8, 0.5, 0))]))
    c.arc(px, py - 70, 150, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(px - 40, 0, px + 40, 0, [(0, P.rgb("6b4a12")), (0.5, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    P.rrect(c, px - 40, py - 76, 80, 9, 4)
    c.fill()
    # Shadow of the hutch and the wall-side of the desk.
    ds = LEVEL1["desk_spot"]
    sh, shc = P.surface(W, H)
    shc.rectangle(ds.x - 60, ds.y - 40, 120, 80)
    shc.fill()
    P.paint_surface(c, P.shadow_from(sh, 8, 0.55, 8, -2))
    desk_body(c)
    contact_shadow(c, 560, 558, 80, 8, 0.6)
    contact_shadow(c, 372, 548, 80, 9, 0.7)
    armchair(c, 302, 380)

    # Contact shadows of the objects that stand on the floor.
    bx, by = LEVEL1["butler"].x, LEVEL1["butler"].y
    contact_shadow(c, bx + 8, by + 146, 52, 10, 0.7)
    contact_shadow(c, bx + 40, by + 140, 70, 14, 0.3)
    cx, cy = LEVEL1["chest"].x, LEVEL1["chest"].y
    contact_shadow(c, cx + 4, cy + 34, 66, 10, 0.75)
    vx, vy = LEVEL1["vase"].x, LEVEL1["vase"].y
    contact_shadow(c, vx + 3, vy + 53, 26, 6, 0.75)
    contact_shadow(c, 248, 474, 46, 6, 0.6)     # clock
    contact_shadow(c, 34, 598, 36, 7, 0.7)
    fern(c, 34, 540)
    contact_shadow(c, 474, 556, 44, 6, 0.6)     # the pile of books in front
    contact_shadow(c, 690, 540, 44, 7, 0.6)     # the hat box
    oval_portrait(c, 588, 92)
    small_frame(c, 372, 292, 44, 56, "landscape")
    small_frame(c, 462, 300, 36, 44, "silhouette")
    small_frame(c, 800, 220, 40, 52, "silhouette")
    contact_shadow(c, 248, 548, 30, 5, 0.6)
    globe(c, 248, 512)
    loose_papers(c)
    contact_shadow(c, 818, 598, 20, 5, 0.6)
    cane_stand(c, 818, 596)
    contact_shadow(c, 702, 476, 90, 6, 0.6)     # bookcase
    contact_shadow(c, 524, 686, 46, 8, 0.6)
    footstool(c, 524, 660)

    # Light: the sconces, cool window light from the left, then the painted finish.
    s = room_light(s)
    s = P.painterly(s, 91, 0.55)
    s = P.grain(s, 92, 0.07)
    return room_shade(s)


def small_frame(c, x, y, w, h, kind):
    """A small gilt frame on the wall with a dark little picture in it."""
    c.set_source_rgba(0, 0, 0, 0.45)
    c.rectangle(x - w / 2 + 3, y - h / 2 + 4, w, h)
    c.fill()
    c.set_source(P.lin(x - w / 2, y - h / 2, x + w / 2, y + h / 2, [(0, P.rgb("e9c874")), (0.5, P.rgb("a47a2a")), (1, P.rgb("5c3e0d"))]))
    c.rectangle(x - w / 2, y - h / 2, w, h)
    c.fill()
    iw, ih = w - 10, h - 10
    c.rectangle(x - iw / 2, y - ih / 2, iw, ih)
    if kind == "landscape":
        c.set_source(P.lin(0, y - ih / 2, 0, y + ih / 2, [(0, P.rgb("3a4a5a")), (0.55, P.rgb("9a7a50")), (1, P.rgb("2a3a22"))]))
        c.fill()
        c.set_source_rgb(*P.rgb("26341e"))
        c.move_to(x - iw / 2, y + ih / 2)
        c.curve_to(x - iw / 4, y, x + iw / 4, y + ih / 4, x + iw / 2, y + 2)
        c.line_to(x + iw / 2, y + ih / 2)
        c.fill()
    else:
        c.set_source_rgb(*P.rgb("e4d8b8"))
        c.fill()
        c.set_source_rgb(*P.rgb("1e1812"))
        c.arc(x, y - ih * 0.12, iw * 0.2, 0, 2 * math.pi)
        c.fill()
        c.move_to(x - iw * 0.35, y + ih / 2)
        c.curve_to(x - iw * 0.3, y + ih * 0.05, x + iw * 0.3, y + ih * 0.05, x + iw * 0.35, y + ih / 2)
        c.fill()


def globe(c, x, y):
    """A library globe on a turned wooden stand; (x, y) is the middle of the ball."""
    c.set_source(P.lin(x - 4, 0, x + 4, 0, [(0, P.rgb("2b170a")), (0.5, P.rgb("8a5a32")), (1, P.rgb("1e0f06"))]))
    c.rectangle(x - 3, y + 18, 6, 16)
    c.fill()
    c.set_source(P.lin(0, y + 30, 0, y + 38, [(0, P.rgb("6a3c1e")), (1, P.rgb("2a160a"))]))
    c.save()
    c.translate(x, y + 34)
    c.scale(18, 4)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source(P.rad(x - 7, y - 7, 2, 24, [(0, P.rgb("e6d6a6")), (0.7, P.rgb("a08a5a")), (1, P.rgb("4a3a1e"))]))
    c.arc(x, y, 20, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(0.3, 0.4, 0.28, 0.7)
    for (dx, dy, rx, ry) in ((-6, -4, 7, 9), (7, 5, 6, 5), (3, -11, 5, 3)):
        c.save()
        c.translate(x + dx, y + dy)
        c.scale(rx, ry)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
    c.set_source(P.lin(0, y - 24, 0, y + 24, [(0, P.rgb("f0cf6f")), (1, P.rgb("6b4a12"))]))
    c.set_line_width(2.5)
    c.arc(x, y, 23, math.pi * 0.6, math.pi * 2.4)
    c.stroke()


def loose_papers(c):
    """Sheets dropped on the floorboards here and there."""
    for (x, y, a, w, h) in ((742, 700, -0.3, 46, 32), (300, 585, 0.5, 40, 28), (150, 735, 0.2, 50, 34)):
        c.save()
        c.translate(x, y)
        c.rotate(a)
        c.scale(1, 0.55)
        c.set_source_rgba(0, 0, 0, 0.3)
        c.rectangle(-w / 2 + 3, -h / 2 + 4, w, h)
        c.fill()
        c.set_source(P.lin(0, -h / 2, 0, h / 2, [(0, P.rgb("e4d8bc")), (1, P.rgb("b0a07c"))]))
        c.rectangle(-w / 2, -h / 2, w, h)
        c.fill()
        c.set_source_rgba(0.3, 0.25, 0.3, 0.5)
        for ly in range(int(-h / 2 + 6), int(h / 2 - 4), 6):
            c.rectangle(-w / 2 + 5, ly, w - 12, 1)
            c.fill()
        c.restore()


def footstool(c, x, y):
    """A low velvet footstool; (x, y) is the middle of its top."""
    velvet = P.rgb("5a1a22")
    for lx in (x - 34, x + 28):
        c.set_source(P.lin(lx, 0, lx + 6, 0, [(0, P.rgb("2b170a")), (0.5, P.rgb("7a4a26")), (1, P.rgb("1e0f06"))]))
        c.rectangle(lx, y + 8, 6, 20)
        c.fill()
    c.set_source(P.lin(0, y + 2, 0, y + 14, [(0, P.rgb("5e3a1e")), (1, P.rgb("2a160a"))]))
    c.rectangle(x - 40, y + 2, 80, 10)
    c.fill()
    c.move_to(x - 42, y + 4)
    c.curve_to(x - 40, y - 14, x + 40, y - 14, x + 42, y + 4)
    c.close_path()
    c.set_source(P.rad(x - 10, y - 10, 2, 50, [(0, P.shade(velvet, 1.5)), (1, P.shade(velvet, 0.6))]))
    c.fill()
    c.set_source_rgb(*P.rgb("c9a04a"))
    for k in range(9):
        c.arc(x - 38 + k * 9.5, y + 4, 1.5, 0, 2 * math.pi)
        c.fill()


def stand_front():
    """The brass body of the umbrella stand by itself, drawn over what stands in it."""
    s, c = P.surface(36, 52)
    x, y = 18, 48
    stand_body(c, x, y)
    c.set_source(P.lin(0, y - 46, 0, y - 40, [(0, P.rgb("f8e4a0")), (1, P.rgb("7a5616"))]))
    c.rectangle(x - 15, y - 46, 30, 5)
    c.fill()
    return s


# Where the room's light falls: the sconces in the middle, the cool window on the left, the darker
# corners. The sprites standing in it are given the same.
def room_light(s):
    s = P.light_pool(s, 430, 300, 520, (1.0, 0.78, 0.45), 0.22)
    return P.light_pool(s, 110, 420, 380, (0.55, 0.65, 0.9), 0.12)


def room_shade(s):
    return P.vignette(s, 0.55, cx=430, cy=380)


def find_sprites():
    """The pictures of the hall's finds and of the clutter in front of them, lit where they stand."""
    import finds as F
    made = {
        "watch": F.pocket_watch(), "magnifier": F.magnifier(), "eyeglasses": F.eyeglasses(),
        "knight": F.chess_knight(), "rook": F.chess_rook(), "pipe": F.pipe(), "teacup": F.teacup(),
        "horseshoe": F.horseshoe(), "scissors": F.scissors(), "seashell": F.seashell(),
        "feather1": F.feather(), "feather2": F.feather(tone="3a3a44", quill="9a9aa0", seed=416),
        "candle": F.candle(),
        "cushion": F.cushion(), "books": F.book_pile(), "letter": F.letter(), "hatbox": F.hat_box(),
        "stand": stand_front(), "fern": F.fern_front(),
    }
    return {name: P.relight(s, LEVEL1[name].x, LEVEL1[name].y, W, H, (room_light, room_shade))
            for name, s in made.items()}


CHESTLID_XML = """<sequence name="chestlid" source="velmora">
  <img w="400" h="40" name="chestlid.png"/>
  <framelist>
    <frame name="f1" x="0" y="0" w="100" h="40" regx="50" regy="20"/><frame name="f2" x="100" y="0" w="100" h="40" regx="50" regy="20"/><frame name="f3" x="200" y="0" w="100" h="40" regx="50" regy="20"/><frame name="f4" x="300" y="0" w="100" h="40" regx="50" regy="20"/>
  </framelist>
  <script>
    function DoAnim() frames{1}; end
    function Open() delay(120); frames{1,2,3,4}; end
  </script>
</sequence>"""



def build():
    spr = sprites()
    for name, file in (("desk_spot", "desk_spot"), ("coin", "coin"), ("chest", "chest"), ("butler", "butler"),
                       ("painting", "painting"), ("vase", "vase"), ("bug", "bug"), ("bell", "bell")):
        P.save(spr[name], "locations/level1/%s.png" % file)
    for name, s in find_sprites().items():
        P.save(P.trim(s), LEVEL1[name].sprite)
    P.save(chest_lid_frames(), "locations/level1/chestlid.png")
    P.write_text("locations/level1/chestlid.xml", CHESTLID_XML)
    P.save_jpg(room(), "locations/level1/hall.jpg")


if __name__ == "__main__":
    build()
