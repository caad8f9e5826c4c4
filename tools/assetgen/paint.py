"""Drawing helpers shared by the asset generators: cairo surfaces, numpy noise, blur and soft shadows."""
import math
import os

import cairo
import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    return s, cairo.Context(s)


def to_np(s):
    """Premultiplied BGRA bytes of a surface as a float array (h, w, 4) in 0..1."""
    s.flush()
    w, h, stride = s.get_width(), s.get_height(), s.get_stride()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride // 4, 4)[:, :w, :]
    return buf.astype(np.float32) / 255.0


def from_np(a):
    h, w = a.shape[:2]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    data = np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8)
    # Premultiplied alpha must not be below a colour channel, or cairo shows garbage.
    data[..., :3] = np.minimum(data[..., :3], data[..., 3:4])
    view = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride // 4, 4)
    view[:, :w, :] = data
    s.mark_dirty()
    return s


def save(s, rel):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    s.write_to_png(path)
    return path


def rng(seed):
    return np.random.default_rng(seed)


def value_noise(w, h, cell, seed, octaves=4, persistence=0.5):
    """Fractal value noise in 0..1, smooth-step interpolated."""
    r = rng(seed)
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    c = float(cell)
    for _ in range(octaves):
        gw, gh = int(w / c) + 3, int(h / c) + 3
        grid = r.random((gh, gw)).astype(np.float32)
        ys = np.arange(h, dtype=np.float32) / c
        xs = np.arange(w, dtype=np.float32) / c
        y0 = ys.astype(int)
        x0 = xs.astype(int)
        fy = ys - y0
        fx = xs - x0
        fy = fy * fy * (3 - 2 * fy)
        fx = fx * fx * (3 - 2 * fx)
        a = grid[y0][:, x0]
        b = grid[y0][:, x0 + 1]
        cc = grid[y0 + 1][:, x0]
        d = grid[y0 + 1][:, x0 + 1]
        top = a + (b - a) * fx[None, :]
        bot = cc + (d - cc) * fx[None, :]
        total += amp * (top + (bot - top) * fy[:, None])
        norm += amp
        amp *= persistence
        c = max(c / 2.0, 1.0)
    return total / norm


def box_blur(a, r, passes=3):
    """Separable box blur repeated, close to a gaussian; works on (h, w) or (h, w, c)."""
    r = int(r)
    if r < 1:
        return a
    out = a.astype(np.float32)
    for _ in range(passes):
        for axis in (0, 1):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r + 1, r)
            p = np.pad(out, pad, mode="edge")
            c = np.cumsum(p, axis=axis)
            n = out.shape[axis]
            hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            out = (hi - lo) / (2 * r + 1)
    return out


def blurred(s, r):
    return from_np(box_blur(to_np(s), r))


def shadow_from(shape_surface, r, opacity, dx=0, dy=0, color=(0.0, 0.0, 0.0)):
    """A soft shadow surface made from the alpha of a shape surface."""
    a = to_np(shape_surface)[..., 3]
    a = box_blur(a, r) * opacity
    h, w = a.shape
    out = np.zeros((h, w, 4), np.float32)
    out[..., 0] = color[2] * a
    out[..., 1] = color[1] * a
    out[..., 2] = color[0] * a
    out[..., 3] = a
    if dx or dy:
        out = np.roll(out, (int(dy), int(dx)), axis=(0, 1))
    return from_np(out)


