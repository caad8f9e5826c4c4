"""Puts the made pictures together the way the game places them, for looking at (not part of the tree)."""
import math
import os
import sys

import paint as P
from layout import LEVEL1

A = P.ASSETS


def img(rel):
    return P.load(os.path.join(A, rel))


def at(c, s, x, y, centred=True, alpha=1.0, scale=1.0):
    c.save()
    c.translate(x, y)
    c.scale(scale, scale)
    if centred:
        c.translate(-s.get_width() / 2, -s.get_height() / 2)
    c.set_source_surface(s, 0, 0)
    c.paint_with_alpha(alpha)
    c.restore()


def frame_of(rel, fw, fh, k, cols=None):
    sheet = img(rel)
    cols = cols or sheet.get_width() // fw
    return P.crop(sheet, (k % cols) * fw, (k // cols) * fh, fw, fh)


def game_screen(out):
    s, c = P.surface(1024, 768)
    at(c, img("locations/level1/hall.jpg"), 0, 0, centred=False)
    for name in ("desk_spot", "coin1", "coin2", "chest", "butler", "painting", "vase", "bell"):
        x, y, file = LEVEL1[name][:3]
        at(c, img(file), x, y)
    at(c, frame_of("locations/level1/chestlid.png", 100, 40, 0), 380, 560)
    at(c, img("interface/back.png"), 844 + 90, 384)
    at(c, img("interface/notebook.png"), 846 + 88, 104 + 210)
    P.font(c, 18, italic=True)
    c.set_source_rgb(0, 0, 0)
    for k, t in enumerate(("Coins x3", "Desk lamp", "Key")):
        if k == 1:
            c.set_source_rgb(0.5, 0.5, 0.5)
        c.move_to(858, 124 + 26 * k + 24)
        c.show_text(t)
    at(c, frame_of("interface/common/eraser.png", 120, 30, 5), 884 - (37 - 60) * 0.7, 124 + 26 + 40 - (52 - 15) * 0.7, scale=0.7)
    at(c, img("interface/buttons/hint.png"), 892, 68)
    at(c, frame_of("interface/hint_timer.png", 48, 48, 20, 8), 892, 64, scale=1.5)
    names = ["notebook_small", "camera", "ear"]
    for i, a0 in enumerate((2 * math.pi, 2 * math.pi / 3, 4 * math.pi / 3)):
        a = a0 + math.pi
        x, y = 939 + int(50 * math.sin(a)), 640 + int(50 * math.cos(a))
        at(c, img("interface/buttons/circle.png"), x, y)
        at(c, img("interface/buttons/%s%s.png" % (names[i], "_light" if i == 0 else "")), x, y, scale=1.1 if i == 0 else 1)
    at(c, img("interface/buttons/menu_light.png"), 937, 736)
    P.font(c, 20, bold=True)
    c.set_source_rgb(0.95, 0.82, 0.82)
    P.text_center(c, "Menu", 937, 738)
    c.show_text("Menu")
    at(c, img("interface/inv_panel.png"), 90 + 370, 710)
    at(c, img("interface/inv_01.png"), 190, 718)
    at(c, img("locations/level1/key_icon.png"), 190, 718)
    at(c, img("interface/inv_arrow2_2.png"), 120, 722)
    at(c, img("interface/inv_arrow1.png"), 790, 722)
    at(c, img("interface/tutorial/windowt.png"), 422, 300)
    at(c, img("interface/tutorial/button_up.png"), 496, 300)
    at(c, img("interface/tutorial/button_rollover.png"), 552, 300)
    P.font(c, 16)
    c.set_source_rgb(0, 0, 0)
    c.move_to(280, 305)
    c.show_text("Do you want tutorial hints?")
    at(c, frame_of("interface/tutorial/arrow.png", 40, 64, 0), 200, 582)
    at(c, frame_of("interface/hint.png", 96, 96, 4), 700, 180)
    x = 20
    for name in ("curcor", "arrowf", "glass", "curcoruse", "hand", "curcoruse_speak", "fee"):
        at(c, img("interface/cursor/%s.png" % name), x, 20, centred=False)
        x += 40
    at(c, img("interface/cursor/camera.png"), 300, 60, centred=False)
    s.write_to_png(os.path.join(out, "game_screen.png"))


def dialog_screen(out):
    s, c = P.surface(1024, 768)
    at(c, img("locations/level1/hall.jpg"), 0, 0, centred=False)
    c.set_source_rgba(0, 0, 0, 0.5)
    c.rectangle(0, 0, 1024, 768)
    c.fill()
    at(c, img("imagesdialog/parchment.png"), 470, 250)
    at(c, img("locations/level1/portrait_butler.png"), 140, 330)
    P.font(c, 20, italic=True)
    c.set_source_rgb(0, 0, 0)
    c.move_to(280, 240)
    c.show_text("Good evening. The master kept his coins...")
    at(c, img("imagesdialog/next2.png"), 640, 600, centred=False)
    # Text form: upper speaker right, lower speaker left.
    por = img("locations/level1/portrait_player.png")
    at(c, por, 100, 768 - 130)
    at(c, img("imagesdialog/window.png"), 300, 638, centred=False)
    at(c, img("imagesdialog/narrator.png"), 845 - 100, 130)
    s.write_to_png(os.path.join(out, "dialog_screen.png"))


def menu_screen(out):
    s, c = P.surface(1024, 768)
    at(c, img("menu/background.jpg"), 0, 0, centred=False)
    labels = ("Play", "Options", "Credits", "About", "Players", "Quit")
    for k, t in enumerate(labels):
        state = "hover" if k == 0 else "normal"
        at(c, img("menu/button_%s.png" % state), 870, 300 + 64 * k)
        P.font(c, 22, bold=True, italic=True)
        c.set_source_rgb(0.95, 0.85, 0.6)
        P.text_center(c, t, 870, 300 + 64 * k)
        c.show_text(t)
    P.font(c, 20, italic=True)
    c.set_source_rgb(0.95, 0.85, 0.6)
    P.text_center(c, "Welcome, Ann!", 870, 225)
    c.show_text("Welcome, Ann!")
    at(c, img("menu/lamp_light.png"), 512, 384)
    s.write_to_png(os.path.join(out, "menu_screen.png"))


def screens(out):
    s, c = P.surface(2048, 1536)
    for k, name in enumerate(("menu/logo.jpg", "menu/chooser_bg.jpg", "locations/minigames/intro_bg.jpg", "locations/level2/porch.jpg")):
        at(c, img(name), (k % 2) * 1024, (k // 2) * 768, centred=False)
    at(c, img("locations/level2/door.png"), 1024 + 422, 768 + 380)
    at(c, img("menu/pause_bg.png"), 512, 384 + 768 * 0 + 0, alpha=0.0)
    at(c, img("aboutthemovie/skip.png"), 1024 + 100, 720)
    at(c, img("aboutthemovie/next_light.png"), 1024 + 900, 725)
    at(c, img("menu/slot_on.png"), 512, 300)
    at(c, img("menu/slot_normal.png"), 512, 350)
    s.write_to_png(os.path.join(out, "screens.png"))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp"
    game_screen(out)
    dialog_screen(out)
    menu_screen(out)
    screens(out)
