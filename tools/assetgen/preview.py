"""Pictures for a designer, not part of the tree: each scene composed the way the game places its
objects, the finds outlined and named, and a check that every find can be seen and clicked.

For every find it measures the part a click reaches: its own pixels (alpha above one half) that no
object drawn after it covers with any alpha (the game's hit test takes any alpha of the later object
first). It writes, beside the pictures, finds.txt: each find's room, that visible share and a point to
click (the visible pixel deepest inside the visible part). A find that shows less than MIN_VISIBLE of
itself, or lies outside its room's picture, is named and the run fails.

Usage: preview.py FOLDER"""
import math
import os
import sys

import cairo
import numpy as np

import paint as P
from layout import CLOSEUP_H, CLOSEUP_W, CLOSEUP_X0, CLOSEUP_Y0, FIELD_H, FIELD_W, INVENTORY_BAND, LEVEL1, LEVEL2

A = P.ASSETS
MIN_VISIBLE = 0.35

# The rooms of each level: background, back room (for a close-up) and the objects hidden at the start.
SCENES = [
    ("level1", "hall", "locations/level1/hall.jpg", None, LEVEL1),
    ("level1", "desk", "locations/level1/desk.jpg", "hall", LEVEL1),
    ("level2", "lodge", "locations/level2/lodge.jpg", None, LEVEL2),
    ("level2", "bench", "locations/level2/bench.jpg", "lodge", LEVEL2),
]
# Shown only later in the level (a task shows them), so they cover nothing at the start.
SHOWN_LATER = {"coin3", "bug1", "crate_open", "journal"}
LATER_OVER = {"crate_open", "journal", "crate_front"}   # under the closed crate: covered until it opens


def img(rel):
    return P.load(os.path.join(A, rel))


_cache = {}


