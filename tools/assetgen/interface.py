"""The play screen's interface art: the panel right of the play field, its buttons and modes, the inventory
bar, the conversation and tutorial windows, portraits, the small animations and the cursors."""
import math

import cairo
import numpy as np

import paint as P
from hall import wood_texture

BRASS = [(0, P.rgb("fff0b0")), (0.45, P.rgb("c9a04a")), (1, P.rgb("5c3e0d"))]


def brass_disc(c, cx, cy, r, lit=False):
    if lit:
        c.set_source(P.rad(cx, cy, r * 0.6, r * 1.35, [(0, (1, 0.85, 0.45, 0.7)), (1, (1, 0.7, 0.3, 0))]))
        c.arc(cx, cy, r * 1.35, 0, 2 * math.pi)
        c.fill()
    c.set_source(P.rad(cx - r * 0.3, cy - r * 0.35, r * 0.1, r * 1.1, BRASS))
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(cx, cy, r * 0.2, r * 0.9,
                       [(0, P.rgb("4a2a14") if not lit else P.rgb("7a4a24")), (1, P.rgb("24130a") if not lit else P.rgb("4a2a14"))]))
    c.arc(cx, cy, r * 0.8, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(1, 0.95, 0.75, 0.5)
    c.set_line_width(1)
    c.arc(cx, cy, r * 0.8, math.pi * 1.05, math.pi * 1.7)
    c.stroke()


def icon_colour(c, lit):
    c.set_source_rgb(*(P.rgb("fff2c0") if lit else P.rgb("d8b868")))


def notebook_icon(c, cx, cy, lit):
    icon_colour(c, lit)
    c.save()
    c.translate(cx, cy)
    c.rotate(-0.12)
    c.rectangle(-9, -12, 18, 24)
    c.fill()
    c.set_source_rgb(0.2, 0.12, 0.05)
    c.set_line_width(1.2)
    for k in range(4):
        c.move_to(-5, -6 + k * 5)
        c.line_to(6, -6 + k * 5)
        c.stroke()
    c.restore()


def camera_icon(c, cx, cy, lit):
    icon_colour(c, lit)
    P.rrect(c, cx - 13, cy - 8, 26, 18, 3)
    c.fill()
    c.rectangle(cx - 5, cy - 12, 10, 5)
    c.fill()
    c.set_source_rgb(0.2, 0.12, 0.05)
    c.arc(cx, cy + 1, 6, 0, 2 * math.pi)
    c.fill()
    icon_colour(c, lit)
    c.arc(cx, cy + 1, 3, 0, 2 * math.pi)
    c.fill()


def ear_icon(c, cx, cy, lit):
    icon_colour(c, lit)
    c.set_line_width(4)
    c.arc(cx, cy - 3, 8, math.pi * 0.9, math.pi * 2.25)
    c.line_to(cx + 1, cy + 12)
    c.stroke()
    c.set_line_width(2.5)
    c.arc(cx, cy - 3, 3, math.pi, math.pi * 2)
    c.stroke()


def hint_icon(c, cx, cy, lit):
    """A magnifying glass with a spark."""
    icon_colour(c, lit)
    c.set_line_width(4)
    c.arc(cx - 3, cy - 3, 10, 0, 2 * math.pi)
    c.stroke()
    c.set_line_width(6)
    c.move_to(cx + 4, cy + 4)
    c.line_to(cx + 13, cy + 13)
    c.stroke()
    c.set_source_rgba(1, 1, 0.9, 0.8 if lit else 0.45)
    c.arc(cx - 6, cy - 6, 3, 0, 2 * math.pi)
    c.fill()


def round_button(size, icon, lit):
    s, c = P.surface(size, size)
    brass_disc(c, size / 2, size / 2, size * 0.36 if lit else size * 0.38, lit)
    icon(c, size / 2, size / 2, lit)
    return s


def ring(size=64):
    s, c = P.surface(size, size)
    c.set_line_width(4)
    c.set_source(P.lin(0, 0, 0, size, [(0, P.rgb("e8c66e")), (1, P.rgb("5c3e0d"))]))
    c.arc(size / 2, size / 2, size / 2 - 3, 0, 2 * math.pi)
    c.stroke()
    c.set_source_rgba(0, 0, 0, 0.5)
    c.set_line_width(1.5)
    c.arc(size / 2, size / 2, size / 2 - 6, 0, 2 * math.pi)
    c.stroke()
    return s


def plaque(w, h, lit):
    s, c = P.surface(w, h)
    if lit:
        c.set_source(P.rad(w / 2, h / 2, 5, w / 2, [(0, (1, 0.8, 0.4, 0.55)), (1, (1, 0.7, 0.3, 0))]))
        c.paint()
    c.set_source(P.lin(0, 2, 0, h - 2, [(0, P.rgb("f2d889") if lit else P.rgb("c9a04a")), (0.5, P.rgb("a57a2a")), (1, P.rgb("5c3e0d"))]))
    P.rrect(c, 4, 4, w - 8, h - 8, 10)
    c.fill()
    c.set_source(P.lin(0, 8, 0, h - 8, [(0, P.rgb("3a2210")), (1, P.rgb("1e0f06"))]) if not lit else
                 P.lin(0, 8, 0, h - 8, [(0, P.rgb("5a3a1c")), (1, P.rgb("2e1a0a"))]))
    P.rrect(c, 9, 9, w - 18, h - 18, 7)
    c.fill()
    return s


def panel_background():
    """The panel: dark carved wood, a socket for the hint button, the page area, the dial plate and the menu plaque."""
    w, h = 180, 768
    s, c = P.surface(w, h)
    wood = wood_texture(w, h, 401, base=P.rgb("4e2c16"), dark=P.rgb("1f1008"), along_x=False, rings=5)
    c.set_source_surface(wood, 0, 0)
    c.paint()
    c.set_source(P.lin(0, 0, w, 0, [(0, (0, 0, 0, 0.7)), (0.08, (0, 0, 0, 0.1)), (0.9, (0, 0, 0, 0.1)), (1, (0, 0, 0, 0.5))]))
    c.paint()
    # Carved border.
    c.set_source_rgba(0.85, 0.68, 0.3, 0.7)
    c.set_line_width(1.5)
    c.rectangle(7, 7, w - 14, h - 14)
    c.stroke()
    c.set_source_rgba(0, 0, 0, 0.5)
    c.rectangle(10, 10, w - 20, h - 20)
    c.stroke()
    # Hint socket at (48, 68) and its caption carved beside it: letters in the wood, not a plate that
    # would look like a second button.
    c.set_source(P.rad(48, 68, 20, 44, [(0, (0, 0, 0, 0.8)), (1, (0, 0, 0, 0))]))
    c.arc(48, 68, 44, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, 40, 0, 96, [(0, P.rgb("e8c66e")), (1, P.rgb("5c3e0d"))]))
    c.set_line_width(3)
    c.arc(48, 68, 36, 0, 2 * math.pi)
    c.stroke()
    P.font(c, 17, bold=True, italic=True)
    c.set_source_rgba(0, 0, 0, 0.8)
    P.text_center(c, "Hint", 131, 69)
    c.show_text("Hint")
    c.set_source_rgb(*P.rgb("d8b868"))
    P.text_center(c, "Hint", 130, 68)
    c.show_text("Hint")
    # Page recess behind the notebook.
    c.set_source_rgba(0, 0, 0, 0.55)
    P.rrect(c, 4, 100, w - 8, 430, 8)
    c.fill()
    # Dial plate, centre (95, 640), buttons on radius 50.
    c.set_source(P.rad(95, 640, 40, 92, [(0, (0, 0, 0, 0.6)), (1, (0, 0, 0, 0))]))
    c.arc(95, 640, 92, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.rad(80, 620, 10, 84, [(0, P.rgb("6a4020")), (1, P.rgb("2a150a"))]))
    c.arc(95, 640, 80, 0, 2 * math.pi)
    c.fill()
    c.set_source(P.lin(0, 560, 0, 720, [(0, P.rgb("f2d889")), (1, P.rgb("5c3e0d"))]))
    c.set_line_width(3)
    c.arc(95, 640, 80, 0, 2 * math.pi)
    c.stroke()
    c.set_line_width(1)
    c.set_source_rgba(0.85, 0.68, 0.3, 0.6)
    c.arc(95, 640, 50, 0, 2 * math.pi)
    c.stroke()
    for k in range(24):
        a = k * math.pi / 12
        c.move_to(95 + 72 * math.cos(a), 640 + 72 * math.sin(a))
        c.line_to(95 + 78 * math.cos(a), 640 + 78 * math.sin(a))
        c.stroke()
    brass_disc(c, 95, 640, 12)
    # The pointer at the top of the dial marks the current mode.
    c.set_source(P.lin(0, 548, 0, 566, [(0, P.rgb("fff0b0")), (1, P.rgb("8a6420"))]))
    c.move_to(88, 552)
    c.line_to(102, 552)
    c.line_to(95, 566)
    c.close_path()
    c.fill()
    # The unlit menu plaque, centre (93, 736); the lit one is drawn over it on hover.
    c.set_source_surface(plaque(140, 46, False), 93 - 70, 736 - 23)
    c.paint()
    s = P.grain(s, 402, 0.06)
    return s