def paint_surface(ctx, s, x=0, y=0, alpha=1.0, op=None):
    ctx.save()
    if op is not None:
        ctx.set_operator(op)
    ctx.set_source_surface(s, x, y)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def rgb(hexstr):
    hexstr = hexstr.lstrip("#")
    return tuple(int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def shade(c, f):
    return tuple(max(0.0, min(1.0, v * f)) for v in c)


def lin(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        if len(col) == 3:
            g.add_color_stop_rgb(off, *col)
        else:
            g.add_color_stop_rgba(off, *col)
    return g


def rad(cx, cy, r0, r1, stops, cx1=None, cy1=None):
    g = cairo.RadialGradient(cx if cx1 is None else cx1, cy if cy1 is None else cy1, r0, cx, cy, r1)
    for off, col in stops:
        if len(col) == 3:
            g.add_color_stop_rgb(off, *col)
        else:
            g.add_color_stop_rgba(off, *col)
    return g


def rrect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def texture_multiply(s, noise, strength, mask_alpha=True):
    """Darkens or lightens colour by a noise field around 1.0, keeping alpha."""
    a = to_np(s)
    f = 1.0 + (noise[..., None] - 0.5) * 2.0 * strength
    a[..., :3] = np.minimum(a[..., :3] * f, a[..., 3:4])
    return from_np(a)


def grain(s, seed, strength=0.06, cell=1.5):
    h, w = s.get_height(), s.get_width()
    n = value_noise(w, h, cell, seed, octaves=2)
    n2 = value_noise(w, h, 24, seed + 7, octaves=4)
    return texture_multiply(s, 0.65 * n + 0.35 * n2, strength)


def vignette(s, strength=0.45, cx=None, cy=None, power=2.2):
    a = to_np(s)
    h, w = a.shape[:2]
    cx = w / 2 if cx is None else cx
    cy = h / 2 if cy is None else cy
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt(((xs - cx) / (w * 0.62)) ** 2 + ((ys - cy) / (h * 0.62)) ** 2)
    f = 1.0 - strength * np.clip(d, 0, 1.4) ** power
    a[..., :3] *= np.clip(f, 0, 1)[..., None]
    return from_np(a)


def light_pool(s, cx, cy, radius, color, strength):
    """Adds a warm pool of light (screen-like) to an opaque picture."""
    a = to_np(s)
    h, w = a.shape[:2]
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt((xs - cx) ** 2 + (ys - cy) ** 2) / radius
    f = np.clip(1.0 - d, 0, 1) ** 2 * strength
    col = np.array([color[2], color[1], color[0]], np.float32)
    a[..., :3] = a[..., :3] + (a[..., 3:4] - a[..., :3]) * (f[..., None] * col[None, None, :])
    return from_np(a)


def painterly(s, seed, strength=0.5):
    """Soft brush look: blends a slightly blurred copy through a noise mask."""
    a = to_np(s)
    b = box_blur(a, 2, passes=2)
    h, w = a.shape[:2]
    m = value_noise(w, h, 9, seed, octaves=3)[..., None] * strength
    out = a * (1 - m) + b * m
    return from_np(out)


def crop(s, x, y, w, h):
    out, c = surface(w, h)
    c.set_source_surface(s, -x, -y)
    c.paint()
    return out


def font(ctx, size, bold=False, italic=False, family="DejaVu Serif"):
    ctx.select_font_face(family, cairo.FONT_SLANT_ITALIC if italic else cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)


def text_center(ctx, txt, cx, cy):
    ext = ctx.text_extents(txt)
    ctx.move_to(cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing)
    return ext


def write_text(rel, content):
    """Writes a level or data file without a final line feed."""
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(content.rstrip("\n"))
    return path


def save_jpg(s, rel, quality=88):
    """Opaque full-screen pictures go out as JPEG, so the tree stays small."""
    from PIL import Image
    a = to_np(s)
    rgb = np.clip(a[..., [2, 1, 0]] * 255.0 + 0.5, 0, 255).astype(np.uint8)
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(rgb, "RGB").save(path, "JPEG", quality=quality, optimize=True)
    return path


def load(path):
    """Reads a PNG or JPEG back into a cairo surface (for previews and for crops of made pictures)."""
    from PIL import Image
    im = Image.open(path).convert("RGBA")
    a = np.asarray(im).astype(np.float32) / 255.0
    out = np.empty_like(a)
    out[..., 0] = a[..., 2] * a[..., 3]
    out[..., 1] = a[..., 1] * a[..., 3]
    out[..., 2] = a[..., 0] * a[..., 3]
    out[..., 3] = a[..., 3]
    return from_np(out)


def relight(s, cx, cy, w, h, ops):
    """A sprite lit as the room around it is: placed with its centre at (cx, cy) on a clear picture of
    the room's size, the room's light steps applied (each takes and answers a surface), cut out again."""
    sw, sh = s.get_width(), s.get_height()
    x0, y0 = int(round(cx - sw / 2)), int(round(cy - sh / 2))
    room, c = surface(w, h)
    c.set_source_surface(s, x0, y0)
    c.paint()
    for op in ops:
        room = op(room)
    return crop(room, x0, y0, sw, sh)


def trim(s):
    """Cuts away fully clear rows and columns, as many from each side as from its opposite one, so
    the picture keeps its centre (scene objects are placed by their centres) and draws fewer pixels."""
    a = to_np(s)[..., 3] > 0
    if not a.any():
        return s
    h, w = a.shape
    rows, cols = np.nonzero(a.any(axis=1))[0], np.nonzero(a.any(axis=0))[0]
    dy = min(rows[0], h - 1 - rows[-1])
    dx = min(cols[0], w - 1 - cols[-1])
    return crop(s, dx, dy, w - 2 * dx, h - 2 * dy)
