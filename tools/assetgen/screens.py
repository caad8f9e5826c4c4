"""The shell screens' art: logo, main menu room and lamp light, menu buttons and sliders, the backgrounds of
the player choice, options, credits, about, pause and question screens, the intro's background and buttons."""
import math

import cairo
import numpy as np

import paint as P
import hall as Hl
from hall import wood_texture
from interface import parchment, plaque

SW, SH = 1024, 768
LAMP = (150, 300)          # the menu's standard lamp shade, where its light comes from


def title(c, cx, cy, size, text="Velmora", flourish=True):
    P.font(c, size, bold=True, italic=True)
    ext = c.text_extents(text)
    x = cx - ext.width / 2 - ext.x_bearing
    y = cy - ext.height / 2 - ext.y_bearing
    c.move_to(x + 3, y + 4)
    c.text_path(text)
    c.set_source_rgba(0, 0, 0, 0.6)
    c.fill()
    c.move_to(x, y)
    c.text_path(text)
    c.set_source(P.lin(0, y - ext.height, 0, y, [(0, P.rgb("fff3c0")), (0.5, P.rgb("e0b050")), (1, P.rgb("8a5a14"))]))
    c.fill_preserve()
    c.set_source_rgba(0.25, 0.12, 0.02, 0.9)
    c.set_line_width(max(1.0, size / 40))
    c.stroke()
    # Flourishes either side.
    w = ext.width / 2 + 20
    for sgn in ((-1, 1) if flourish else ()):
        c.set_source_rgba(0.9, 0.72, 0.35, 0.9)
        c.set_line_width(2)
        c.move_to(cx + sgn * w, cy + size * 0.1)
        c.curve_to(cx + sgn * (w + 40), cy - size * 0.2, cx + sgn * (w + 70), cy + size * 0.4, cx + sgn * (w + 110), cy + size * 0.05)
        c.stroke()
        c.arc(cx + sgn * (w + 112), cy + size * 0.05, 4, 0, 2 * math.pi)
        c.fill()