def notebook():
    w, h = 176, 420
    s, c = P.surface(w, h)
    c.set_source_rgba(0, 0, 0, 0.45)
    P.rrect(c, 6, 10, w - 8, h - 10, 6)
    c.fill()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("d9cba6")), (0.1, P.rgb("f1e7cc")), (1, P.rgb("e6d8b4"))]))
    P.rrect(c, 2, 6, w - 8, h - 12, 5)
    c.fill()
    paper = P.value_noise(w, h, 6, 410, octaves=3)
    s = P.texture_multiply(s, paper, 0.08)
    c = cairo.Context(s)
    # Ruled lines under each of the sixteen text rows (rows 26 px apart from y 20).
    c.set_source_rgba(0.35, 0.45, 0.65, 0.45)
    c.set_line_width(1)
    for k in range(16):
        y = 20 + 26 * k + 30
        if y > h - 10:
            break
        c.move_to(8, y + 0.5)
        c.line_to(w - 10, y + 0.5)
        c.stroke()
    # The margin line, clear of the text, which the panel starts 10 px in from the page's edge.
    c.set_source_rgba(0.75, 0.25, 0.25, 0.5)
    c.move_to(6.5, 10)
    c.line_to(6.5, h - 8)
    c.stroke()
    # Spiral rings along the top edge.
    for x in range(14, w - 10, 18):
        c.set_source_rgb(0.15, 0.1, 0.05)
        c.arc(x, 12, 2.5, 0, 2 * math.pi)
        c.fill()
        c.set_source(P.lin(x - 3, 0, x + 3, 0, [(0, P.rgb("5a5a5a")), (0.5, P.rgb("e0e0e0")), (1, P.rgb("4a4a4a"))]))
        c.set_line_width(2.5)
        c.arc(x, 6, 6, math.pi * 0.5, math.pi * 1.6)
        c.stroke()
    return s


