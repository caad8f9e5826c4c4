"""Small things to find, painted at their size: each function answers a cairo surface with alpha.

They share the rooms' manner: a soft drop shadow, gradients lit from the upper left, a dark
outline and a little grain. The rooms' own light is laid over them afterwards (relight)."""
import math

import cairo

import paint as P

BRASS = ("f6e2a0", "c9a04a", "6b4a12")
SILVER = ("f2f2ee", "a4a6a8", "4a4c50")
IRON = ("9a968c", "5c5a54", "2a2826")


def canvas(w, h):
    s, c = P.surface(w, h)
    return s, c


def metal(c, x0, y0, x1, y1, tones=BRASS):
    return P.lin(x0, y0, x1, y1, [(0, P.rgb(tones[0])), (0.45, P.rgb(tones[1])), (1, P.rgb(tones[2]))])


def outline(c, width=1.0, alpha=0.85, col=(0.12, 0.07, 0.03)):
    c.set_line_width(width)
    c.set_source_rgba(*col, alpha)
    c.stroke()


def finish(s, seed, shadow=True, dx=2, dy=3, blur=2, opacity=0.45, strength=0.07):
    """Drop shadow under the drawing and a fine grain over it, on a canvas grown by the shadow's
    reach on every side (so the drawing keeps its centre and the shadow is never cut)."""
    m = 3 * blur + max(abs(dx), abs(dy)) + 1 if shadow else 0
    w, h = s.get_width() + 2 * m, s.get_height() + 2 * m
    grown, gc = P.surface(w, h)
    gc.set_source_surface(s, m, m)
    gc.paint()
    out, c = P.surface(w, h)
    if shadow:
        P.paint_surface(c, P.shadow_from(grown, blur, opacity, dx, dy))
    c.set_source_surface(grown, 0, 0)
    c.paint()
    return P.grain(out, seed, strength)


# Clutter drawn over finds takes the click wherever it has any alpha, its shadow included, so its
# shadow stays close under it.
FRONT = dict(blur=1, dx=2, dy=2, opacity=0.4)


def ellipse(c, cx, cy, rx, ry):
    c.save()
    c.translate(cx, cy)
    c.scale(rx, ry)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()


# ---------------------------------------------------------------- the hall

def pocket_watch(size=40):
    s, c = canvas(size, size + 10)
    cx, cy, r = size / 2, size / 2 + 8, size * 0.36
    # Bow and a short length of chain.
    c.set_line_width(2.2)
    c.arc(cx, cy - r - 4, 4, 0, 2 * math.pi)
    c.set_source(metal(c, cx - 4, 0, cx + 4, 10))
    c.stroke()
    for k in range(4):
        c.arc(cx - 6 - k * 4, cy - r - 8 + k * 1.5, 1.6, 0, 2 * math.pi)
        c.set_source_rgb(*P.rgb("b8913e"))
        c.set_line_width(1)
        c.stroke()
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.set_source(metal(c, cx - r, cy - r, cx + r, cy + r))
    c.fill_preserve()
    outline(c)
    c.arc(cx, cy, r * 0.78, 0, 2 * math.pi)
    c.set_source(P.rad(cx - 3, cy - 3, 1, r, [(0, P.rgb("fbf5e2")), (1, P.rgb("c9bb94"))]))
    c.fill()
    c.set_source_rgb(0.2, 0.15, 0.08)
    for k in range(12):
        a = k * math.pi / 6
        c.arc(cx + r * 0.64 * math.cos(a), cy + r * 0.64 * math.sin(a), 0.8 if k % 3 else 1.3, 0, 2 * math.pi)
        c.fill()
    c.set_line_width(1.4)
    c.move_to(cx, cy)
    c.line_to(cx + r * 0.35, cy - r * 0.3)
    c.move_to(cx, cy)
    c.line_to(cx - r * 0.1, cy - r * 0.55)
    c.stroke()
    c.set_source_rgba(1, 1, 1, 0.5)
    c.arc(cx - r * 0.35, cy - r * 0.35, r * 0.18, 0, 2 * math.pi)
    c.fill()
    return finish(s, 401)


def magnifier(w=56, h=34):
    s, c = canvas(w, h)
    r = h * 0.36
    cx, cy = r + 4, h / 2
    # Turned wooden handle.
    c.move_to(cx + r, cy - 3)
    c.line_to(w - 4, cy - 4)
    c.curve_to(w, cy - 4, w, cy + 4, w - 4, cy + 4)
    c.line_to(cx + r, cy + 3)
    c.close_path()
    c.set_source(P.lin(0, cy - 4, 0, cy + 4, [(0, P.rgb("a0623a")), (0.5, P.rgb("5e3318")), (1, P.rgb("2a160a"))]))
    c.fill_preserve()
    outline(c, 0.8)
    c.set_source(metal(c, 0, cy - 4, 0, cy + 4))
    c.rectangle(cx + r - 1, cy - 4, 6, 8)
    c.fill()
    # Brass rim and the glass, which shows the floor warped and lighter.
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.set_source(P.rad(cx - 3, cy - 3, 1, r, [(0, (0.95, 0.9, 0.8, 0.55)), (1, (0.55, 0.5, 0.42, 0.4))]))
    c.fill_preserve()
    c.set_line_width(3)
    c.set_source(metal(c, cx - r, cy - r, cx + r, cy + r))
    c.stroke()
    c.set_source_rgba(1, 1, 1, 0.7)
    c.set_line_width(1.5)
    c.arc(cx, cy, r * 0.62, math.pi * 1.1, math.pi * 1.5)
    c.stroke()
    return finish(s, 402)


def eyeglasses(w=54, h=22):
    s, c = canvas(w, h)
    r = 9
    for ex in (r + 3, w - r - 3):
        c.arc(ex, h / 2, r, 0, 2 * math.pi)
        c.set_source_rgba(0.85, 0.9, 0.95, 0.25)
        c.fill_preserve()
        c.set_line_width(1.8)
        c.set_source(metal(c, ex - r, 0, ex + r, h))
        c.stroke()
        c.set_source_rgba(1, 1, 1, 0.6)
        c.set_line_width(1)
        c.arc(ex, h / 2, r * 0.6, math.pi * 1.15, math.pi * 1.45)
        c.stroke()
    c.set_line_width(1.6)
    c.set_source(metal(c, 0, 0, 0, h))
    c.move_to(2 * r + 3, h / 2 - 2)
    c.curve_to(w / 2 - 3, h / 2 - 6, w / 2 + 3, h / 2 - 6, w - 2 * r - 3, h / 2 - 2)
    c.stroke()
    # The temples folded behind the rims.
    c.set_line_width(1.2)
    c.move_to(3, h / 2 - 3)
    c.line_to(w * 0.45, h / 2 + 5)
    c.move_to(w - 3, h / 2 - 3)
    c.line_to(w * 0.55, h / 2 + 5)
    c.set_source_rgba(*P.rgb("8a6a2a"), 0.8)
    c.stroke()
    return finish(s, 403, dx=1, dy=2, blur=1)