def floor_lamp(c, x, y):
    """A standard lamp with a fringed shade; (x, y) is the middle of the shade."""
    c.set_source(P.lin(x - 3, 0, x + 3, 0, [(0, P.rgb("6b4a12")), (0.5, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.rectangle(x - 3, y + 30, 6, 300)
    c.fill()
    c.set_source(P.rad(x, y + 336, 2, 40, [(0, P.rgb("f0cf6f")), (1, P.rgb("5c3e0d"))]))
    c.save()
    c.translate(x, y + 334)
    c.scale(40, 9)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.move_to(x - 40, y - 34)
    c.line_to(x + 40, y - 34)
    c.line_to(x + 64, y + 30)
    c.line_to(x - 64, y + 30)
    c.close_path()
    c.set_source(P.lin(x - 64, 0, x + 64, 0, [(0, P.rgb("a8642c")), (0.5, P.rgb("f2c27a")), (1, P.rgb("8a4a1c"))]))
    c.fill()
    for k in range(26):
        fx = x - 62 + k * 5
        c.set_source_rgba(0.85, 0.6, 0.25, 0.9)
        c.rectangle(fx, y + 30, 2, 9)
        c.fill()


def pipe_table(c, x, y):
    """A round side table with an ashtray and a pipe; its smoke rises from (x, y)."""
    c.set_source_rgba(0, 0, 0, 0.5)
    c.save()
    c.translate(x + 6, y + 190)
    c.scale(90, 14)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source(P.lin(x - 8, 0, x + 8, 0, [(0, P.rgb("2b170a")), (0.5, P.rgb("7a4a26")), (1, P.rgb("1e0f06"))]))
    c.rectangle(x - 8, y + 30, 16, 150)
    c.fill()
    for sgn in (-1, 1):
        c.move_to(x, y + 170)
        c.curve_to(x + sgn * 30, y + 172, x + sgn * 50, y + 180, x + sgn * 60, y + 192)
        c.set_line_width(6)
        c.stroke()
    wood = wood_texture(200, 40, 501, base=P.rgb("7d4b27"), dark=P.rgb("3b2110"), rings=3)
    c.save()
    c.translate(x, y + 22)
    c.scale(100, 20)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.save()
    c.clip()
    c.set_source_surface(wood, x - 100, y + 2)
    c.paint()
    c.set_source(P.lin(0, y + 2, 0, y + 42, [(0, (1, 0.85, 0.6, 0.25)), (1, (0, 0, 0, 0.4))]))
    c.paint()
    c.restore()
    c.set_source(P.lin(0, y + 34, 0, y + 46, [(0, P.rgb("4a2812")), (1, P.rgb("1a0d05"))]))
    c.rectangle(x - 100, y + 22, 200, 10)
    c.fill()
    # Ashtray and pipe.
    c.set_source(P.rad(x, y + 14, 2, 26, [(0, P.rgb("4a4a50")), (1, P.rgb("c8c8d0"))]))
    c.save()
    c.translate(x, y + 14)
    c.scale(26, 8)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    c.fill()
    c.set_source(P.lin(x - 14, 0, x + 4, 0, [(0, P.rgb("3a1e0c")), (0.5, P.rgb("8a4a20")), (1, P.rgb("2a1408"))]))
    P.rrect(c, x - 10, y - 2, 14, 16, 3)
    c.fill()
    c.set_source_rgb(*P.rgb("1a0d05"))
    c.set_line_width(3)
    c.move_to(x + 2, y + 10)
    c.curve_to(x + 20, y + 14, x + 34, y + 10, x + 46, y + 4)
    c.stroke()
    c.set_source(P.rad(x - 3, y, 0, 5, [(0, (1, 0.6, 0.2, 1)), (1, (0.6, 0.1, 0, 0))]))
    c.arc(x - 3, y, 5, 0, 2 * math.pi)
    c.fill()


def lamp_switch(c, x, y):
    c.set_source(P.lin(0, y - 14, 0, y + 14, [(0, P.rgb("f2d889")), (1, P.rgb("7a5616"))]))
    P.rrect(c, x - 9, y - 15, 18, 30, 4)
    c.fill()
    c.set_source_rgba(0.3, 0.2, 0.05, 0.9)
    c.set_line_width(1)
    P.rrect(c, x - 9, y - 15, 18, 30, 4)
    c.stroke()
    c.set_source(P.rad(x, y - 4, 0, 4, [(0, P.rgb("fff0c0")), (1, P.rgb("6a4a12"))]))
    c.arc(x, y - 4, 3.5, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*P.rgb("3a2a10"))
    c.rectangle(x - 1.5, y - 4, 3, 12)
    c.fill()


def menu_room():
    s, c = P.surface(SW, SH)
    c.set_source_surface(Hl.wallpaper(SW, 470, 511), 0, 0)
    c.paint()
    panel = wood_texture(SW, 140, 512, base=P.rgb("5a361c"), dark=P.rgb("26150a"), rings=5, warp=3)
    c.set_source_surface(panel, 0, 470)
    c.rectangle(0, 470, SW, 130)
    c.fill()
    c.set_source(P.lin(0, 462, 0, 474, [(0, P.rgb("9a6a3a")), (1, P.rgb("3a2210"))]))
    c.rectangle(0, 462, SW, 12)
    c.fill()
    fl = wood_texture(SW, 170, 513, base=P.rgb("6a4426"), dark=P.rgb("3a2414"), along_x=False, rings=120, warp=3, contrast=0.7)
    c.set_source_surface(fl, 0, 598)
    c.rectangle(0, 598, SW, 170)
    c.fill()
    c.set_source(P.lin(0, 598, 0, 640, [(0, (0, 0, 0, 0.6)), (1, (0, 0, 0, 0))]))
    c.rectangle(0, 598, SW, 42)
    c.fill()
    for x in range(-600, SW + 600, 60):
        c.move_to(512 + (x - 512) * 0.7, 598)
        c.line_to(x, SH)
        c.set_source_rgba(0.08, 0.04, 0.02, 0.6)
        c.set_line_width(1)
        c.stroke()
    Hl.window(c, 250, 70, 420, 330)
    Hl.bookcase(c, 470, 80, 640, 600, 514)
    Hl.armchair(c, 240, 430)
    floor_lamp(c, *LAMP)
    pipe_table(c, 540, 395)
    lamp_switch(c, 62, 398)
    # The board the menu buttons stand on.
    board_x, board_y, bw, bh = 740, 170, 260, 560
    sh, shc = P.surface(SW, SH)
    P.rrect(shc, board_x, board_y, bw, bh, 16)
    shc.fill()
    P.paint_surface(c, P.shadow_from(sh, 12, 0.7, 6, 10))
    wood = wood_texture(bw, bh, 515, base=P.rgb("4e2c16"), dark=P.rgb("1f1008"), along_x=False, rings=4, warp=3)
    c.save()
    P.rrect(c, board_x, board_y, bw, bh, 16)
    c.clip()
    c.set_source_surface(wood, board_x, board_y)
    c.paint()
    c.restore()
    c.set_source_rgba(0.85, 0.68, 0.3, 0.8)
    c.set_line_width(2)
    P.rrect(c, board_x + 8, board_y + 8, bw - 16, bh - 16, 12)
    c.stroke()
    title(c, 870, 110, 50, flourish=False)
    s = P.light_pool(s, 540, 420, 400, (1.0, 0.75, 0.45), 0.12)
    # The moonlight falling from the window down through the room; the dust floats in it.
    beam, bc = P.surface(SW, SH)
    bc.move_to(262, 80)
    bc.line_to(408, 80)
    bc.line_to(820, 470)
    bc.line_to(600, 600)
    bc.close_path()
    bc.set_source(P.lin(262, 80, 760, 560, [(0, (0.7, 0.78, 1, 0.55)), (0.6, (0.7, 0.78, 1, 0.25)), (1, (0.7, 0.78, 1, 0))]))
    bc.fill()
    c = cairo.Context(s)
    c.set_operator(cairo.OPERATOR_SCREEN)
    c.set_source_surface(P.blurred(beam, 18), 0, 0)
    c.paint_with_alpha(0.6)
    s = P.painterly(s, 516, 0.5)
    s = P.grain(s, 517, 0.07)
    s = P.vignette(s, 0.5)
    return s


def lamp_light():
    """Warm light of the standard lamp, laid over the menu while the lamp is on."""
    h, w = SH, SW
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    lx, ly = LAMP
    d = np.sqrt(((xs - lx) / 1.1) ** 2 + (ys - ly - 40) ** 2)
    glow = np.clip(1 - d / 640, 0, 1) ** 1.8 * 0.42
    shade = np.clip(1 - np.sqrt(((xs - lx) / 70) ** 2 + ((ys - ly) / 36) ** 2), 0, 1) * 0.55
    a = np.clip(glow + shade, 0, 1)
    out = np.zeros((h, w, 4), np.float32)
    col = (1.0, 0.8, 0.45)
    out[..., 0] = col[2] * a
    out[..., 1] = col[1] * a
    out[..., 2] = col[0] * a
    out[..., 3] = a
    return P.from_np(out)


def light_on():
    s, c = P.surface(36, 36)
    c.set_source(P.rad(18, 18, 1, 18, [(0, (1, 1, 0.85, 1)), (0.35, (1, 0.8, 0.4, 0.85)), (1, (1, 0.6, 0.2, 0))]))
    c.paint()
    return s


def light_lit():
    s, c = P.surface(36, 36)
    c.set_source(P.rad(18, 18, 1, 18, [(0, (1, 1, 1, 1)), (0.45, (1, 0.9, 0.55, 0.95)), (1, (1, 0.7, 0.3, 0))]))
    c.paint()
    return s


def slider_bg():
    w, h = 300, 28
    s, c = P.surface(w, h)
    c.set_source(P.lin(0, 0, 0, h, [(0, P.rgb("1a0d05")), (1, P.rgb("3a2210"))]))
    P.rrect(c, 2, 6, w - 4, h - 12, 8)
    c.fill()
    c.set_source(P.lin(0, 0, 0, h, [(0, P.rgb("f2d889")), (1, P.rgb("5c3e0d"))]))
    c.set_line_width(2)
    P.rrect(c, 2, 6, w - 4, h - 12, 8)
    c.stroke()
    for k in range(11):
        x = 14 + k * (w - 28) / 10
        c.set_source_rgba(0.85, 0.68, 0.3, 0.5)
        c.rectangle(x - 0.5, 11, 1, 6)
        c.fill()
    return s


def menu_button(w, h, state):
    """state: normal, hover, pressed, disabled."""
    s, c = P.surface(w, h)
    lit = state == "hover"
    down = state == "pressed"
    off = state == "disabled"
    if lit:
        c.set_source(P.rad(w / 2, h / 2, 10, w / 2, [(0, (1, 0.8, 0.4, 0.5)), (1, (1, 0.7, 0.3, 0))]))
        c.paint()
    top = P.rgb("7a7066") if off else (P.rgb("f6dd8a") if lit else P.rgb("d6b05a"))
    bot = P.rgb("3a3530") if off else P.rgb("6a4a12")
    if down:
        top, bot = bot, top
    c.set_source(P.lin(0, 3, 0, h - 3, [(0, top), (1, bot)]))
    P.rrect(c, 3, 3, w - 6, h - 6, h / 2 - 4)
    c.fill()
    inner_top = P.rgb("3a3632") if off else (P.rgb("6a3c1c") if lit else P.rgb("4a2a14"))
    inner_bot = P.rgb("1c1a18") if off else P.rgb("1e0f06")
    c.set_source(P.lin(0, 8, 0, h - 8, [(0, inner_top), (1, inner_bot)]))
    P.rrect(c, 8, 8 + (1 if down else 0), w - 16, h - 16, h / 2 - 9)
    c.fill()
    c.set_source_rgba(1, 0.95, 0.8, 0.18 if not off else 0.05)
    P.rrect(c, 10, 9, w - 20, (h - 16) / 2 - 2, h / 4)
    c.fill()
    return s


def page_button(direction, state):
    """The player choice's page turners: a round button with a chevron pointing up or down."""
    w = h = 44
    s = menu_button(w, h, state)
    c = cairo.Context(s)
    c.set_source_rgb(*(P.rgb("8a8278") if state == "disabled" else
                       (P.rgb("fff2c8") if state == "hover" else P.rgb("e8cf90"))))
    c.set_line_width(3.5)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    tip, foot = (h / 2 - 5, h / 2 + 4) if direction == "up" else (h / 2 + 5, h / 2 - 4)
    down = 1 if state == "pressed" else 0
    c.move_to(w / 2 - 8, foot + down)
    c.line_to(w / 2, tip + down)
    c.line_to(w / 2 + 8, foot + down)
    c.stroke()
    return s


def slot_button(state):
    """The player choice's name slots: a paper label that lights when hovered or chosen."""
    w, h = 300, 44
    s, c = P.surface(w, h)
    base = parchment(w, h, 520 + {"normal": 0, "hover": 1, "pressed": 2, "on": 3}[state])
    c.set_source_surface(base, 0, 0)
    c.paint_with_alpha(0.75 if state == "normal" else 1.0)
    if state in ("hover", "on", "pressed"):
        c.set_source_rgba(0.75, 0.45, 0.1, 0.25 if state == "hover" else 0.4)
        P.rrect(c, 4, 4, w - 8, h - 8, 6)
        c.fill()
    if state in ("on", "pressed"):
        c.set_source_rgb(*P.rgb("8a2a14"))
        c.set_line_width(2.5)
        P.rrect(c, 3, 3, w - 6, h - 6, 7)
        c.stroke()
    return s


def name_field():
    """The player choice's name field: a pale paper strip set into the board, with a dark rim."""
    w, h = 300, 40
    s, c = P.surface(w, h)
    c.set_source_surface(parchment(w, h, 540, alpha_edge=False), 0, 0)
    P.rrect(c, 1, 1, w - 2, h - 2, 6)
    c.fill()
    c.set_source(P.lin(0, 1, 0, 9, [(0, (0.2, 0.12, 0.05, 0.35)), (1, (0.2, 0.12, 0.05, 0))]))
    P.rrect(c, 1, 1, w - 2, h - 2, 6)
    c.fill()
    c.set_source_rgb(*P.rgb("5c3a18"))
    c.set_line_width(2)
    P.rrect(c, 1, 1, w - 2, h - 2, 6)
    c.stroke()
    return s


def screen_background(seed, heading=None, board=(212, 150, 600, 520), dark=False):
    """A dim study wall with a board in the middle: player choice, options, credits and about use it.
    A dark board (about) carries light text: its page text is drawn white."""
    s, c = P.surface(SW, SH)
    c.set_source_surface(Hl.wallpaper(SW, SH, seed), 0, 0)
    c.paint()
    c.set_source(P.rad(512, 300, 50, 700, [(0, (0, 0, 0, 0)), (1, (0, 0, 0, 0.6))]))
    c.paint()
    Hl.sconce(c, 130, 260)
    Hl.sconce(c, 894, 260)
    x, y, w, h = board
    sh, shc = P.surface(SW, SH)
    P.rrect(shc, x, y, w, h, 18)
    shc.fill()
    P.paint_surface(c, P.shadow_from(sh, 14, 0.75, 8, 12))
    wood = wood_texture(w, h, seed + 1, base=P.rgb("4e2c16"), dark=P.rgb("1f1008"), rings=6)
    c.save()
    P.rrect(c, x, y, w, h, 18)
    c.clip()
    c.set_source_surface(wood, x, y)
    c.paint()
    c.restore()
    if dark:
        c.set_source_rgba(0.06, 0.035, 0.02, 0.72)
        P.rrect(c, x + 24, y + 24, w - 48, h - 48, 10)
        c.fill()
    else:
        inner = parchment(w - 48, h - 48, seed + 2)
        c.set_source_surface(inner, x + 24, y + 24)
        c.paint()
    c.set_source_rgba(0.85, 0.68, 0.3, 0.9)
    c.set_line_width(2)
    P.rrect(c, x + 10, y + 10, w - 20, h - 20, 12)
    c.stroke()
    title(c, 512, 80, 54)
    if heading:
        P.font(c, 30, bold=True, italic=True)
        c.set_source_rgb(*P.rgb("d9b26a" if dark else "4a2410"))
        P.text_center(c, heading, 512, y + 58)
        c.show_text(heading)
        c.set_source_rgba(*((0.85, 0.68, 0.3, 0.6) if dark else (0.45, 0.25, 0.08, 0.7)))
        c.set_line_width(1.5)
        c.move_to(x + 90, y + 84)
        c.line_to(x + w - 90, y + 84)
        c.stroke()
    s = P.painterly(s, seed + 3, 0.4)
    s = P.grain(s, seed + 4, 0.06)
    return s


def dialog_board(w, h, seed):
    """A framed board with a parchment middle and transparent surroundings: pause and question screens."""
    s, c = P.surface(w + 40, h + 40)
    sh, shc = P.surface(w + 40, h + 40)
    P.rrect(shc, 20, 20, w, h, 16)
    shc.fill()
    # Offset when painted, not rolled inside the surface: a roll wraps the shadow under the board
    # round to the picture's top edge, where it shows as a hard band over whatever lies behind.
    P.paint_surface(c, P.shadow_from(sh, 10, 0.8), 4, 8)
    wood = wood_texture(w, h, seed, base=P.rgb("4e2c16"), dark=P.rgb("1f1008"), rings=6)
    c.save()
    P.rrect(c, 20, 20, w, h, 16)
    c.clip()
    c.set_source_surface(wood, 20, 20)
    c.paint()
    c.restore()
    c.set_source_surface(parchment(w - 36, h - 36, seed + 1), 38, 38)
    c.paint()
    c.set_source_rgba(0.85, 0.68, 0.3, 0.9)
    c.set_line_width(2)
    P.rrect(c, 28, 28, w - 16, h - 16, 11)
    c.stroke()
    return s


def logo_screen():
    s, c = P.surface(SW, SH)
    c.set_source(P.rad(512, 360, 20, 640, [(0, P.rgb("2a2018")), (1, P.rgb("050403"))]))
    c.paint()
    # A key and a magnifier crossed under the name.
    c.save()
    c.translate(512, 470)
    c.set_source_rgba(0.85, 0.68, 0.3, 0.35)
    c.set_line_width(8)
    c.arc(-40, -10, 50, 0, 2 * math.pi)
    c.stroke()
    c.move_to(-4, 26)
    c.line_to(80, 110)
    c.set_line_width(16)
    c.stroke()
    c.restore()
    title(c, 512, 330, 110)
    P.font(c, 22, italic=True)
    c.set_source_rgba(0.9, 0.8, 0.6, 0.8)
    P.text_center(c, "a mystery of Marrow Hall", 512, 420)
    c.show_text("a mystery of Marrow Hall")
    P.font(c, 14, family="DejaVu Sans")
    c.set_source_rgba(0.8, 0.7, 0.5, 0.6)
    P.text_center(c, "Orvanta", 512, 720)
    c.show_text("Orvanta")
    s = P.grain(s, 530, 0.05)
    return s


def intro_background():
    """Night over the moor and the hall; the right part stays dark for the story text."""
    s, c = P.surface(SW, SH)
    c.set_source(P.lin(0, 0, 0, SH, [(0, P.rgb("070b18")), (0.55, P.rgb("1d2a48")), (0.75, P.rgb("3a3a50")), (1, P.rgb("0d0f12"))]))
    c.paint()
    r = P.rng(540)
    for _ in range(220):
        c.set_source_rgba(1, 1, 1, 0.2 + 0.7 * r.random() ** 2)
        c.arc(r.random() * SW, r.random() * SH * 0.55, 0.5 + r.random() * 0.9, 0, 2 * math.pi)
        c.fill()
    c.set_source(P.rad(220, 150, 4, 120, [(0, (1, 1, 0.92, 1)), (0.18, (0.95, 0.95, 1, 0.9)), (0.2, (0.7, 0.75, 1, 0.35)), (1, (0.5, 0.6, 0.9, 0))]))
    c.arc(220, 150, 120, 0, 2 * math.pi)
    c.fill()
    clouds = P.value_noise(SW, SH, 90, 541, octaves=5)
    ys = np.arange(SH, dtype=np.float32)[:, None]
    band = np.clip(1 - np.abs(ys - 260) / 200, 0, 1)
    cl = np.clip((clouds - 0.52) * 3, 0, 1) * band * 0.55
    a = P.to_np(s)
    a[..., :3] = a[..., :3] * (1 - cl[..., None]) + cl[..., None] * np.array([0.42, 0.36, 0.33])[None, None, :]
    s = P.from_np(a)
    c = cairo.Context(s)
    # Hills and the house on them, windows lit.
    c.set_source_rgb(*P.rgb("0b0e14"))
    c.move_to(0, 560)
    c.curve_to(200, 500, 380, 540, 520, 520)
    c.curve_to(700, 500, 860, 560, SW, 530)
    c.line_to(SW, SH)
    c.line_to(0, SH)
    c.fill()
    hx, hy = 160, 470
    c.set_source_rgb(*P.rgb("06070a"))
    c.rectangle(hx, hy, 240, 80)
    c.fill()
    c.move_to(hx - 10, hy)
    c.line_to(hx + 60, hy - 60)
    c.line_to(hx + 180, hy - 60)
    c.line_to(hx + 250, hy)
    c.fill()
    c.rectangle(hx + 190, hy - 100, 22, 60)
    c.fill()
    for k, lit in enumerate((1, 0, 1, 1, 0, 1)):
        if lit:
            c.set_source(P.rad(hx + 22 + k * 38, hy + 32, 1, 16, [(0, (1, 0.85, 0.45, 1)), (1, (1, 0.6, 0.2, 0))]))
            c.arc(hx + 22 + k * 38, hy + 32, 16, 0, 2 * math.pi)
            c.fill()
            c.set_source_rgb(1, 0.82, 0.45)
            c.rectangle(hx + 16 + k * 38, hy + 24, 12, 16)
            c.fill()
    c.set_source_rgb(*P.rgb("040506"))
    c.move_to(0, 640)
    c.curve_to(300, 600, 600, 660, SW, 620)
    c.line_to(SW, SH)
    c.line_to(0, SH)
    c.fill()
    # The text column on the right (x 550..1000) darkened; the shade fades in over a wide span, so
    # no edge shows across the sky.
    shade = cairo.LinearGradient(330, 0, 700, 0)
    shade.add_color_stop_rgba(0, 0, 0, 0, 0)
    shade.add_color_stop_rgba(1, 0, 0, 0, 0.55)
    c.set_source(shade)
    c.paint()
    s = P.painterly(s, 542, 0.5)
    s = P.grain(s, 543, 0.06)
    return s


def label_button(text, lit, w=150, h=50, drop=0):
    """A captioned button; drop moves it that far down in a picture as much taller."""
    s = menu_button(w, h, "hover" if lit else "normal")
    c = cairo.Context(s)
    P.font(c, 20, bold=True, italic=True)
    c.set_source_rgb(*(P.rgb("fff2c8") if lit else P.rgb("e8cf90")))
    P.text_center(c, text, w / 2, h / 2)
    c.show_text(text)
    if not drop:
        return s
    t, tc = P.surface(w, h + drop)
    tc.set_source_surface(s, 0, drop)
    tc.paint()
    return t


def build():
    P.save_jpg(logo_screen(), "menu/logo.jpg")
    P.save_jpg(menu_room(), "menu/background.jpg")
    P.save(lamp_light(), "menu/lamp_light.png")
    P.save(light_on(), "menu/light_on.png")
    P.save(light_lit(), "menu/light_lit.png")
    P.save(slider_bg(), "menu/slider_bg.png")
    thumb, _ = P.surface(24, 28)
    P.save(thumb, "menu/slider_thumb.png")
    for state in ("normal", "hover", "pressed", "disabled"):
        P.save(menu_button(240, 54, state), "menu/button_%s.png" % state)
        P.save(menu_button(140, 48, state), "menu/smallbutton_%s.png" % state)
        for direction in ("up", "down"):
            P.save(page_button(direction, state), "menu/page%s_%s.png" % (direction, state))
    for state in ("normal", "hover", "pressed", "on"):
        P.save(slot_button(state), "menu/slot_%s.png" % state)
    P.save(name_field(), "menu/namefield.png")
    P.save_jpg(screen_background(570, "Who is playing?"), "menu/chooser_bg.jpg")
    P.save_jpg(screen_background(580, "Options"), "menu/options_bg.jpg")
    P.save_jpg(screen_background(590, "Credits", board=(162, 150, 700, 560)), "menu/credits_bg.jpg")
    P.save_jpg(screen_background(600, "About the story", board=(112, 560, 800, 200), dark=True), "menu/about_bg.jpg")
    P.save(dialog_board(420, 430, 610), "menu/pause_bg.png")
    P.save(dialog_board(460, 220, 620), "menu/question_bg.png")
    t, tc = P.surface(600, 200)
    title(tc, 300, 100, 100)
    P.save(t, "menu/title.png")
    P.save_jpg(intro_background(), "locations/minigames/intro_bg.jpg")
    # The intro centres Skip 5 px above Next: its picture carries the button 10 px lower, so that
    # the two stand level.
    P.save(label_button("Skip", False, drop=10), "aboutthemovie/skip.png")
    P.save(label_button("Skip", True, drop=10), "aboutthemovie/skip_light.png")
    P.save(label_button("Next", False), "aboutthemovie/next.png")
    P.save(label_button("Next", True), "aboutthemovie/next_light.png")


if __name__ == "__main__":
    build()