def film():
    w, h = 150, 110
    s, c = P.surface(w, h)
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("1a1410")), (0.5, P.rgb("2e2620")), (1, P.rgb("1a1410"))]))
    c.rectangle(0, 0, w, h)
    c.fill()
    for x in (8, w - 16):
        for y in range(6, h, 16):
            c.set_source_rgb(0.75, 0.7, 0.6)
            P.rrect(c, x, y, 8, 9, 2)
            c.fill()
    c.set_source_rgb(0.05, 0.04, 0.03)
    c.rectangle(w / 2 - 54, h / 2 - 44, 108, 88)
    c.fill()
    c.set_source_rgba(0.9, 0.7, 0.3, 0.6)
    P.font(c, 7, family="DejaVu Sans")
    c.move_to(28, h - 2)
    c.show_text("VELMORA  400")
    return s


def photo_mark():
    s, c = P.surface(40, 40)
    c.set_source_rgba(0, 0, 0, 0.4)
    c.set_line_width(7)
    c.move_to(8, 22)
    c.line_to(17, 31)
    c.line_to(34, 10)
    c.stroke()
    c.set_source_rgb(*P.rgb("b02a1e"))
    c.set_line_width(5)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.move_to(6, 19)
    c.line_to(15, 28)
    c.line_to(32, 7)
    c.stroke()
    return s


def inventory_panel():
    w, h = 740, 100
    s, c = P.surface(w, h)
    wood = wood_texture(w, h, 420, base=P.rgb("5a3219"), dark=P.rgb("241208"), rings=4)
    c.save()
    P.rrect(c, 0, 6, w, h - 6, 14)
    c.clip()
    c.set_source_surface(wood, 0, 0)
    c.paint()
    c.set_source(P.lin(0, 6, 0, h, [(0, (1, 0.85, 0.6, 0.2)), (0.2, (0, 0, 0, 0)), (1, (0, 0, 0, 0.45))]))
    c.paint()
    c.restore()
    c.set_source(P.lin(0, 0, 0, 10, [(0, P.rgb("f2d889")), (1, P.rgb("7a5616"))]))
    P.rrect(c, 0, 4, w, 6, 3)
    c.fill()
    for k in range(6):
        cx = 100 + 106 * k      # slot centres: 190 + 106k on screen, the panel starting at x 90
        c.set_source(P.rad(cx, 58, 10, 46, [(0, P.rgb("1a0d05")), (1, P.rgb("3a2210"))]))
        P.rrect(c, cx - 44, 18, 88, 76, 10)
        c.fill()
        c.set_source_rgba(0.85, 0.68, 0.3, 0.6)
        c.set_line_width(1.5)
        P.rrect(c, cx - 44, 18, 88, 76, 10)
        c.stroke()
    return P.grain(s, 421, 0.05)


def inventory_selection():
    s, c = P.surface(90, 90)
    c.set_source(P.rad(45, 45, 20, 45, [(0, (1, 0.85, 0.4, 0.0)), (0.7, (1, 0.8, 0.35, 0.45)), (1, (1, 0.7, 0.3, 0))]))
    c.paint()
    c.set_source_rgba(1, 0.9, 0.5, 0.95)
    c.set_line_width(2.5)
    P.rrect(c, 4, 4, 82, 82, 12)
    c.stroke()
    return s


def inventory_arrow(direction, lit):
    w, h = 40, 56
    s, c = P.surface(w, h)
    if lit:
        c.set_source(P.rad(w / 2, h / 2, 4, 28, [(0, (1, 0.8, 0.4, 0.6)), (1, (1, 0.7, 0.3, 0))]))
        c.paint()
    c.save()
    if direction < 0:
        c.translate(w, 0)
        c.scale(-1, 1)
    c.move_to(10, 8)
    c.line_to(32, h / 2)
    c.line_to(10, h - 8)
    c.curve_to(14, h / 2 + 6, 14, h / 2 - 6, 10, 8)
    c.set_source(P.lin(0, 8, 0, h - 8, [(0, P.rgb("fff0b0") if lit else P.rgb("e0bf66")), (1, P.rgb("6a4a12"))]))
    c.fill_preserve()
    c.set_source_rgba(0.25, 0.15, 0.02, 0.9)
    c.set_line_width(1.2)
    c.stroke()
    c.restore()
    return s


def parchment(w, h, seed, alpha_edge=True):
    s, c = P.surface(w, h)
    n = P.value_noise(w, h, 18, seed, octaves=5)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    # Ragged edge: distance to the border pushed around by noise.
    d = np.minimum(np.minimum(xs, w - 1 - xs), np.minimum(ys, h - 1 - ys)) + (n - 0.5) * 10
    a = np.clip((d - 2) / 4, 0, 1) if alpha_edge else np.ones_like(d)
    base = np.array(P.rgb("efe2bf"))[::-1]
    dark = np.array(P.rgb("b99a62"))[::-1]
    edge_dark = np.clip(1 - d / 24, 0, 1) ** 1.5
    tone = 0.75 * n + 0.25
    col = base[None, None, :] * (1 - 0.25 * (1 - tone[..., None])) * (1 - edge_dark[..., None] * 0.35) + \
        dark[None, None, :] * edge_dark[..., None] * 0.2
    out = np.zeros((h, w, 4), np.float32)
    out[..., :3] = np.clip(col, 0, 1) * a[..., None]
    out[..., 3] = a
    return P.from_np(out)


def dialog_window():
    return parchment(460, 110, 430)