def chess_base(c, w, h, dark):
    """A chess piece's turned wood (ivory, or ebony when dark) and its round foot; answers the wood's
    gradient, set as the source, for the rest of the piece."""
    tones = ("5a4a3e", "2c221c", "0e0a08") if dark else ("fbf3df", "d9c7a0", "8a7450")
    g = P.lin(0, 0, w, 0, [(0, P.rgb(tones[2])), (0.35, P.rgb(tones[0])), (0.7, P.rgb(tones[1])), (1, P.rgb(tones[2]))])
    ellipse(c, w / 2, h - 5, w / 2 - 2, 4)
    c.set_source(g)
    c.fill()
    return g


def chess_knight(w=30, h=46, dark=False):
    s, c = canvas(w, h)
    g = chess_base(c, w, h, dark)
    c.rectangle(5, h - 12, w - 10, 7)
    c.fill()
    # The horse's head and mane.
    c.move_to(7, h - 12)
    c.curve_to(6, h - 22, 12, h - 26, 9, h - 30)
    c.curve_to(4, h - 33, 4, h - 38, 10, h - 41)
    c.curve_to(14, h - 45, 20, h - 45, 22, h - 40)
    c.curve_to(26, h - 32, 25, h - 22, 24, h - 12)
    c.close_path()
    c.set_source(g)
    c.fill_preserve()
    outline(c, 0.9)
    c.set_source_rgba(0, 0, 0, 0.7)
    c.arc(13, h - 37, 1.3, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(0, 0, 0, 0.35)
    c.set_line_width(1.2)
    for k in range(4):
        c.move_to(21 - k, h - 40 + k * 6)
        c.line_to(24 - k, h - 38 + k * 6)
        c.stroke()
    return finish(s, 404 + dark)


def chess_rook(w=28, h=40, dark=True):
    s, c = canvas(w, h)
    g = chess_base(c, w, h, dark)
    c.move_to(5, h - 8)
    c.line_to(8, h - 28)
    c.line_to(w - 8, h - 28)
    c.line_to(w - 5, h - 8)
    c.close_path()
    c.fill()
    c.move_to(5, h - 28)
    for k in range(4):
        x = 5 + k * (w - 10) / 3.5
        c.line_to(x, h - 36)
        c.line_to(x + 3.5, h - 36)
        c.line_to(x + 3.5, h - 32)
        c.line_to(x + 6, h - 32)
    c.line_to(w - 5, h - 36)
    c.line_to(w - 5, h - 28)
    c.close_path()
    c.set_source(g)
    c.fill_preserve()
    outline(c, 0.9)
    c.set_source_rgba(1, 1, 1, 0.18)
    c.rectangle(9, h - 27, 3, 18)
    c.fill()
    return finish(s, 406)


def pipe(w=60, h=30):
    s, c = canvas(w, h)
    # Stem from the mouthpiece to the bowl.
    c.move_to(3, 9)
    c.curve_to(20, 12, 32, 16, 42, 16)
    c.line_to(42, 21)
    c.curve_to(30, 21, 18, 16, 3, 13)
    c.close_path()
    c.set_source(P.lin(0, 9, 0, 21, [(0, P.rgb("4a3a2a")), (1, P.rgb("0e0a06"))]))
    c.fill()
    c.set_source(metal(c, 0, 0, 0, 8))
    c.rectangle(13, 10, 4, 5)
    c.fill()
    # The briar bowl.
    c.move_to(38, 6)
    c.line_to(56, 6)
    c.curve_to(57, 18, 53, 27, 47, 27)
    c.curve_to(41, 27, 37, 18, 38, 6)
    c.close_path()
    c.set_source(P.lin(38, 0, 57, 0, [(0, P.rgb("3a1c0c")), (0.4, P.rgb("a0522a")), (1, P.rgb("2a1208"))]))
    c.fill_preserve()
    outline(c, 0.9)
    ellipse(c, 47, 6, 9, 2.5)
    c.set_source_rgb(0.08, 0.04, 0.02)
    c.fill()
    c.set_source_rgba(1, 0.85, 0.6, 0.35)
    c.rectangle(41, 9, 2.5, 12)
    c.fill()
    return finish(s, 407)


def teacup(w=50, h=36):
    s, c = canvas(w, h)
    # Saucer.
    ellipse(c, w / 2, h - 6, w / 2 - 2, 5)
    c.set_source(P.lin(0, h - 11, 0, h - 1, [(0, P.rgb("f4f1ea")), (1, P.rgb("9a968e"))]))
    c.fill_preserve()
    outline(c, 0.7, 0.5)
    # Cup with a blue band, handle on the right.
    c.set_line_width(3)
    c.set_source_rgb(*P.rgb("d8d4ca"))
    c.arc(w / 2 + 15, h - 21, 5, -math.pi / 2, math.pi / 2)
    c.stroke()
    c.move_to(w / 2 - 15, 8)
    c.line_to(w / 2 + 15, 8)
    c.curve_to(w / 2 + 14, 22, w / 2 + 8, h - 9, w / 2, h - 9)
    c.curve_to(w / 2 - 8, h - 9, w / 2 - 14, 22, w / 2 - 15, 8)
    c.close_path()
    c.set_source(P.lin(w / 2 - 15, 0, w / 2 + 15, 0, [(0, P.rgb("a8a49c")), (0.35, P.rgb("fbfaf6")), (1, P.rgb("8a867e"))]))
    c.fill_preserve()
    outline(c, 0.8, 0.6)
    c.set_source_rgba(0.15, 0.25, 0.55, 0.85)
    c.rectangle(w / 2 - 15, 11, 30, 3)
    c.fill()
    ellipse(c, w / 2, 8, 15, 3)
    c.set_source(P.lin(0, 5, 0, 11, [(0, P.rgb("5a3418")), (1, P.rgb("2a160a"))]))
    c.fill()
    return finish(s, 408)


def horseshoe(w=44, h=46):
    s, c = canvas(w, h)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    c.move_to(6, h - 4)
    c.curve_to(0, 20, 8, 3, w / 2, 3)
    c.curve_to(w - 8, 3, w, 20, w - 6, h - 4)
    c.line_to(w - 15, h - 4)
    c.curve_to(w - 11, 22, w - 16, 13, w / 2, 13)
    c.curve_to(16, 13, 11, 22, 15, h - 4)
    c.close_path()
    c.set_source(P.lin(0, 0, w, h, [(0, P.rgb(IRON[0])), (0.5, P.rgb(IRON[1])), (1, P.rgb(IRON[2]))]))
    c.fill_preserve()
    outline(c, 1.0, 0.8)
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    for a in (0.25, 0.45, 0.65, 0.85):
        ang = math.pi * (1 + a * 0.85) - 0.1
        c.arc(w / 2 + 15 * math.cos(ang), 22 + 15 * math.sin(ang) + 4, 1.4, 0, 2 * math.pi)
        c.arc(w / 2 - 15 * math.cos(ang), 22 + 15 * math.sin(ang) + 4, 1.4, 0, 2 * math.pi)
        c.set_source_rgba(0.1, 0.1, 0.1, 0.85)
        c.fill()
    c.set_source_rgba(1, 0.95, 0.85, 0.35)
    c.set_line_width(1.2)
    c.arc(w / 2, 22, 17, math.pi * 1.1, math.pi * 1.5)
    c.stroke()
    return finish(s, 409)


def scissors(w=56, h=30):
    s, c = canvas(w, h)
    # Blades.
    for sgn in (-1, 1):
        c.move_to(24, h / 2 + sgn * 2)
        c.line_to(w - 2, h / 2 - sgn * 3)
        c.line_to(w - 6, h / 2 - sgn * 0.5)
        c.line_to(24, h / 2 + sgn * 5)
        c.close_path()
        c.set_source(P.lin(0, h / 2 - 5, 0, h / 2 + 5, [(0, P.rgb(SILVER[0])), (0.5, P.rgb(SILVER[1])), (1, P.rgb(SILVER[2]))]))
        c.fill_preserve()
        outline(c, 0.7, 0.7)
    # Gilt bow handles.
    for cy in (h / 2 - 7, h / 2 + 7):
        ellipse(c, 13, cy, 9, 5.5)
        c.set_line_width(3)
        c.set_source(metal(c, 4, cy - 6, 22, cy + 6))
        c.stroke()
    c.set_source_rgb(*P.rgb("6b4a12"))
    c.arc(25, h / 2, 2, 0, 2 * math.pi)
    c.fill()
    return finish(s, 410, dx=1, dy=2)


def seashell(w=40, h=36):
    s, c = canvas(w, h)
    # A scallop: ribs fanning from the hinge at the bottom.
    hx, hy = w / 2, h - 6
    c.move_to(hx - 6, hy)
    c.curve_to(2, hy - 8, 2, 6, w / 2, 3)
    c.curve_to(w - 2, 6, w - 2, hy - 8, hx + 6, hy)
    c.close_path()
    c.set_source(P.rad(hx, hy, 2, h, [(0, P.rgb("c98a6a")), (0.6, P.rgb("f0d2b8")), (1, P.rgb("e0a888"))]))
    c.fill_preserve()
    outline(c, 0.9, 0.7, (0.35, 0.15, 0.08))
    c.set_line_width(1)
    for k in range(9):
        a = math.pi * (1.15 + 0.7 * k / 8)
        c.move_to(hx, hy)
        c.line_to(hx + 30 * math.cos(a), hy + 30 * math.sin(a))
        c.set_source_rgba(0.5, 0.22, 0.12, 0.45)
        c.stroke()
    c.move_to(hx - 9, hy + 1)
    c.line_to(hx + 9, hy + 1)
    c.line_to(hx + 5, hy + 5)
    c.line_to(hx - 5, hy + 5)
    c.close_path()
    c.set_source_rgb(*P.rgb("b87456"))
    c.fill()
    return finish(s, 411)


def feather(w=22, h=64, tone="e9e2cf", quill="f4efe0", seed=412):
    s, c = canvas(w, h)
    c.move_to(w / 2, 2)
    c.curve_to(w - 1, 12, w - 2, 40, w / 2 + 1, h - 12)
    c.curve_to(1, 42, 1, 14, w / 2, 2)
    c.close_path()
    c.set_source(P.lin(0, 0, w, 0, [(0, P.shade(P.rgb(tone), 0.65)), (0.45, P.rgb(tone)), (1, P.shade(P.rgb(tone), 0.75))]))
    c.fill_preserve()
    outline(c, 0.6, 0.5)
    c.set_line_width(0.7)
    for k in range(10):
        y = 8 + k * 4.6
        c.move_to(w / 2, y + 4)
        c.line_to(2 + (k % 2), y)
        c.move_to(w / 2, y + 4)
        c.line_to(w - 2 - (k % 2), y)
        c.set_source_rgba(0, 0, 0, 0.18)
        c.stroke()
    c.set_line_width(1.3)
    c.move_to(w / 2, 4)
    c.curve_to(w / 2 + 1, 24, w / 2 + 1, 40, w / 2 - 1, h - 2)
    c.set_source_rgb(*P.rgb(quill))
    c.stroke()
    return finish(s, seed, dx=1, dy=2, blur=1)


def candle(w=20, h=56):
    s, c = canvas(w, h)
    c.rectangle(4, 10, w - 8, h - 14)
    c.set_source(P.lin(4, 0, w - 4, 0, [(0, P.rgb("b8ad90")), (0.4, P.rgb("f8f2e0")), (1, P.rgb("a49a7e"))]))
    c.fill_preserve()
    outline(c, 0.7, 0.5)
    # Drips of wax and the burnt wick.
    c.move_to(4, 10)
    c.curve_to(6, 16, 8, 18, 8, 12)
    c.curve_to(10, 20, 13, 22, 13, 12)
    c.line_to(w - 4, 10)
    c.close_path()
    c.set_source_rgb(*P.rgb("fffaf0"))
    c.fill()
    c.set_source_rgb(0.1, 0.08, 0.06)
    c.set_line_width(1.4)
    c.move_to(w / 2, 10)
    c.curve_to(w / 2 + 1, 7, w / 2 - 1, 5, w / 2 + 1, 3)
    c.stroke()
    ellipse(c, w / 2, h - 4, w / 2 - 4, 2)
    c.set_source_rgb(*P.rgb("8a8070"))
    c.fill()
    return finish(s, 413)


# ---------------------------------------------------------------- the desk close-up

def signet_ring(size=34):
    s, c = canvas(size, size)
    cx, cy = size / 2, size / 2 + 3
    ellipse(c, cx, cy, size * 0.36, size * 0.3)
    c.set_line_width(4)
    c.set_source(metal(c, 0, 0, size, size))
    c.stroke()
    # The seal plate with an engraved initial.
    ellipse(c, cx, cy - size * 0.3, 8, 6)
    c.set_source(metal(c, cx - 8, cy - 20, cx + 8, cy - 4))
    c.fill_preserve()
    outline(c, 0.8)
    c.set_source_rgba(0.3, 0.18, 0.04, 0.9)
    c.set_line_width(1.2)
    c.move_to(cx - 3, cy - size * 0.3 + 3)
    c.line_to(cx - 3, cy - size * 0.3 - 3)
    c.line_to(cx + 3, cy - size * 0.3 + 3)
    c.line_to(cx + 3, cy - size * 0.3 - 3)
    c.stroke()
    return finish(s, 414)


def stamp(w=34, h=40):
    s, c = canvas(w, h)
    # Perforated edge.
    c.rectangle(2, 2, w - 4, h - 4)
    c.set_source_rgb(*P.rgb("f2ead2"))
    c.fill()
    c.set_operator(cairo.OPERATOR_CLEAR)
    for x in range(2, w - 1, 4):
        for y in (2, h - 2):
            c.arc(x, y, 1.2, 0, 2 * math.pi)
            c.fill()
    for y in range(2, h - 1, 4):
        for x in (2, w - 2):
            c.arc(x, y, 1.2, 0, 2 * math.pi)
            c.fill()
    c.set_operator(cairo.OPERATOR_OVER)
    c.rectangle(6, 6, w - 12, h - 12)
    c.set_source(P.lin(0, 6, 0, h - 6, [(0, P.rgb("b23a2e")), (1, P.rgb("6a1812"))]))
    c.fill()
    # A head in profile, facing left, on a pale oval.
    ellipse(c, w / 2, h / 2 - 2, 8, 10)
    c.set_source_rgb(*P.rgb("f0d8b0"))
    c.fill()
    c.save()
    ellipse(c, w / 2, h / 2 - 2, 8, 10)
    c.clip()
    c.set_source_rgb(*P.rgb("7a2218"))
    c.arc(w / 2 + 1, h / 2 - 4, 4.2, 0, 2 * math.pi)
    c.fill()
    c.move_to(w / 2 - 3.5, h / 2 - 4)
    c.line_to(w / 2 - 5.5, h / 2 - 2)
    c.line_to(w / 2 - 3, h / 2 - 1)
    c.close_path()
    c.fill()
    c.move_to(w / 2 - 1, h / 2)
    c.line_to(w / 2 + 3, h / 2)
    c.line_to(w / 2 + 3, h / 2 + 3)
    c.curve_to(w / 2 + 8, h / 2 + 4, w / 2 + 9, h / 2 + 8, w / 2 + 9, h / 2 + 10)
    c.line_to(w / 2 - 7, h / 2 + 10)
    c.curve_to(w / 2 - 7, h / 2 + 6, w / 2 - 4, h / 2 + 4, w / 2 - 1, h / 2 + 3)
    c.close_path()
    c.fill()
    c.restore()
    c.set_source_rgb(*P.rgb("f0d8b0"))
    c.rectangle(8, h - 12, w - 16, 3)
    c.fill()
    return finish(s, 415, dx=1, dy=2, blur=1)


# ---------------------------------------------------------------- the lodge

def seed_packet(w=30, h=40, tone="c9a04a", flower="b23a2e", seed=420):
    s, c = canvas(w, h)
    c.move_to(2, 6)
    c.line_to(w - 2, 4)
    c.line_to(w - 3, h - 2)
    c.line_to(3, h - 3)
    c.close_path()
    c.set_source(P.lin(0, 0, 0, h, [(0, P.shade(P.rgb(tone), 1.2)), (1, P.shade(P.rgb(tone), 0.7))]))
    c.fill_preserve()
    outline(c, 0.7, 0.6)
    # A printed flower and a title band.
    c.rectangle(5, 9, w - 10, 5)
    c.set_source_rgba(0.2, 0.15, 0.1, 0.6)
    c.fill()
    for p in range(5):
        a = p * 2 * math.pi / 5
        c.arc(w / 2 + 5 * math.cos(a), h / 2 + 6 + 5 * math.sin(a), 3.5, 0, 2 * math.pi)
        c.set_source_rgb(*P.rgb(flower))
        c.fill()
    c.arc(w / 2, h / 2 + 6, 2.5, 0, 2 * math.pi)
    c.set_source_rgb(*P.rgb("f4d860"))
    c.fill()
    c.move_to(w / 2, h / 2 + 11)
    c.line_to(w / 2 - 1, h - 5)
    c.set_source_rgb(*P.rgb("3f6a2c"))
    c.set_line_width(1.2)
    c.stroke()
    return finish(s, seed, dx=1, dy=2, blur=1)


def trowel(w=62, h=24):
    s, c = canvas(w, h)
    c.move_to(2, h / 2 - 3)
    c.line_to(22, h / 2 - 3)
    c.line_to(22, h / 2 + 3)
    c.line_to(2, h / 2 + 3)
    c.close_path()
    c.set_source(P.lin(0, h / 2 - 4, 0, h / 2 + 4, [(0, P.rgb("c07a44")), (1, P.rgb("4a2410"))]))
    c.fill_preserve()
    outline(c, 0.7)
    c.set_source(metal(c, 0, 0, 0, h, IRON))
    c.rectangle(22, h / 2 - 1.5, 8, 3)
    c.fill()
    c.move_to(28, h / 2)
    c.curve_to(34, 2, 52, 2, w - 2, h / 2)
    c.curve_to(52, h - 2, 34, h - 2, 28, h / 2)
    c.close_path()
    c.set_source(P.lin(0, 2, 0, h - 2, [(0, P.rgb("c8c4bc")), (0.5, P.rgb("8a8680")), (1, P.rgb("4a4844"))]))
    c.fill_preserve()
    outline(c, 0.8)
    c.set_source_rgba(0.45, 0.32, 0.2, 0.6)
    ellipse(c, 50, h / 2 + 2, 6, 3)
    c.fill()
    return finish(s, 423)


def gloves(w=54, h=44):
    s, c = canvas(w, h)
    for k, (ox, oy, ang) in enumerate(((16, 24, -0.3), (32, 22, 0.25))):
        c.save()
        c.translate(ox, oy)
        c.rotate(ang)
        c.move_to(-9, 16)
        c.line_to(-10, -2)
        for f in range(4):
            fx = -10 + f * 5.5
            c.line_to(fx, -14 + abs(f - 1.5) * 2)
            c.curve_to(fx + 1, -17 + abs(f - 1.5) * 2, fx + 4, -17 + abs(f - 1.5) * 2, fx + 4.5, -14 + abs(f - 1.5) * 2)
        c.line_to(12, -2)
        c.curve_to(16, -6, 18, -4, 14, 4)
        c.line_to(10, 16)
        c.close_path()
        tone = P.rgb("a87a4a") if k == 0 else P.rgb("9a6e40")
        c.set_source(P.lin(-10, 0, 14, 0, [(0, P.shade(tone, 0.7)), (0.5, tone), (1, P.shade(tone, 0.6))]))
        c.fill_preserve()
        outline(c, 0.8, 0.7)
        c.rectangle(-10, 12, 21, 5)
        c.set_source_rgb(*P.shade(tone, 0.55))
        c.fill()
        c.restore()
    return finish(s, 424)


def birds_nest(w=56, h=34):
    s, c = canvas(w, h)
    ellipse(c, w / 2, h / 2 + 3, w / 2 - 3, h / 2 - 5)
    c.set_source(P.rad(w / 2, h / 2, 2, w / 2, [(0, P.rgb("3a2812")), (1, P.rgb("7a5a32"))]))
    c.fill()
    r = P.rng(425)
    c.set_line_width(1.1)
    for _ in range(70):
        a = r.random() * 2 * math.pi
        rr = 0.6 + 0.4 * r.random()
        x = w / 2 + math.cos(a) * (w / 2 - 4) * rr
        y = h / 2 + 3 + math.sin(a) * (h / 2 - 6) * rr
        c.move_to(x, y)
        c.rel_curve_to(4, -2, 8, 1, 12 * math.cos(a + 1.6), 5 * math.sin(a + 1.6))
        c.set_source_rgba(*P.mix(P.rgb("5a3e1c"), P.rgb("c8a46a"), r.random()), 0.9)
        c.stroke()
    # Three speckled eggs in the hollow.
    for ex, ey in ((w / 2 - 7, h / 2), (w / 2 + 2, h / 2 - 2), (w / 2 + 9, h / 2 + 1)):
        ellipse(c, ex, ey, 5, 4)
        c.set_source(P.rad(ex - 1, ey - 1, 0.5, 5, [(0, P.rgb("e4f2f0")), (1, P.rgb("7aa8a4"))]))
        c.fill()
    return finish(s, 426)


def pine_cone(w=30, h=40, seed=427):
    s, c = canvas(w, h)
    r = P.rng(seed)
    for row in range(7):
        y = 6 + row * 4.6
        half = 4 + 8 * math.sin(math.pi * (row + 1) / 8)
        for k in range(-1, 2):
            x = w / 2 + k * half * 0.6
            c.move_to(x - 4, y)
            c.curve_to(x - 4, y + 6, x + 4, y + 6, x + 4, y)
            c.curve_to(x + 2, y - 2, x - 2, y - 2, x - 4, y)
            c.close_path()
            tone = P.mix(P.rgb("5a3216"), P.rgb("9a6030"), r.random())
            c.set_source(P.lin(0, y - 2, 0, y + 6, [(0, P.shade(tone, 1.2)), (1, P.shade(tone, 0.5))]))
            c.fill_preserve()
            outline(c, 0.5, 0.6)
    c.set_source_rgb(*P.rgb("4a2a12"))
    c.rectangle(w / 2 - 1.5, 1, 3, 6)
    c.fill()
    return finish(s, seed)


def apple(size=34):
    s, c = canvas(size, size)
    cx, cy = size / 2, size / 2 + 2
    c.move_to(cx, cy - 9)
    c.curve_to(cx + 6, cy - 14, cx + 15, cy - 10, cx + 14, cy)
    c.curve_to(cx + 13, cy + 10, cx + 6, cy + 14, cx, cy + 12)
    c.curve_to(cx - 6, cy + 14, cx - 13, cy + 10, cx - 14, cy)
    c.curve_to(cx - 15, cy - 10, cx - 6, cy - 14, cx, cy - 9)
    c.close_path()
    c.set_source(P.rad(cx - 5, cy - 4, 1, 16, [(0, P.rgb("e8703a")), (0.6, P.rgb("a8261c")), (1, P.rgb("4a0e0a"))]))
    c.fill_preserve()
    outline(c, 0.8, 0.6)
    c.set_source_rgb(*P.rgb("3a2410"))
    c.set_line_width(1.6)
    c.move_to(cx, cy - 8)
    c.curve_to(cx, cy - 12, cx + 1, cy - 14, cx + 3, cy - 15)
    c.stroke()
    c.move_to(cx + 2, cy - 12)
    c.curve_to(cx + 6, cy - 16, cx + 11, cy - 15, cx + 12, cy - 13)
    c.curve_to(cx + 8, cy - 10, cx + 4, cy - 10, cx + 2, cy - 12)
    c.set_source_rgb(*P.rgb("4a7a2c"))
    c.fill()
    c.set_source_rgba(1, 1, 1, 0.45)
    ellipse(c, cx - 6, cy - 3, 2.5, 4)
    c.fill()
    return finish(s, 428)


def oil_can(w=50, h=44):
    s, c = canvas(w, h)
    # Round body, a long spout to the upper right.
    c.move_to(24, 18)
    c.line_to(w - 3, 3)
    c.line_to(w - 1, 6)
    c.line_to(28, 24)
    c.close_path()
    c.set_source(metal(c, 0, 0, 0, 20, IRON))
    c.fill()
    ellipse(c, 19, 30, 16, 12)
    c.set_source(P.lin(3, 0, 35, 0, [(0, P.rgb("2a3a2a")), (0.4, P.rgb("6a8a5a")), (1, P.rgb("1a241a"))]))
    c.fill_preserve()
    outline(c, 0.9)
    c.rectangle(14, 14, 10, 6)
    c.set_source(metal(c, 14, 14, 24, 20))
    c.fill()
    c.set_source_rgba(0.8, 0.7, 0.3, 0.8)
    c.set_line_width(1.4)
    c.arc(19, 30, 12, math.pi * 0.9, math.pi * 2.1)
    c.stroke()
    c.set_source_rgba(1, 1, 1, 0.3)
    ellipse(c, 12, 26, 3, 5)
    c.fill()
    return finish(s, 429)


def secateurs(w=58, h=34):
    s, c = canvas(w, h)
    # Red grips splaying to the left, hooked blades to the right.
    for sgn, tone in ((-1, "b23a2e"), (1, "8a2218")):
        c.move_to(26, h / 2 + sgn * 2)
        c.curve_to(16, h / 2 + sgn * 6, 8, h / 2 + sgn * 12, 2, h / 2 + sgn * 14)
        c.line_to(4, h / 2 + sgn * 9)
        c.curve_to(12, h / 2 + sgn * 6, 18, h / 2 + sgn * 2, 24, h / 2 - sgn * 1)
        c.close_path()
        c.set_source_rgb(*P.rgb(tone))
        c.fill_preserve()
        outline(c, 0.8)
    c.move_to(24, h / 2 - 3)
    c.curve_to(36, h / 2 - 10, 48, h / 2 - 10, w - 2, h / 2 - 2)
    c.curve_to(46, h / 2 - 4, 36, h / 2, 26, h / 2 + 2)
    c.close_path()
    c.set_source(P.lin(0, h / 2 - 10, 0, h / 2 + 2, [(0, P.rgb(SILVER[0])), (1, P.rgb(SILVER[2]))]))
    c.fill_preserve()
    outline(c, 0.7)
    c.move_to(26, h / 2 + 1)
    c.curve_to(36, h / 2 + 6, 44, h / 2 + 5, 50, h / 2 + 1)
    c.curve_to(42, h / 2 + 1, 34, h / 2 - 1, 26, h / 2 - 2)
    c.close_path()
    c.set_source(P.lin(0, h / 2, 0, h / 2 + 6, [(0, P.rgb(SILVER[1])), (1, P.rgb(SILVER[2]))]))
    c.fill()
    c.set_source(metal(c, 22, h / 2 - 4, 30, h / 2 + 4))
    c.arc(26, h / 2, 3, 0, 2 * math.pi)
    c.fill()
    return finish(s, 430)


def twine(size=38):
    s, c = canvas(size, size)
    cx, cy = size / 2, size / 2
    ellipse(c, cx, cy, 14, 12)
    c.set_source(P.rad(cx - 4, cy - 4, 1, 15, [(0, P.rgb("e8cf98")), (1, P.rgb("8a6a3a"))]))
    c.fill()
    c.set_line_width(1)
    for k in range(9):
        c.move_to(cx - 13, cy - 8 + k * 2)
        c.curve_to(cx - 4, cy - 12 + k * 3, cx + 4, cy - 4 + k * 2, cx + 13, cy - 9 + k * 2.4)
        c.set_source_rgba(0.35, 0.24, 0.1, 0.55)
        c.stroke()
    # The loose end.
    c.set_line_width(1.5)
    c.move_to(cx + 10, cy + 6)
    c.curve_to(cx + 16, cy + 12, cx + 8, cy + 16, cx + 16, cy + 18)
    c.set_source_rgb(*P.rgb("c8a86a"))
    c.stroke()
    return finish(s, 431)


def crowbar(w=70, h=26, shadow=True):
    s, c = canvas(w, h)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_width(5)
    c.move_to(8, h - 6)
    c.curve_to(2, h - 10, 2, 6, 10, 5)
    c.line_to(w - 8, h / 2 + 2)
    c.set_source(P.lin(0, 0, 0, h, [(0, P.rgb("8a3a28")), (0.5, P.rgb("5a2014")), (1, P.rgb("2a0e08"))]))
    c.stroke_preserve()
    c.set_line_width(1)
    c.set_source_rgba(1, 0.8, 0.7, 0.35)
    c.stroke()
    c.move_to(w - 10, h / 2 - 1)
    c.line_to(w - 2, h / 2 - 5)
    c.line_to(w - 2, h / 2)
    c.line_to(w - 8, h / 2 + 5)
    c.close_path()
    c.set_source(metal(c, 0, 0, 0, h, IRON))
    c.fill()
    return finish(s, 432, shadow=shadow)


def crowbar_icon():
    s, c = canvas(80, 80)
    c.set_source(P.rad(40, 40, 4, 38, [(0, (1, 0.9, 0.6, 0.35)), (1, (1, 0.9, 0.6, 0))]))
    c.arc(40, 40, 38, 0, 2 * math.pi)
    c.fill()
    bar = crowbar(70, 26)
    c.save()
    c.translate(40, 40)
    c.rotate(-0.7)
    c.scale(1.05, 1.05)
    c.set_source_surface(bar, -35, -13)
    c.paint()
    c.restore()
    return s


def journal(w=54, h=44):
    s, c = canvas(w, h)
    c.move_to(4, 10)
    c.line_to(w - 6, 4)
    c.line_to(w - 2, h - 10)
    c.line_to(8, h - 4)
    c.close_path()
    c.set_source(P.lin(0, 4, w, h, [(0, P.rgb("6a2a1c")), (0.5, P.rgb("4a1a10")), (1, P.rgb("2a0e08"))]))
    c.fill_preserve()
    outline(c, 1.0)
    # Page edges, a strap and a brass clasp.
    c.move_to(w - 6, 6)
    c.line_to(w - 2, h - 10)
    c.line_to(w - 5, h - 9)
    c.line_to(w - 9, 7)
    c.close_path()
    c.set_source_rgb(*P.rgb("e9dfc6"))
    c.fill()
    c.set_source_rgba(0.85, 0.68, 0.3, 0.8)
    c.set_line_width(1.2)
    c.move_to(10, 13)
    c.line_to(w - 12, 8)
    c.line_to(w - 9, h - 12)
    c.line_to(13, h - 7)
    c.close_path()
    c.stroke()
    c.rectangle(w - 16, h / 2 - 5, 10, 8)
    c.set_source(metal(c, 0, h / 2 - 5, 0, h / 2 + 3))
    c.fill()
    return finish(s, 433)


# ---------------------------------------------------------------- things in front

def cushion(w=96, h=46, tone="8a2a2e"):
    s, c = canvas(w, h)
    c.move_to(6, 14)
    c.curve_to(w / 2, 2, w / 2, 2, w - 6, 12)
    c.curve_to(w - 2, h / 2, w - 2, h / 2, w - 8, h - 8)
    c.curve_to(w / 2, h - 1, w / 2, h - 1, 6, h - 8)
    c.curve_to(1, h / 2, 1, h / 2, 6, 14)
    c.close_path()
    base = P.rgb(tone)
    c.set_source(P.rad(w / 2 - 10, h / 2 - 8, 4, w / 1.6, [(0, P.shade(base, 1.35)), (0.6, base), (1, P.shade(base, 0.45))]))
    c.fill_preserve()
    outline(c, 1.0, 0.6)
    c.set_source_rgb(*P.rgb("c9a04a"))
    for (x, y) in ((6, 14), (w - 6, 12), (w - 8, h - 8), (6, h - 8)):
        c.arc(x, y, 3, 0, 2 * math.pi)
        c.fill()
    c.set_source_rgba(0.1, 0.02, 0.02, 0.6)
    c.arc(w / 2, h / 2, 2.5, 0, 2 * math.pi)
    c.fill()
    return finish(s, 440, **FRONT)


def letter(w=70, h=46):
    s, c = canvas(w, h)
    c.rectangle(3, 3, w - 6, h - 6)
    c.set_source(P.lin(0, 3, 0, h, [(0, P.rgb("efe4c8")), (1, P.rgb("c0b088"))]))
    c.fill_preserve()
    outline(c, 0.8, 0.5)
    c.set_source_rgba(0.4, 0.3, 0.2, 0.6)
    c.set_line_width(1)
    c.move_to(3, 3)
    c.line_to(w / 2, h / 2 + 4)
    c.line_to(w - 3, 3)
    c.stroke()
    c.set_source(P.rad(w / 2, h / 2 + 4, 1, 7, [(0, P.rgb("d24a3a")), (1, P.rgb("7a1a12"))]))
    c.arc(w / 2, h / 2 + 4, 6, 0, 2 * math.pi)
    c.fill()
    return finish(s, 441, **FRONT)


def book_pile(seed=442, books=(("5a1f1a", 74, 16, 0, 0.02), ("1f3a5a", 66, 14, 6, -0.07), ("6a5a2a", 60, 15, -3, 0.08))):
    w = 96
    h = sum(b[2] for b in books) + 14
    s, c = canvas(w, h)
    y = h - 4
    for col, bw, bh, dx, ang in books:
        c.save()
        c.translate(w / 2 + dx, y - bh / 2)
        c.rotate(ang)
        c.rectangle(-bw / 2, -bh / 2, bw, bh)
        c.set_source(P.lin(0, -bh / 2, 0, bh / 2, [(0, P.shade(P.rgb(col), 1.35)), (1, P.shade(P.rgb(col), 0.55))]))
        c.fill_preserve()
        outline(c, 0.8, 0.7)
        c.set_source_rgb(*P.rgb("e9dfc6"))
        c.rectangle(bw / 2 - 6, -bh / 2 + 2, 5, bh - 4)
        c.fill()
        c.set_source_rgba(0.9, 0.75, 0.35, 0.8)
        c.rectangle(-bw / 2 + 8, -1, bw - 20, 1.5)
        c.fill()
        c.restore()
        y -= bh - 1
    return finish(s, seed, **FRONT)


def fern_front(w=170, h=150, seed=443):
    """Fronds of a potted fern reaching into the room from the lower left corner."""
    s, c = canvas(w, h)
    r = P.rng(seed)
    bx, by = 30, h - 6
    for k in range(11):
        a = -math.pi / 2 + 0.15 + r.random() * 1.35
        ln = 70 + r.random() * 70
        ex, ey = bx + math.cos(a) * ln * 1.1, by + math.sin(a) * ln * 0.75 + ln * 0.2
        green = P.mix(P.rgb("1a3414"), P.rgb("5a8a3a"), 0.3 + 0.6 * r.random())
        c.set_source_rgb(*green)
        c.set_line_width(2)
        c.move_to(bx, by)
        c.curve_to(bx + math.cos(a) * ln * 0.4, by + math.sin(a) * ln * 0.6, ex - math.cos(a) * 12, ey - 12, ex, ey)
        c.stroke()
        for j in range(9):
            t = 0.25 + j * 0.085
            px = bx + (ex - bx) * t
            py = by + (ey - by) * t - math.sin(t * math.pi) * 14
            ln2 = 11 * (1 - t * 0.6)
            for sg in (-1, 1):
                c.move_to(px, py)
                c.curve_to(px + sg * ln2 * 0.5, py - 5, px + sg * ln2, py - 4 + math.sin(a) * 2, px + sg * ln2 + math.cos(a) * 4, py - 6)
                c.set_line_width(3.2)
                c.stroke()
    return finish(s, seed, **FRONT)


def hat_box(w=84, h=60):
    s, c = canvas(w, h)
    c.rectangle(6, 14, w - 12, h - 20)
    c.set_source(P.lin(6, 0, w - 6, 0, [(0, P.rgb("3a4a5a")), (0.4, P.rgb("6a7a8a")), (1, P.rgb("2a3440"))]))
    c.fill()
    for k in range(5):
        c.set_source_rgba(0.85, 0.8, 0.7, 0.35)
        c.rectangle(10 + k * 15, 16, 6, h - 24)
        c.fill()
    ellipse(c, w / 2, h - 6, w / 2 - 6, 5)
    c.set_source_rgb(*P.rgb("2a3440"))
    c.fill()
    ellipse(c, w / 2, 14, w / 2 - 3, 8)
    c.set_source(P.lin(0, 6, 0, 22, [(0, P.rgb("8a9aaa")), (1, P.rgb("3a4a5a"))]))
    c.fill_preserve()
    outline(c, 0.9, 0.6)
    c.set_source_rgb(*P.rgb("b23a2e"))
    c.set_line_width(2.5)
    c.move_to(w / 2, 8)
    c.curve_to(w / 2 - 12, -2, w / 2 - 18, 10, w / 2, 12)
    c.curve_to(w / 2 + 18, 10, w / 2 + 12, -2, w / 2, 8)
    c.stroke()
    return finish(s, 444, **FRONT)


def sheet(w=110, h=80, angle=0.0, seed=445, tone="efe4c8"):
    """A sheet of paper with lines of writing, lying askew."""
    pad = 12
    W = int(abs(w * math.cos(angle)) + abs(h * math.sin(angle))) + pad * 2
    H = int(abs(w * math.sin(angle)) + abs(h * math.cos(angle))) + pad * 2
    s, c = canvas(W, H)
    c.translate(W / 2, H / 2)
    c.rotate(angle)
    c.rectangle(-w / 2, -h / 2, w, h)
    c.set_source(P.lin(0, -h / 2, 0, h / 2, [(0, P.rgb(tone)), (1, P.shade(P.rgb(tone), 0.82))]))
    c.fill()
    r = P.rng(seed)
    c.set_source_rgba(0.25, 0.2, 0.3, 0.55)
    c.set_line_width(1)
    y = -h / 2 + 12
    while y < h / 2 - 8:
        x0 = -w / 2 + 9
        while x0 < w / 2 - 14:
            seg = 8 + r.random() * 20
            c.move_to(x0, y)
            c.curve_to(x0 + seg / 3, y - 1.5, x0 + 2 * seg / 3, y + 1.5, min(x0 + seg, w / 2 - 9), y)
            c.stroke()
            x0 += seg + 4
        y += 9
    return finish(s, seed, **FRONT)


def sack(w=110, h=120, seed=446):
    s, c = canvas(w, h)
    c.move_to(20, 22)
    c.curve_to(30, 12, 70, 14, 88, 20)
    c.curve_to(104, 50, 108, 90, 98, h - 8)
    c.curve_to(70, h - 2, 30, h - 2, 8, h - 10)
    c.curve_to(2, 90, 6, 50, 20, 22)
    c.close_path()
    c.set_source(P.rad(44, 50, 6, 90, [(0, P.rgb("c8a46a")), (0.7, P.rgb("8a6a3a")), (1, P.rgb("4a3418"))]))
    c.fill_preserve()
    outline(c, 1.0, 0.6)
    # The gathered neck and its cord.
    c.move_to(24, 24)
    c.curve_to(40, 4, 62, 0, 84, 22)
    c.curve_to(62, 14, 42, 16, 24, 24)
    c.set_source_rgb(*P.rgb("6a4a22"))
    c.fill()
    c.set_line_width(2.5)
    c.set_source_rgb(*P.rgb("3a2410"))
    c.move_to(28, 24)
    c.curve_to(46, 30, 66, 30, 82, 24)
    c.stroke()
    s = P.texture_multiply(s, P.value_noise(w, h, 2, seed + 1, octaves=2), 0.18)
    return finish(s, seed, **FRONT)


def basket(w=100, h=70, seed=447):
    s, c = canvas(w, h)
    c.move_to(6, 20)
    c.line_to(w - 6, 20)
    c.line_to(w - 16, h - 4)
    c.line_to(16, h - 4)
    c.close_path()
    c.set_source(P.lin(0, 20, 0, h, [(0, P.rgb("b08a4a")), (1, P.rgb("5a3e1a"))]))
    c.fill_preserve()
    outline(c, 1.0, 0.6)
    c.set_line_width(1.2)
    for k in range(6):
        y = 24 + k * 7.5
        c.move_to(8 + k * 1.6, y)
        for x in range(int(8 + k * 1.6), int(w - 8 - k * 1.6), 8):
            c.curve_to(x + 2, y - 2, x + 6, y - 2, x + 8, y)
        c.set_source_rgba(0.3, 0.2, 0.08, 0.6)
        c.stroke()
    c.set_line_width(4)
    c.arc(w / 2, 22, w / 2 - 14, math.pi, 2 * math.pi)
    c.set_source(P.lin(0, 0, w, 0, [(0, P.rgb("5a3e1a")), (0.5, P.rgb("c8a060")), (1, P.rgb("5a3e1a"))]))
    c.stroke()
    ellipse(c, w / 2, 20, w / 2 - 6, 5)
    c.set_source_rgb(*P.rgb("3a2810"))
    c.fill()
    return finish(s, seed, **FRONT)


def leaves(w=150, h=110, seed=448, side=1):
    """Broad dark leaves of a pot plant, entering from an edge of the picture."""
    s, c = canvas(w, h)
    r = P.rng(seed)
    bx = 0 if side > 0 else w
    by = h
    for k in range(7):
        a = (-math.pi / 2 + side * (0.2 + r.random() * 1.0))
        ln = 60 + r.random() * 60
        ex, ey = bx + math.cos(a) * ln, by + math.sin(a) * ln
        nx, ny = -math.sin(a), math.cos(a)
        wd = 12 + r.random() * 8
        c.move_to(bx, by)
        c.curve_to(bx + (ex - bx) * 0.4 + nx * wd, by + (ey - by) * 0.4 + ny * wd,
                   bx + (ex - bx) * 0.8 + nx * wd * 0.8, by + (ey - by) * 0.8 + ny * wd * 0.8, ex, ey)
        c.curve_to(bx + (ex - bx) * 0.8 - nx * wd * 0.8, by + (ey - by) * 0.8 - ny * wd * 0.8,
                   bx + (ex - bx) * 0.4 - nx * wd, by + (ey - by) * 0.4 - ny * wd, bx, by)
        tone = P.mix(P.rgb("16301a"), P.rgb("4a7a3a"), 0.3 + 0.5 * r.random())
        c.set_source(P.lin(bx, by, ex, ey, [(0, P.shade(tone, 0.5)), (0.6, tone), (1, P.shade(tone, 1.2))]))
        c.fill_preserve()
        outline(c, 0.7, 0.5, (0.05, 0.1, 0.05))
        c.move_to(bx, by)
        c.line_to(ex, ey)
        c.set_source_rgba(0.7, 0.9, 0.6, 0.25)
        c.set_line_width(1)
        c.stroke()
    return finish(s, seed, **FRONT)


def watering_can(w=110, h=80, seed=449):
    s, c = canvas(w, h)
    c.move_to(24, 24)
    c.line_to(74, 24)
    c.line_to(78, h - 6)
    c.line_to(20, h - 6)
    c.close_path()
    c.set_source(P.lin(20, 0, 78, 0, [(0, P.rgb("2a3a3a")), (0.35, P.rgb("6a8a88")), (1, P.rgb("1a2424"))]))
    c.fill_preserve()
    outline(c, 1.0, 0.6)
    # Spout and rose to the right, handle arching over the top.
    c.move_to(72, h - 24)
    c.line_to(w - 12, 14)
    c.line_to(w - 6, 18)
    c.line_to(76, h - 16)
    c.close_path()
    c.set_source(P.lin(0, 10, 0, h, [(0, P.rgb("6a8a88")), (1, P.rgb("2a3a3a"))]))
    c.fill()
    ellipse(c, w - 8, 14, 6, 8)
    c.set_source(metal(c, w - 14, 6, w - 2, 22, IRON))
    c.fill()
    c.set_line_width(5)
    c.move_to(28, 24)
    c.curve_to(30, 0, 68, 0, 70, 24)
    c.set_source_rgb(*P.rgb("3a4a4a"))
    c.stroke()
    for y in (34, h - 14):
        c.set_source_rgba(0.85, 0.9, 0.85, 0.25)
        c.rectangle(22, y, 54, 2)
        c.fill()
    return finish(s, seed, **FRONT)


def crate(w=120, h=90, open_=False, seed=450):
    s, c = canvas(w, h)
    from hall import wood_texture
    wood = wood_texture(w, h, seed, base=P.rgb("8a6238"), dark=P.rgb("4a3018"), rings=4)
    if open_:
        # The dark inside and the lid leaning at the back.
        c.rectangle(6, 4, w - 12, 24)
        c.set_source(P.lin(0, 0, 0, 28, [(0, P.rgb("a07a48")), (1, P.rgb("5a3e1e"))]))
        c.fill()
        c.rectangle(10, 22, w - 20, 20)
        c.set_source_rgb(0.08, 0.05, 0.03)
        c.fill()
        top = 34
    else:
        top = 12
    c.save()
    c.rectangle(4, top, w - 8, h - top - 4)
    c.clip()
    c.set_source_surface(wood, 0, 0)
    c.paint()
    for k in range(1, 4):
        c.set_source_rgba(0.1, 0.05, 0.02, 0.7)
        c.rectangle(4, top + k * (h - top) / 4 - 1, w - 8, 1.5)
        c.fill()
    c.set_source(P.lin(0, top, 0, h, [(0, (1, 0.9, 0.7, 0.15)), (1, (0, 0, 0, 0.4))]))
    c.paint()
    c.restore()
    c.set_line_width(6)
    c.set_source_rgba(*P.rgb("5a3e1e"), 1)
    c.move_to(10, top + 4)
    c.line_to(w - 10, h - 8)
    c.stroke()
    c.rectangle(4, top, w - 8, h - top - 4)
    outline(c, 1.2, 0.8)
    if not open_:
        # The nailed lid, with nail heads.
        c.rectangle(2, top - 8, w - 4, 10)
        c.set_source(P.lin(0, top - 8, 0, top + 2, [(0, P.rgb("b08a58")), (1, P.rgb("6a4a28"))]))
        c.fill_preserve()
        outline(c, 0.9, 0.7)
        for nx in (10, w / 2, w - 10):
            c.arc(nx, top - 3, 1.8, 0, 2 * math.pi)
            c.set_source_rgb(*P.rgb("2a2826"))
            c.fill()
    return finish(s, seed, **FRONT)
