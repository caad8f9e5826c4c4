"""The desk close-up, the close-up window frame with its close button, and the darkness masks."""
import math

import numpy as np

import paint as P
from hall import wood_texture
from layout import CLOSEUP_W, CLOSEUP_H, CLOSEUP_X0, CLOSEUP_Y0, LEVEL1

CW, CH = CLOSEUP_W, CLOSEUP_H



def back_plate(c, bx, by, engraved):
    """A close-up's way back: a brass plate centred at (bx, by) with a curved arrow on it."""
    c.set_source(P.lin(0, by - 20, 0, by + 20, [(0, P.rgb("f2d889")), (1, P.rgb("7a5616"))]))
    P.rrect(c, bx - 46, by - 20, 92, 40, 8)
    c.fill()
    c.set_source_rgba(0.3, 0.2, 0.05, 0.9)
    if engraved:
        c.set_line_width(1.5)
        P.rrect(c, bx - 46, by - 20, 92, 40, 8)
        c.stroke()
    c.set_line_width(4)
    c.move_to(bx + 20, by - 8)
    c.curve_to(bx + 20, by + 10, bx - 6, by + 10, bx - 16, by + 2)
    c.stroke()
    c.move_to(bx - 26, by + 6)
    c.line_to(bx - 12, by - 8)
    c.line_to(bx - 8, by + 10)
    c.close_path()
    c.fill()

def local(name):
    o = LEVEL1[name]
    return o.x - CLOSEUP_X0, o.y - CLOSEUP_Y0


def paper(c, x, y, w, h, angle, seed, lines=True, tone="efe4c8"):
    c.save()
    c.translate(x, y)
    c.rotate(angle)
    c.set_source_rgba(0, 0, 0, 0.35)
    c.rectangle(-w / 2 + 4, -h / 2 + 5, w, h)
    c.fill()
    c.set_source(P.lin(0, -h / 2, 0, h / 2, [(0, P.rgb(tone)), (1, P.shade(P.rgb(tone), 0.82))]))
    c.rectangle(-w / 2, -h / 2, w, h)
    c.fill()
    if lines:
        r = P.rng(seed)
        c.set_source_rgba(0.25, 0.2, 0.3, 0.55)
        c.set_line_width(1)
        for ly in np.arange(-h / 2 + 14, h / 2 - 8, 9):
            x0 = -w / 2 + 10
            while x0 < w / 2 - 14:
                seg = 8 + r.random() * 22
                c.move_to(x0, ly)
                c.curve_to(x0 + seg / 3, ly - 1.5, x0 + 2 * seg / 3, ly + 1.5, min(x0 + seg, w / 2 - 10), ly)
                c.stroke()
                x0 += seg + 4
    c.restore()