def next_button(lit):
    w, h = 80, 30
    s, c = P.surface(w, h)
    if lit:
        c.set_source(P.rad(w / 2, h / 2, 4, 40, [(0, (1, 0.85, 0.45, 0.55)), (1, (1, 0.7, 0.3, 0))]))
        c.paint()
    c.set_source(P.lin(0, 2, 0, h - 2, [(0, P.rgb("f2d889") if lit else P.rgb("d2ad55")), (1, P.rgb("6a4a12"))]))
    P.rrect(c, 3, 3, w - 6, h - 6, 8)
    c.fill()
    c.set_source_rgb(*(P.rgb("5a1a0a") if lit else P.rgb("3a2210")))
    for k in range(2):
        x = 30 + k * 14
        c.move_to(x, 9)
        c.line_to(x + 10, 15)
        c.line_to(x, 21)
        c.close_path()
        c.fill()
    return s


def tutorial_window():
    w, h = 340, 90
    s, c = P.surface(w, h)
    base = parchment(w, h, 440)
    c.set_source_surface(base, 0, 0)
    c.paint()
    c.set_source_rgba(0.45, 0.3, 0.1, 0.7)
    c.set_line_width(1.5)
    P.rrect(c, 7, 7, w - 14, h - 14, 6)
    c.stroke()
    return s


def tutorial_button(lit):
    w, h = 50, 40
    s, c = P.surface(w, h)
    if lit:
        c.set_source(P.rad(w / 2, h / 2, 4, 28, [(0, (1, 0.85, 0.45, 0.5)), (1, (1, 0.7, 0.3, 0))]))
        c.paint()
    c.set_source(P.lin(0, 4, 0, h - 4, [(0, P.rgb("fff0b8") if lit else P.rgb("e6c97a")), (1, P.rgb("9a7430"))]))
    P.rrect(c, 3, 4, w - 6, h - 8, 8)
    c.fill()
    c.set_source_rgba(0.35, 0.2, 0.05, 0.9)
    c.set_line_width(1.5)
    P.rrect(c, 3, 4, w - 6, h - 8, 8)
    c.stroke()
    return s


def arrow_frames():
    fw, fh = 40, 64
    sheet, sc = P.surface(fw * 2, fh)
    for k in range(2):
        oy = k * 6
        sc.save()
        sc.translate(k * fw, oy)
        sc.move_to(fw / 2, fh - 8)
        sc.line_to(2, fh - 30)
        sc.line_to(13, fh - 30)
        sc.line_to(13, 2)
        sc.line_to(fw - 13, 2)
        sc.line_to(fw - 13, fh - 30)
        sc.line_to(fw - 2, fh - 30)
        sc.close_path()
        sc.set_source(P.lin(0, 0, 0, fh, [(0, P.rgb("ffe27a")), (1, P.rgb("d0701a"))]))
        sc.fill_preserve()
        sc.set_source_rgba(0.35, 0.1, 0.0, 0.95)
        sc.set_line_width(2)
        sc.stroke()
        sc.restore()
    return sheet


def sandglass_frames():
    fw = fh = 64
    sheet, sc = P.surface(fw * 4, fh)
    for k in range(4):
        sc.save()
        sc.translate(k * fw + fw / 2, fh / 2)
        sc.rotate(k * math.pi / 6 if k == 3 else 0)
        top = 1 - k / 3.0
        # Glass.
        sc.move_to(-16, -24)
        sc.line_to(16, -24)
        sc.curve_to(16, -6, 3, -4, 3, 0)
        sc.curve_to(3, 4, 16, 6, 16, 24)
        sc.line_to(-16, 24)
        sc.curve_to(-16, 6, -3, 4, -3, 0)
        sc.curve_to(-3, -4, -16, -6, -16, -24)
        sc.close_path()
        sc.set_source_rgba(0.8, 0.9, 1, 0.25)
        sc.fill_preserve()
        sc.set_source_rgba(0.9, 0.95, 1, 0.7)
        sc.set_line_width(1.5)
        sc.stroke()
        sand = P.rgb("e8c66e")
        sc.set_source_rgb(*sand)
        if top > 0:
            y0 = -20 + (1 - top) * 16
            sc.move_to(-13 + (1 - top) * 8, y0)
            sc.line_to(13 - (1 - top) * 8, y0)
            sc.line_to(1, -2)
            sc.line_to(-1, -2)
            sc.close_path()
            sc.fill()
        bottom = 1 - top
        if bottom > 0:
            sc.move_to(-14, 22)
            sc.line_to(14, 22)
            sc.line_to(0, 22 - 16 * bottom)
            sc.close_path()
            sc.fill()
        if 0 < k < 3:
            sc.rectangle(-0.7, 0, 1.4, 20)
            sc.fill()
        for y in (-27, 27):
            sc.set_source(P.lin(0, y - 3, 0, y + 3, [(0, P.rgb("a06a3c")), (1, P.rgb("3a2210"))]))
            P.rrect(sc, -20, y - 3, 40, 6, 2)
            sc.fill()
        sc.restore()
    return sheet