def sprite_of(o):
    """The object's picture as the game draws it at scale 1, or None for an effect or no sprite."""
    if o.sprite in _cache:
        return _cache[o.sprite]
    s = None
    if o.sprite.endswith(".png"):
        s = img(o.sprite)
    elif o.sprite.endswith(".xml"):
        # An animation: its first frame (the lid's sheet holds four frames side by side).
        sheet = img(o.sprite[:-4] + ".png")
        s = P.crop(sheet, 0, 0, sheet.get_width() // 4, sheet.get_height())
    _cache[o.sprite] = s
    return s


def place(c, s, o, alpha=1.0):
    c.save()
    c.translate(o.x, o.y)
    c.rotate(o.angle)
    c.scale(o.scale, o.scale)
    c.set_source_surface(s, -s.get_width() / 2, -s.get_height() / 2)
    c.paint_with_alpha(alpha)
    c.restore()


def mask_of(o):
    """The object's alpha on the play field, 0..1."""
    s = sprite_of(o)
    out, c = P.surface(FIELD_W, FIELD_H)
    if s is not None:
        place(c, s, o)
    else:
        half = 10 * o.scale
        c.rectangle(o.x - half, o.y - half, 2 * half, 2 * half)
        c.fill()
    return P.to_np(out)[..., 3]


def backdrop(level, room, bg, back):
    """The room's picture as the play field shows it, with a close-up's back room and frame."""
    out, c = P.surface(FIELD_W, FIELD_H)
    if back:
        for lv, name, picture, _, table in SCENES:
            if lv == level and name == back:
                c.set_source_surface(img(picture), 0, 0)
                c.paint()
                draw_objects(c, table, name)
        c.set_source_surface(img(bg), CLOSEUP_X0, CLOSEUP_Y0)
    else:
        c.set_source_surface(img(bg), 0, 0)
    c.paint()
    return out, c


def draw_objects(c, table, room, later=False):
    for o in table.values():
        if o.room != room or (o.name in SHOWN_LATER and not later) or (o.name == "crate" and later):
            continue
        s = sprite_of(o)
        if s is not None:
            place(c, s, o)


def deepest_point(visible):
    """The visible pixel furthest from the visible part's edge (a safe place to click)."""
    m = visible.copy()
    last = m
    for _ in range(40):
        nxt = m.copy()
        nxt[1:, :] &= m[:-1, :]
        nxt[:-1, :] &= m[1:, :]
        nxt[:, 1:] &= m[:, :-1]
        nxt[:, :-1] &= m[:, 1:]
        if not nxt.any():
            break
        last, m = nxt, nxt
    ys, xs = np.nonzero(last)
    cy, cx = ys.mean(), xs.mean()
    k = int(np.argmin((ys - cy) ** 2 + (xs - cx) ** 2))
    return int(xs[k]), int(ys[k])


def measure(level, room, table, frame_alpha):
    """Each find's visible share and click point, with what is wrong with it."""
    objs = [o for o in table.values() if o.room == room]
    masks = {o.name: mask_of(o) for o in objs}
    if room in ("desk", "bench"):
        area = np.zeros((FIELD_H, FIELD_W), bool)
        area[CLOSEUP_Y0:CLOSEUP_Y0 + CLOSEUP_H, CLOSEUP_X0:CLOSEUP_X0 + CLOSEUP_W] = True
    else:
        area = np.ones((FIELD_H, FIELD_W), bool)
    rows = []
    for k, o in enumerate(objs):
        if o.role != "find":
            continue
        own = masks[o.name] > 0.5
        cover = np.zeros_like(own)
        for later in objs[k + 1:]:
            if later.name in SHOWN_LATER and o.name not in LATER_OVER:
                continue
            if o.name in LATER_OVER and later.name == "crate":
                continue   # the closed crate leaves when the crate is opened
            cover |= masks[later.name] >= 1.0 / 255
        if frame_alpha is not None:
            cover |= frame_alpha >= 1.0 / 255
        visible = own & ~cover & area
        total = int(own.sum())
        share = visible.sum() / total if total else 0.0
        ys, xs = np.nonzero(own)
        box = (xs.min(), ys.min(), xs.max(), ys.max()) if total else (0, 0, 0, 0)
        problems = []
        if share < MIN_VISIBLE:
            problems.append("only %d%% of it can be seen and clicked" % round(100 * share))
        if total and (own & ~area).sum() > 0.05 * total:
            problems.append("part of it lies outside the room's picture")
        note = ""
        bx0, by0, bx1, by1 = INVENTORY_BAND
        band = own.copy()
        band[:by0, :] = False
        band[:, :bx0] = False
        band[:, bx1:] = False
        if total and band.sum() > 0.5 * total:
            note = "under the inventory bar while an item is carried"
        point = deepest_point(visible) if visible.any() else (o.x, o.y)
        rows.append((o, share, point, box, problems, note))
    return rows


def outline(c, o, box, share, point, ok):
    x0, y0, x1, y1 = box
    c.set_line_width(2)
    c.set_source_rgba(0.2, 1, 0.3, 0.95) if ok else c.set_source_rgba(1, 0.2, 0.2, 0.95)
    c.rectangle(x0 - 2.5, y0 - 2.5, x1 - x0 + 5, y1 - y0 + 5)
    c.stroke()
    c.arc(point[0], point[1], 3, 0, 2 * math.pi)
    c.fill()
    P.font(c, 11, bold=True, family="DejaVu Sans")
    label = "%s %d%%" % (o.name, round(100 * share))
    ext = c.text_extents(label)
    c.set_source_rgba(0, 0, 0, 0.7)
    c.rectangle(x0 - 2, y0 - 16, ext.width + 6, 14)
    c.fill()
    c.set_source_rgb(1, 1, 1)
    c.move_to(x0 + 1, y0 - 5)
    c.show_text(label)


def outline_other(c, o):
    s = sprite_of(o)
    w, h = (s.get_width(), s.get_height()) if s is not None else (20, 20)
    w, h = w * o.scale, h * o.scale
    c.save()
    c.translate(o.x, o.y)
    c.rotate(o.angle)
    c.set_line_width(1)
    if o.role == "front":
        c.set_dash([4, 3])
        c.set_source_rgba(0.4, 0.8, 1, 0.8)
    else:
        c.set_source_rgba(1, 0.85, 0.3, 0.8)
    c.rectangle(-w / 2, -h / 2, w, h)
    c.stroke()
    c.restore()


def scene(out, level, room, bg, back, table):
    frame = img("interface/window.png") if back else None
    frame_alpha = P.to_np(frame)[..., 3] if frame is not None else None
    rows = measure(level, room, table, frame_alpha)
    for later in (False, True):
        s, c = backdrop(level, room, bg, back)
        draw_objects(c, table, room, later)
        if frame is not None:
            c.set_source_surface(frame, 0, 0)
            c.paint()
        for o in table.values():
            if o.room == room and o.role != "find":
                outline_other(c, o)
        for o, share, point, box, problems, _ in rows:
            outline(c, o, box, share, point, not problems)
        s.write_to_png(os.path.join(out, "%s_%s%s.png" % (level, room, "_later" if later else "")))
    return rows


def plain_scenes(out):
    """The scenes as a player first sees them, without marks."""
    for level, room, bg, back, table in SCENES:
        s, c = backdrop(level, room, bg, back)
        draw_objects(c, table, room)
        if back:
            c.set_source_surface(img("interface/window.png"), 0, 0)
            c.paint()
        s.write_to_png(os.path.join(out, "%s_%s_plain.png" % (level, room)))


def dialog_screen(out):
    s, c = P.surface(1024, 768)
    c.set_source_surface(img("locations/level1/hall.jpg"), 0, 0)
    c.paint()
    c.set_source_rgba(0, 0, 0, 0.5)
    c.rectangle(0, 0, 1024, 768)
    c.fill()
    par = img("imagesdialog/parchment.png")
    c.set_source_surface(par, 470 - par.get_width() / 2, 250 - par.get_height() / 2)
    c.paint()
    por = img("locations/level1/portrait_butler.png")
    c.set_source_surface(por, 140 - por.get_width() / 2, 330 - por.get_height() / 2)
    c.paint()
    c.set_source_surface(img("imagesdialog/next2.png"), 640, 600)
    c.paint()
    s.write_to_png(os.path.join(out, "dialog_screen.png"))


def main(out):
    os.makedirs(out, exist_ok=True)
    report, failed = [], []
    for level, room, bg, back, table in SCENES:
        for o, share, point, box, problems, note in scene(out, level, room, bg, back, table):
            report.append("%s %s %s visible %d%% click %d %d%s" % (level, room, o.name, round(100 * share), point[0], point[1],
                                                                    (" (" + note + ")") if note else ""))
            failed += ["%s %s: %s" % (level, o.name, p) for p in problems]
    plain_scenes(out)
    dialog_screen(out)
    with open(os.path.join(out, "finds.txt"), "w") as f:
        f.write("\n".join(report) + "\n")
    for line in failed:
        print("preview: " + line)
    print("preview: %d finds measured, pictures and finds.txt in %s" % (len(report), out))
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/velmora-preview"))