def desk():
    s, c = P.surface(CW, CH)
    # The desk top: wood rim around a tooled green leather inlay.
    wood = wood_texture(CW, CH, 201, base=P.rgb("7a4826"), dark=P.rgb("3a200f"), rings=7)
    c.set_source_surface(wood, 0, 0)
    c.paint()
    leather, lc = P.surface(CW - 80, CH - 90)
    lc.set_source(P.rad((CW - 80) / 2, (CH - 90) / 2, 20, 360, [(0, P.rgb("3f6544")), (1, P.rgb("1e3522"))]))
    lc.paint()
    leather = P.texture_multiply(leather, P.value_noise(CW - 80, CH - 90, 5, 202, octaves=3), 0.25)
    c.set_source_surface(leather, 40, 40)
    c.paint()
    c.set_source_rgba(0.85, 0.68, 0.3, 0.8)
    c.set_line_width(2)
    c.rectangle(50, 50, CW - 100, CH - 110)
    c.stroke()
    c.set_line_width(1)
    c.rectangle(56, 56, CW - 112, CH - 122)
    c.stroke()
    c.set_source(P.lin(0, 40, 0, 60, [(0, (0, 0, 0, 0.5)), (1, (0, 0, 0, 0))]))
    c.rectangle(40, 40, CW - 80, 20)
    c.fill()

    # Papers, an open ledger, a letter with a seal.
    paper(c, 380, 150, 150, 110, 0.12, 1)
    paper(c, 470, 200, 120, 150, -0.2, 2)
    # The open ledger under the key.
    kx, ky = local("key")
    c.save()
    c.translate(kx - 10, ky - 4)
    c.rotate(-0.05)
    c.set_source_rgba(0, 0, 0, 0.4)
    c.rectangle(-118, -66, 240, 140)
    c.fill()
    c.set_source_rgb(*P.rgb("4a1e14"))
    c.rectangle(-122, -72, 244, 142)
    c.fill()
    for side in (-1, 1):
        c.set_source(P.lin(0, 0, side * 116, 0, [(0, P.rgb("c9b68e")), (0.15, P.rgb("efe3c4")), (1, P.rgb("e2d3ae"))]))
        c.rectangle(0 if side > 0 else -116, -66, 116, 130)
        c.fill()
        c.set_source_rgba(0.35, 0.25, 0.2, 0.5)
        for ly in range(-52, 56, 10):
            c.rectangle((8 if side > 0 else -108), ly, 100, 0.8)
            c.fill()
        c.set_source_rgba(0.6, 0.2, 0.2, 0.5)
        c.rectangle((80 if side > 0 else -36), -60, 0.8, 118)
        c.fill()
    c.restore()
    paper(c, 140, 330, 110, 80, -0.35, 3, lines=True, tone="e9dcc0")
    c.set_source(P.rad(150, 345, 1, 12, [(0, P.rgb("c23a2a")), (1, P.rgb("6a1010"))]))
    c.arc(150, 345, 10, 0, 2 * math.pi)
    c.fill()
    # Books stacked at the right.
    for k, (col, hgt) in enumerate((("5a1f1a", 30), ("1f3a5a", 26), ("2f4a2c", 34))):
        bx, by = 520 - k * 4, 320 - k * 28
        c.set_source_rgba(0, 0, 0, 0.35)
        c.rectangle(bx - 46, by - hgt / 2 + 6, 100, hgt)
        c.fill()
        c.set_source(P.lin(0, by - hgt / 2, 0, by + hgt / 2, [(0, P.shade(P.rgb(col), 1.3)), (1, P.shade(P.rgb(col), 0.6))]))
        c.rectangle(bx - 50, by - hgt / 2, 100, hgt)
        c.fill()
        c.set_source_rgb(*P.rgb("e9dfc6"))
        c.rectangle(bx + 44, by - hgt / 2 + 3, 6, hgt - 6)
        c.fill()
        c.set_source_rgba(0.9, 0.75, 0.35, 0.8)
        c.rectangle(bx - 40, by - 2, 70, 1.5)
        c.fill()
    # Inkwell and quill, eyeglasses, a pocket watch.
    c.set_source_rgba(0, 0, 0, 0.45)
    c.arc(292, 108, 24, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(280, 96, 2, 24, [(0, P.rgb("8aa0c0")), (0.6, P.rgb("1c2638")), (1, P.rgb("0a0e16"))]))
    c.arc(286, 102, 20, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(286, 102, 0, 8, [(0, P.rgb("0b0b10")), (1, P.rgb("d6b05a"))]))
    c.arc(286, 102, 8, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(0.95, 0.93, 0.88)
    c.set_line_width(2)
    c.move_to(288, 100)
    c.curve_to(300, 60, 320, 30, 345, 15)
    c.stroke()
    c.move_to(345, 15)
    c.curve_to(330, 36, 312, 60, 296, 90)
    c.curve_to(316, 52, 334, 30, 345, 15)
    c.set_source_rgba(0.95, 0.93, 0.88, 0.85)
    c.fill()
    # A brass paperweight and a blotter rocker (the hall's list holds the eyeglasses and the watch).
    c.set_source_rgba(0, 0, 0, 0.4)
    c.arc(474, 390, 16, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(466, 378, 2, 18, [(0, P.rgb("fff0b8")), (0.7, P.rgb("c9a04a")), (1, P.rgb("6a4a12"))]))
    c.arc(470, 384, 15, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, 362, 0, 392, [(0, P.rgb("6a3a1c")), (1, P.rgb("2a160a"))]))
    P.rrect(c, 236, 366, 70, 22, 8)
    c.fill()
    c.set_source(P.lin(0, 352, 0, 366, [(0, P.rgb("f0cf6f")), (1, P.rgb("6b4a12"))]))
    P.rrect(c, 262, 354, 18, 12, 4)
    c.fill()

    # The banker's lamp: its shade is where the lamp object sits.
    lx, ly = local("lamp")
    c.set_source_rgba(0, 0, 0, 0.45)
    c.save()
    c.translate(lx + 10, ly + 72)
    c.scale(60, 18)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source(P.rad(lx, ly + 66, 2, 40, [(0, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.save()
    c.translate(lx, ly + 66)
    c.scale(40, 14)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source(P.lin(lx - 4, 0, lx + 4, 0, [(0, P.rgb("6b4a12")), (0.5, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.rectangle(lx - 4, ly + 10, 8, 56)
    c.fill()
    c.move_to(lx - 62, ly + 14)
    c.curve_to(lx - 50, ly - 18, lx + 50, ly - 18, lx + 62, ly + 14)
    c.close_path()
    c.set_source(P.lin(0, ly - 16, 0, ly + 14, [(0, P.rgb("4f9a5c")), (0.6, P.rgb("1f5a2c")), (1, P.rgb("0f3018"))]))
    c.fill()
    c.set_source_rgba(0.85, 1, 0.85, 0.4)
    c.move_to(lx - 40, ly - 4)
    c.curve_to(lx - 20, ly - 12, lx + 10, ly - 12, lx + 30, ly - 6)
    c.set_line_width(2)
    c.stroke()
    c.set_source(P.lin(0, ly + 12, 0, ly + 18, [(0, P.rgb("e8c66e")), (1, P.rgb("6a4a12"))]))
    c.rectangle(lx - 62, ly + 12, 124, 5)
    c.fill()
    c.set_source_rgb(*P.rgb("d6b05a"))
    c.set_line_width(1.2)
    c.move_to(lx + 30, ly + 17)
    c.line_to(lx + 30, ly + 40)
    c.stroke()
    c.arc(lx + 30, ly + 42, 3, 0, 2 * math.pi)
    c.fill()

    # The way back: an engraved brass plate with an arrow at the front edge.
    bx, by = local("desk_back")
    back_plate(c, bx, by, engraved=True)

    s = desk_light(s)
    s = P.painterly(s, 203, 0.5)
    s = P.grain(s, 204, 0.07)
    return desk_shade(s)


# The lit lamp's pool on the desk top and the darker edges; the finds on the desk get the same.
def desk_light(s):
    lx, ly = local("lamp")
    return P.light_pool(s, lx, ly + 70, 260, (1.0, 0.85, 0.55), 0.25)


def desk_shade(s):
    return P.vignette(s, 0.5)


def on_desk(s, name):
    x, y = local(name)
    return P.relight(s, x, y, CW, CH, (desk_light, desk_shade))


def key(w=60, h=30, scale=1.0):
    s, c = P.surface(w, h)
    c.scale(scale, scale)
    c.set_source_rgba(0, 0, 0, 0.4)
    c.save()
    c.translate(3, 3)
    key_path(c)
    c.fill()
    c.restore()
    key_path(c)
    c.set_source(P.lin(0, 4, 0, 26, [(0, P.rgb("e8e2d0")), (0.45, P.rgb("9a9484")), (1, P.rgb("4a463c"))]))
    c.fill_preserve()
    c.set_line_width(1)
    c.set_source_rgba(0.15, 0.13, 0.1, 0.9)
    c.stroke()
    c.set_source_rgba(1, 1, 0.95, 0.7)
    c.rectangle(22, 12.5, 26, 1.2)
    c.fill()
    return s


def key_path(c):
    import cairo
    c.new_path()
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.arc(12, 14, 10, 0, 2 * math.pi)
    c.new_sub_path()
    c.arc(12, 14, 5, 0, 2 * math.pi)
    c.new_sub_path()
    c.rectangle(20, 11, 34, 6)
    c.new_sub_path()
    c.move_to(42, 17)
    c.line_to(42, 24)
    c.line_to(46, 24)
    c.line_to(46, 21)
    c.line_to(49, 21)
    c.line_to(49, 24)
    c.line_to(54, 24)
    c.line_to(54, 17)
    c.close_path()


def key_icon():
    s, c = P.surface(80, 80)
    c.set_source(P.rad(40, 40, 4, 38, [(0, (1, 0.9, 0.6, 0.35)), (1, (1, 0.9, 0.6, 0))]))
    c.arc(40, 40, 38, 0, 2 * math.pi)
    c.fill()
    k = key(80, 40, 80 / 60.0)
    c.save()
    c.translate(40, 40)
    c.rotate(-0.6)
    c.set_source_surface(k, -40, -20)
    c.paint()
    c.restore()
    return s


def frame():
    """The close-up window: a carved frame around a clear middle, a tab holding the close button."""
    import cairo
    W, H = 844, 768
    s, c = P.surface(W, H)
    b = 26
    x0, y0 = CLOSEUP_X0 - b, CLOSEUP_Y0 - b
    x1, y1 = CLOSEUP_X0 + CW + b, CLOSEUP_Y0 + CH + b
    # Shadow cast on the room behind.
    sh, shc = P.surface(W, H)
    shc.rectangle(x0, y0, x1 - x0, y1 - y0)
    shc.fill()
    shadow = P.shadow_from(sh, 14, 0.75, 6, 10)
    c.set_source_surface(shadow, 0, 0)
    c.paint()
    c.set_operator(cairo.OPERATOR_CLEAR)
    c.rectangle(CLOSEUP_X0, CLOSEUP_Y0, CW, CH)
    c.fill()
    c.set_operator(cairo.OPERATOR_OVER)
    wood = wood_texture(W, H, 301, base=P.rgb("5a3219"), dark=P.rgb("241208"), rings=30)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.rectangle(CLOSEUP_X0, CLOSEUP_Y0, CW, CH)
    c.save()
    c.clip()
    c.set_source_surface(wood, 0, 0)
    c.paint()
    c.restore()
    # Bevels: light on top and left, dark below and right.
    def quad(pts, col):
        c.move_to(*pts[0])
        for p in pts[1:]:
            c.line_to(*p)
        c.close_path()
        c.set_source_rgba(*col)
        c.fill()
    ix0, iy0, ix1, iy1 = CLOSEUP_X0, CLOSEUP_Y0, CLOSEUP_X0 + CW, CLOSEUP_Y0 + CH
    quad([(x0, y0), (x1, y0), (x1 - 8, y0 + 8), (x0 + 8, y0 + 8)], (1, 0.85, 0.6, 0.25))
    quad([(x0, y0), (x0 + 8, y0 + 8), (x0 + 8, y1 - 8), (x0, y1)], (1, 0.85, 0.6, 0.15))
    quad([(x0, y1), (x1, y1), (x1 - 8, y1 - 8), (x0 + 8, y1 - 8)], (0, 0, 0, 0.4))
    quad([(x1, y0), (x1, y1), (x1 - 8, y1 - 8), (x1 - 8, y0 + 8)], (0, 0, 0, 0.3))
    quad([(ix0 - 6, iy0 - 6), (ix1 + 6, iy0 - 6), (ix1, iy0), (ix0, iy0)], (0, 0, 0, 0.45))
    quad([(ix0 - 6, iy1 + 6), (ix1 + 6, iy1 + 6), (ix1, iy1), (ix0, iy1)], (1, 0.85, 0.6, 0.2))
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    c.set_source_rgba(0.85, 0.68, 0.3, 0.8)
    c.set_line_width(1.5)
    c.rectangle(x0 + 11, y0 + 11, x1 - x0 - 22, y1 - y0 - 22)
    c.stroke()
    # Brass corners.
    for (cx, cy) in ((x0 + 4, y0 + 4), (x1 - 4, y0 + 4), (x0 + 4, y1 - 4), (x1 - 4, y1 - 4)):
        c.set_source(P.rad(cx - 3, cy - 3, 1, 16, [(0, P.rgb("fff0b0")), (0.6, P.rgb("c9a04a")), (1, P.rgb("5c3e0d"))]))
        c.move_to(cx, cy - 16)
        c.line_to(cx + 16, cy)
        c.line_to(cx, cy + 16)
        c.line_to(cx - 16, cy)
        c.close_path()
        c.fill()
    # The tab for the close button, centred where the game tests for it.
    bx, by = 682, 114
    c.set_source(P.lin(0, by - 26, 0, y0 + 10, [(0, P.rgb("6a3c1e")), (1, P.rgb("2a150a"))]))
    P.rrect(c, bx - 32, by - 26, 64, y0 + 12 - (by - 26), 10)
    c.fill()
    close_button(c, bx, by, lit=False)
    return P.grain(s, 302, 0.06)


def close_button(c, bx, by, lit):
    glow = 1.0 if lit else 0.0
    if lit:
        c.set_source(P.rad(bx, by, 10, 34, [(0, (1, 0.85, 0.4, 0.7)), (1, (1, 0.6, 0.2, 0))]))
        c.arc(bx, by, 34, 0, 2 * math.pi)
        c.fill()
    c.set_source(P.rad(bx - 4, by - 5, 2, 20, [(0, P.mix(P.rgb("f6e2a0"), P.rgb("fff6d8"), glow)), (0.7, P.mix(P.rgb("b58a34"), P.rgb("f0b84a"), glow)), (1, P.rgb("5c3e0d"))]))
    c.arc(bx, by, 18, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(0.25, 0.12, 0.02, 0.95) if not lit else c.set_source_rgba(0.55, 0.1, 0.02, 1)
    c.set_line_width(4)
    c.move_to(bx - 7, by - 7)
    c.line_to(bx + 7, by + 7)
    c.move_to(bx + 7, by - 7)
    c.line_to(bx - 7, by + 7)
    c.stroke()


def close_image():
    s, c = P.surface(72, 72)
    close_button(c, 36, 36, lit=True)
    return s


def light_mask(size=256, edge=1.0):
    """Black all round, clear in the middle: its edge is as dark as the black drawn around it at
    the same opacity (the menu's 0.9, the dark room's 0.85), so no square shows where they meet."""
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.sqrt((xs - size / 2 + 0.5) ** 2 + (ys - size / 2 + 0.5) ** 2) / (size / 2)
    t = np.clip((d - 0.25) / 0.72, 0, 1)
    a = edge * (t * t * (3 - 2 * t))
    out = np.zeros((size, size, 4), np.float32)
    out[..., 3] = a
    return P.from_np(out)


def glow_mask(size=256):
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.sqrt((xs - size / 2 + 0.5) ** 2 + (ys - size / 2 + 0.5) ** 2) / (size / 2)
    a = np.clip(1 - d, 0, 1) ** 2.2 * 0.35
    out = np.zeros((size, size, 4), np.float32)
    col = (1.0, 0.82, 0.55)
    out[..., 0] = col[2] * a
    out[..., 1] = col[1] * a
    out[..., 2] = col[0] * a
    out[..., 3] = a
    return P.from_np(out)


def black(size=16):
    s, c = P.surface(size, size)
    c.set_source_rgb(0, 0, 0)
    c.paint()
    return s


def build():
    import finds as F
    P.save_jpg(desk(), "locations/level1/desk.jpg")
    P.save(P.trim(on_desk(key(), "key")), LEVEL1["key"].sprite)
    P.save(key_icon(), "locations/level1/key_icon.png")
    P.save(P.trim(on_desk(F.signet_ring(), "ring")), LEVEL1["ring"].sprite)
    P.save(P.trim(on_desk(F.stamp(), "stamp")), LEVEL1["stamp"].sprite)
    P.save(P.trim(on_desk(F.sheet(118, 84, -0.22, seed=451), "sheet")), LEVEL1["sheet"].sprite)
    P.save(frame(), "interface/window.png")
    P.save(close_image(), "interface/close.png")
    P.save(light_mask(), "interface/mask2.png")
    P.save(glow_mask(), "interface/mask3.png")
    P.save(black(), "interface/black.png")
    P.save(black(), "interface/black2.png")


if __name__ == "__main__":
    build()