def hint_frames():
    fw = fh = 96
    n = 8
    sheet, sc = P.surface(fw * n, fh)
    for k in range(n):
        t = (k + 1) / n
        cx = k * fw + fw / 2
        cy = fh / 2
        a = math.sin(t * math.pi)
        sc.set_source(P.rad(cx, cy, 2, 46, [(0, (1, 0.95, 0.7, 0.5 * a)), (0.6, (1, 0.8, 0.4, 0.25 * a)), (1, (1, 0.7, 0.3, 0))]))
        sc.arc(cx, cy, 46, 0, 2 * math.pi)
        sc.fill()
        r = 10 + 32 * t
        sc.set_source_rgba(1, 0.95, 0.7, 0.9 * (1 - t * 0.8))
        sc.set_line_width(3)
        sc.arc(cx, cy, r, 0, 2 * math.pi)
        sc.stroke()
        for j in range(6):
            ang = j * math.pi / 3 + t * 1.2
            rr = r * 0.8
            x, y = cx + rr * math.cos(ang), cy + rr * math.sin(ang)
            sc.set_source_rgba(1, 1, 0.85, a)
            sc.move_to(x, y - 5)
            sc.line_to(x + 1.5, y - 1.5)
            sc.line_to(x + 5, y)
            sc.line_to(x + 1.5, y + 1.5)
            sc.line_to(x, y + 5)
            sc.line_to(x - 1.5, y + 1.5)
            sc.line_to(x - 5, y)
            sc.line_to(x - 1.5, y - 1.5)
            sc.close_path()
            sc.fill()
    return sheet


def hint_timer_frames():
    """64 frames: a dark shutter over the hint button that opens clockwise as the hint recharges."""
    fw = fh = 48
    sheet, sc = P.surface(fw * 8, fh * 8)
    for k in range(64):
        cx = (k % 8) * fw + fw / 2
        cy = (k // 8) * fh + fh / 2
        remaining = 1 - k / 63.0
        if remaining > 0:
            sc.move_to(cx, cy)
            sc.arc(cx, cy, 22, -math.pi / 2 + (1 - remaining) * 2 * math.pi, 1.5 * math.pi)
            sc.close_path()
            sc.set_source_rgba(0.05, 0.03, 0.02, 0.6)
            sc.fill()
        sc.set_source_rgba(1, 0.85, 0.45, 0.8)
        sc.set_line_width(2)
        sc.arc(cx, cy, 22, -math.pi / 2, -math.pi / 2 + (k / 63.0) * 2 * math.pi + 0.001)
        sc.stroke()
    return sheet


def eraser_frames():
    """A quick ink stroke crossing the line out, left to right."""
    fw, fh = 120, 30
    sheet, sc = P.surface(fw * 6, fh)
    for k in range(6):
        t = (k + 1) / 6.0
        sc.save()
        sc.rectangle(k * fw, 0, fw * t, fh)
        sc.clip()
        sc.set_source_rgba(0.55, 0.08, 0.05, 0.9 if k < 5 else 0.6)
        sc.set_line_width(3)
        sc.set_line_cap(cairo.LINE_CAP_ROUND)
        sc.move_to(k * fw + 4, 17)
        sc.curve_to(k * fw + 40, 12, k * fw + 80, 18, k * fw + 116, 13)
        sc.stroke()
        sc.restore()
    return sheet


def flash_frames():
    fw = 64
    sheet, sc = P.surface(fw * 3, fw)
    for k, a in enumerate((0.8, 0.4, 0.1)):
        sc.set_source_rgba(1, 1, 1, a)
        sc.rectangle(k * fw, 0, fw, fw)
        sc.fill()
    return sheet


def sequence_xml(name, image, w, h, frames, script, regx=None, regy=None, cols=None, extra=""):
    cols = cols or frames
    rx = w // 2 if regx is None else regx
    ry = h // 2 if regy is None else regy
    parts = []
    for k in range(frames):
        x = (k % cols) * w
        y = (k // cols) * h
        parts.append('<frame name="f%d" x="%d" y="%d" w="%d" h="%d" regx="%d" regy="%d"%s/>'
                     % (k + 1, x, y, w, h, rx, ry, extra))
    rows = (frames + cols - 1) // cols
    body = ('<sequence name="%s" source="velmora">\n  <img w="%d" h="%d" name="%s"/>\n  <framelist>\n    %s\n  </framelist>\n'
            % (name, w * cols, h * rows, image, "".join(parts)))
    if script:
        body += "  <script>\n    %s\n  </script>\n" % script
    return body + "</sequence>"


def portrait(kind):
    """Head-and-shoulders portraits in an oval frame, 200x260."""
    w, h = 200, 260
    s, c = P.surface(w, h)
    c.save()
    c.translate(w / 2, h / 2)
    c.scale(w / 2 - 6, h / 2 - 6)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.save()
    c.clip()
    bg = {"butler": ("3a4a5a", "141c24"), "player": ("6a4a3a", "24140c"), "narrator": ("4a3a5a", "181020")}[kind]
    c.set_source(P.rad(w / 2 - 20, h / 2 - 30, 10, 170, [(0, P.rgb(bg[0])), (1, P.rgb(bg[1]))]))
    c.paint()
    cx = w / 2
    if kind == "butler":
        coat = P.lin(0, 0, w, 0, [(0, P.rgb("0c0c10")), (0.4, P.rgb("33333c")), (1, P.rgb("08080a"))])
        c.move_to(10, h)
        c.curve_to(20, 190, 50, 170, cx, 168)
        c.curve_to(150, 170, 180, 190, 190, h)
        c.close_path()
        c.set_source(coat)
        c.fill()
        c.move_to(cx - 22, 170)
        c.line_to(cx + 22, 170)
        c.line_to(cx, 240)
        c.close_path()
        c.set_source_rgb(*P.rgb("f1ede4"))
        c.fill()
        c.set_source_rgb(0.05, 0.05, 0.06)
        c.move_to(cx, 180)
        c.line_to(cx - 18, 170)
        c.line_to(cx - 18, 190)
        c.close_path()
        c.move_to(cx, 180)
        c.line_to(cx + 18, 170)
        c.line_to(cx + 18, 190)
        c.close_path()
        c.fill()
        skin = [(0, P.rgb("f0c8a4")), (0.7, P.rgb("d19f7b")), (1, P.rgb("8a5d3f"))]
        c.set_source(P.lin(0, 140, 0, 175, [(0, P.rgb("c08f6c")), (1, P.rgb("8a5d3f"))]))
        c.rectangle(cx - 18, 140, 36, 34)
        c.fill()
        c.set_source(P.rad(cx - 10, 90, 5, 60, skin))
        c.save()
        c.translate(cx, 100)
        c.scale(42, 54)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
        c.set_source_rgb(*P.rgb("a8acb0"))
        c.move_to(cx - 44, 96)
        c.curve_to(cx - 50, 30, cx + 50, 30, cx + 44, 96)
        c.curve_to(cx + 30, 62, cx - 20, 56, cx - 44, 96)
        c.fill()
        for sgn in (-1, 1):
            c.move_to(cx + sgn * 42, 92)
            c.curve_to(cx + sgn * 48, 130, cx + sgn * 36, 152, cx + sgn * 24, 148)
            c.line_to(cx + sgn * 34, 96)
            c.close_path()
            c.fill()
        eyes_y = 98
    elif kind == "player":
        c.move_to(10, h)
        c.curve_to(20, 195, 50, 178, cx, 176)
        c.curve_to(150, 178, 180, 195, 190, h)
        c.close_path()
        c.set_source(P.lin(0, 170, w, h, [(0, P.rgb("2a4a3a")), (1, P.rgb("10201a"))]))
        c.fill()
        c.set_source_rgb(*P.rgb("efe6d6"))
        c.move_to(cx - 14, 178)
        c.line_to(cx + 14, 178)
        c.line_to(cx, 206)
        c.close_path()
        c.fill()
        c.set_source_rgb(*P.rgb("5a2a18"))
        c.save()
        c.translate(cx, 120)
        c.scale(56, 70)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
        skin = [(0, P.rgb("f6d2b4")), (0.7, P.rgb("dcab88")), (1, P.rgb("9a6a4a"))]
        c.set_source(P.lin(0, 140, 0, 178, [(0, P.rgb("d6a584")), (1, P.rgb("9a6a4a"))]))
        c.rectangle(cx - 14, 140, 28, 40)
        c.fill()
        c.set_source(P.rad(cx - 10, 100, 5, 56, skin))
        c.save()
        c.translate(cx, 110)
        c.scale(36, 48)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
        # Hat with a band.
        c.set_source(P.lin(0, 40, 0, 80, [(0, P.rgb("3a2a20")), (1, P.rgb("1a120c"))]))
        c.save()
        c.translate(cx, 74)
        c.scale(70, 14)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.restore()
        c.fill()
        P.rrect(c, cx - 38, 36, 76, 40, 14)
        c.fill()
        c.set_source_rgb(*P.rgb("7a1e22"))
        c.rectangle(cx - 38, 62, 76, 8)
        c.fill()
        eyes_y = 108
    else:
        # The narrator: a candle and an open book in warm light.
        c.set_source(P.rad(cx, 90, 5, 120, [(0, (1, 0.85, 0.5, 0.6)), (1, (1, 0.6, 0.3, 0))]))
        c.paint()
        c.set_source_rgb(*P.rgb("efe2c6"))
        c.move_to(30, 200)
        c.curve_to(60, 180, 90, 186, cx, 200)
        c.curve_to(110, 186, 140, 180, 170, 200)
        c.line_to(170, 230)
        c.curve_to(140, 212, 110, 216, cx, 232)
        c.curve_to(90, 216, 60, 212, 30, 230)
        c.close_path()
        c.fill()
        c.set_source_rgb(*P.rgb("f2ead8"))
        c.rectangle(cx - 10, 110, 20, 80)
        c.fill()
        c.set_source(P.rad(cx, 92, 0, 22, [(0, (1, 1, 0.85, 1)), (0.4, (1, 0.75, 0.3, 0.8)), (1, (1, 0.5, 0.1, 0))]))
        c.arc(cx, 92, 22, 0, 2 * math.pi)
        c.fill()
        eyes_y = None
    if eyes_y:
        c.set_source_rgb(*P.rgb("2b1d16"))
        for ex in (cx - 15, cx + 15):
            c.arc(ex, eyes_y, 3.2, 0, 2 * math.pi)
            c.fill()
        c.set_source_rgba(0.6, 0.3, 0.25, 0.9)
        c.set_line_width(2)
        c.move_to(cx - 10, eyes_y + 34)
        c.curve_to(cx - 3, eyes_y + 38, cx + 3, eyes_y + 38, cx + 10, eyes_y + 34)
        c.stroke()
        c.set_source_rgba(0.55, 0.35, 0.25, 0.6)
        c.move_to(cx, eyes_y + 4)
        c.line_to(cx - 4, eyes_y + 20)
        c.line_to(cx + 3, eyes_y + 21)
        c.stroke()
    c.restore()
    sp = P.painterly(s, 450, 0.6)
    sp = P.grain(sp, 451, 0.07)
    c = cairo.Context(sp)
    c.save()
    c.translate(w / 2, h / 2)
    c.scale(w / 2 - 5, h / 2 - 5)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.set_source(P.lin(0, 0, w, h, [(0, P.rgb("fff0b0")), (0.5, P.rgb("b58a34")), (1, P.rgb("5c3e0d"))]))
    c.set_line_width(8)
    c.stroke()
    return sp


# ---------------------------------------------------------------- cursors

CURSORS = {
    # file: (hot x, hot y, size)
    "curcor": (2, 1, 32),
    "arrowf": (15, 11, 32),
    "glass": (15, 11, 32),
    "camera": (63, 63, 128),
    "curcoruse": (2, 5, 32),
    "hand": (18, 15, 32),
    "curcoruse_speak": (2, 1, 32),
    "fee": (2, 1, 32),
}


def outline_fill(c, fill, line=(0.08, 0.05, 0.02), width=2.0):
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_source_rgb(*line)
    c.set_line_width(width * 2)
    c.stroke_preserve()
    if isinstance(fill, cairo.Pattern):
        c.set_source(fill)
    else:
        c.set_source_rgb(*fill)
    c.fill()


def arrow_shape(c, x, y, s=1.0):
    c.move_to(x, y)
    c.line_to(x, y + 19 * s)
    c.line_to(x + 5 * s, y + 15 * s)
    c.line_to(x + 9 * s, y + 23 * s)
    c.line_to(x + 12 * s, y + 21.5 * s)
    c.line_to(x + 8.5 * s, y + 14 * s)
    c.line_to(x + 14 * s, y + 13.5 * s)
    c.close_path()


def cursor(name):
    hx, hy, size = CURSORS[name]
    s, c = P.surface(size, size)
    gold = P.lin(0, 0, 0, 24, [(0, P.rgb("fff3c0")), (1, P.rgb("c9962e"))])
    if name in ("curcor", "curcoruse", "curcoruse_speak", "fee"):
        arrow_shape(c, hx + 0.5, hy + 0.5)
        outline_fill(c, gold, width=1.3)
        if name == "curcoruse":
            # A small four-pointed sparkle beside the arrow: whatever item is in hand is to be
            # used here (no picture of any one item, since the same cursor serves them all).
            cx, cy, r, w = 22, 21, 8, 2.2
            points = [(0, -r), (w, -w), (r, 0), (w, w), (0, r), (-w, w), (-r, 0), (-w, -w)]
            c.move_to(cx + points[0][0], cy + points[0][1])
            for px, py in points[1:]:
                c.line_to(cx + px, cy + py)
            c.close_path()
            outline_fill(c, P.rgb("fff6d0"), width=1)
        if name == "curcoruse_speak":
            P.rrect(c, 15, 14, 15, 11, 4)
            c.move_to(18, 24)
            c.line_to(17, 29)
            c.line_to(22, 24)
            outline_fill(c, P.rgb("f6f0e0"), width=1)
            c.set_source_rgb(0.2, 0.15, 0.1)
            for k in range(3):
                c.arc(19 + k * 3.5, 19.5, 1, 0, 2 * math.pi)
                c.fill()
        if name == "fee":
            c.arc(22, 22, 7, 0, 2 * math.pi)
            outline_fill(c, P.rgb("c8322a"), width=1)
            c.set_source_rgb(1, 1, 1)
            c.set_line_width(2)
            c.move_to(18, 22)
            c.line_to(26, 22)
            c.stroke()
    elif name == "arrowf":
        # Room switch: a bold arrow around the hot spot pointing forward (up).
        c.move_to(hx, hy - 10)
        c.line_to(hx + 11, hy + 2)
        c.line_to(hx + 5, hy + 2)
        c.line_to(hx + 5, hy + 16)
        c.line_to(hx - 5, hy + 16)
        c.line_to(hx - 5, hy + 2)
        c.line_to(hx - 11, hy + 2)
        c.close_path()
        outline_fill(c, gold, width=1.3)
    elif name == "glass":
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.move_to(hx + 6, hy + 6)
        c.line_to(hx + 14, hy + 14)
        c.set_source_rgb(0.08, 0.05, 0.02)
        c.set_line_width(7)
        c.stroke()
        c.move_to(hx + 6, hy + 6)
        c.line_to(hx + 14, hy + 14)
        c.set_source_rgb(*P.rgb("6a3c1e"))
        c.set_line_width(4)
        c.stroke()
        c.arc(hx, hy, 8.5, 0, 2 * math.pi)
        c.set_source_rgba(0.75, 0.9, 1, 0.35)
        c.fill_preserve()
        c.set_source_rgb(0.08, 0.05, 0.02)
        c.set_line_width(4)
        c.stroke_preserve()
        c.set_source(gold)
        c.set_line_width(2)
        c.stroke()
        c.set_source_rgba(1, 1, 1, 0.8)
        c.arc(hx - 3, hy - 3, 2, 0, 2 * math.pi)
        c.fill()
    elif name == "hand":
        # A pointing hand whose fingertip is the hot spot.
        c.save()
        c.translate(hx, hy)
        c.move_to(-3, -12)
        c.curve_to(-3, -15, 3, -15, 3, -12)
        c.line_to(3, -2)
        c.curve_to(5, -4, 9, -4, 9, -1)
        c.curve_to(11, -3, 14, -2, 14, 1)
        c.curve_to(16, -1, 13 + 6, 1, 13 + 5, 4)
        c.line_to(13, 14)
        c.line_to(-3, 14)
        c.curve_to(-8, 8, -12, 4, -10, 1)
        c.curve_to(-9, -1, -6, 0, -3, 3)
        c.close_path()
        c.restore()
        outline_fill(c, P.lin(0, 0, 0, 32, [(0, P.rgb("fff6e0")), (1, P.rgb("d8c09a"))]), width=1.2)
        # The folded fingers' seams.
        c.set_source_rgba(0.35, 0.25, 0.15, 0.8)
        c.set_line_width(1)
        for fx in (3, 9, 14):
            c.move_to(hx + fx, hy - 1)
            c.line_to(hx + fx, hy + 4)
            c.stroke()
    elif name == "camera":
        # A viewfinder whose centre is the hot spot; the frame corners are drawn around it.
        cx, cy = hx, hy
        c.set_line_cap(cairo.LINE_CAP_SQUARE)
        for col, lw in (((0.05, 0.03, 0.02), 6), ((1, 0.95, 0.8), 3)):
            c.set_source_rgb(*col)
            c.set_line_width(lw)
            for sx in (-1, 1):
                for sy in (-1, 1):
                    c.move_to(cx + sx * 48, cy + sy * 30)
                    c.line_to(cx + sx * 48, cy + sy * 42)
                    c.line_to(cx + sx * 34, cy + sy * 42)
                    c.stroke()
            c.move_to(cx - 8, cy)
            c.line_to(cx + 8, cy)
            c.move_to(cx, cy - 8)
            c.line_to(cx, cy + 8)
            c.stroke()
        c.set_source_rgba(0.9, 0.15, 0.1, 0.9)
        c.arc(cx + 38, cy - 32, 4, 0, 2 * math.pi)
        c.fill()
    return s


def build():
    back = panel_background()
    P.save(back, "interface/back.png")
    P.save(P.crop(back, 0, 0, 180, 105), "interface/back_00.png")
    P.save(P.crop(back, 0, 548, 180, 220), "interface/back_01.png")
    P.save(round_button(76, hint_icon, False), "interface/buttons/hint.png")
    for name, icon in (("notebook_small", notebook_icon), ("camera", camera_icon), ("ear", ear_icon)):
        P.save(round_button(52, icon, False), "interface/buttons/%s.png" % name)
        P.save(round_button(52, icon, True), "interface/buttons/%s_light.png" % name)
    P.save(ring(60), "interface/buttons/circle.png")
    P.save(plaque(140, 46, True), "interface/buttons/menu_light.png")
    P.save(notebook(), "interface/notebook.png")
    P.save(film(), "interface/film.png")
    P.save(photo_mark(), "interface/photo_mark.png")
    from hall import bug
    P.save(bug(), "interface/int_bug.png")
    P.save(inventory_panel(), "interface/inv_panel.png")
    P.save(inventory_selection(), "interface/inv_01.png")
    P.save(inventory_arrow(1, True), "interface/inv_arrow1.png")
    P.save(inventory_arrow(1, False), "interface/inv_arrow2.png")
    P.save(inventory_arrow(-1, True), "interface/inv_arrow1_1.png")
    P.save(inventory_arrow(-1, False), "interface/inv_arrow2_2.png")
    P.save(dialog_window(), "imagesdialog/window.png")
    P.save(parchment(460, 170, 431), "imagesdialog/parchment.png")
    P.save(next_button(True), "imagesdialog/next.png")
    P.save(next_button(False), "imagesdialog/next2.png")
    P.save(portrait("narrator"), "imagesdialog/narrator.png")
    P.save(portrait("butler"), "locations/level1/portrait_butler.png")
    P.save(portrait("player"), "locations/level1/portrait_player.png")
    P.save(tutorial_window(), "interface/tutorial/windowt.png")
    P.save(tutorial_button(False), "interface/tutorial/button_up.png")
    P.save(tutorial_button(True), "interface/tutorial/button_rollover.png")
    P.save(arrow_frames(), "interface/tutorial/arrow.png")
    P.write_text("interface/tutorial/arrow.xml", sequence_xml(
        "arrow", "arrow.png", 40, 64, 2, "function DoAnim() delay(300); while true do frames{1,2}; end end"))
    P.save(sandglass_frames(), "interface/sandglass.png")
    P.write_text("interface/sandglass.xml", sequence_xml(
        "sandglass", "sandglass.png", 64, 64, 4, "function DoAnim() delay(100); frames{1,2,3,4}; end"))
    P.save(hint_frames(), "interface/hint.png")
    P.write_text("interface/hint.xml", sequence_xml(
        "hint", "hint.png", 96, 96, 8, "function DoAnim() delay(60); frames{1,2,3,4,5,6,7,8}; end"))
    P.save(hint_timer_frames(), "interface/hint_timer.png")
    P.write_text("interface/hint_timer.xml", sequence_xml("hint_timer", "hint_timer.png", 48, 48, 64, "", cols=8))
    P.save(eraser_frames(), "interface/common/eraser.png")
    # Drawn at scale 0.7 at (884, row + 164): these registration values lay the stroke over the row's text.
    P.write_text("interface/common/eraser.xml", sequence_xml(
        "eraser", "eraser.png", 120, 30, 6, "function DoAnim() delay(60); frames{1,2,3,4,5,6}; end", regx=37, regy=52))
    P.save(flash_frames(), "locations/common/anims/flash.png")
    flash = sequence_xml("flash", "flash.png", 64, 64, 3, "function DoAnim() delay(50); frames{1,2,3}; end",
                         regx=0, regy=0, extra=' xform="14 0 0 12 0 0"')
    P.write_text("locations/common/anims/flash.xml", flash)
    for name in CURSORS:
        P.save(cursor(name), "interface/cursor/%s.png" % name)
    with open(P.os.path.join(P.ASSETS, "interface/cursor/hotspots.txt"), "w") as f:
        f.write("# cursor file, hot spot x, hot spot y, size; slot order as the game loads them\n")
        for slot, name in ((0, "curcor"), (1, "arrowf"), (2, "glass"), (3, "camera"), (4, "curcoruse"),
                           (5, "hand"), (6, "curcoruse_speak"), (8, "fee")):
            hx, hy, size = CURSORS[name]
            f.write("%d %s.png %d %d %dx%d\n" % (slot, name, hx, hy, size, size))


if __name__ == "__main__":
    build()
