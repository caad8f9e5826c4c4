"""Particle effects of the menu and the level (pipe smoke, dust in the moonlight, the lamp's glow, the
place marker's glint) and the soft textures they use."""
import math

import numpy as np

import paint as P


def soft_disc(size, power, colour=(1, 1, 1)):
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.sqrt((xs - size / 2 + 0.5) ** 2 + (ys - size / 2 + 0.5) ** 2) / (size / 2)
    a = np.clip(1 - d, 0, 1) ** power
    out = np.zeros((size, size, 4), np.float32)
    out[..., 0] = colour[2] * a
    out[..., 1] = colour[1] * a
    out[..., 2] = colour[0] * a
    out[..., 3] = a
    return P.from_np(out)


def smoke_puff(size=64):
    n = P.value_noise(size, size, 10, 700, octaves=3)
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.sqrt((xs - size / 2 + 0.5) ** 2 + (ys - size / 2 + 0.5) ** 2) / (size / 2)
    a = np.clip(1 - d, 0, 1) ** 1.5 * (0.5 + 0.5 * n)
    out = np.zeros((size, size, 4), np.float32)
    out[..., :3] = a[..., None] * 0.85
    out[..., 3] = a
    return P.from_np(out)


def glint(size=32):
    s, c = P.surface(size, size)
    h = size / 2
    c.set_source(P.rad(h, h, 0, h, [(0, (1, 1, 0.9, 1)), (0.25, (1, 0.9, 0.6, 0.5)), (1, (1, 0.8, 0.4, 0))]))
    c.paint()
    c.set_source_rgba(1, 1, 0.9, 0.9)
    for a in (0, math.pi / 2):
        c.save()
        c.translate(h, h)
        c.rotate(a)
        c.move_to(-h, 0)
        c.line_to(0, -1.2)
        c.line_to(h, 0)
        c.line_to(0, 1.2)
        c.close_path()
        c.fill()
        c.restore()
    return s


LAMPGLOW = """-- The desk lamp's warm glow: soft motes of light that swell and fade round the bulb (drawn at 3x).
SetTexture("glow.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(40)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(14)

pPosition:Init(dLocus + f2dRadius(fRange(0, 5)))
pVelocity:Init(f2dRadius(4))
pColor:Init(fPick(Color(1, 0.8, 0.45, 1), Color(1, 0.9, 0.6, 1), Color(1, 0.7, 0.35, 1)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 600, 0.5, 1200, 0)))
pScale:Anim(fFade(pAge, 1.2, 1800, 2.4))
pFrame:Anim(fExpire(fLess(1800, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end"""

PLACE = """-- The place marker: a slow glint that comes and goes on something worth a closer look.
SetTexture("glint.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(8)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(1.4)

pPosition:Init(dLocus + f2dRadius(fRange(0, 34)))
pVelocity:Init(f2dRadius(2))
pColor:Init(Color(1, 0.95, 0.75, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 350, 1, 650, 0)))
pScale:Anim(fFade(pAge, 0.2, 350, 1.1, 650, 0.2))
pFrame:Anim(fExpire(fLess(1000, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end"""

SMOKE = """-- Pipe smoke curling up from the ashtray on the menu's side table.
SetTexture("smoke.png")
SetBlendMode(kBlendNormal)
SetNumParticles(60)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(3)

pPosition:Init(dLocus + f2dRadius(2))
pVelocity:Init(dUp * 22 + f2dRadius(fRange(2, 7)))
pColor:Init(fPick(Color(0.8, 0.8, 0.82, 1), Color(0.7, 0.7, 0.75, 1)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 500, 0.3, 3600, 0)))
pScale:Anim(fFade(pAge, 0.25, 4000, 1.5))
pFrame:Anim(fExpire(fLess(4000, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end"""

DUST = """-- Dust drifting in the moonlight that falls through the window (one of seven patches along the beam).
SetTexture("mote.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(%(count)d)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(%(rate)s)

pPosition:Init(dLocus + f2dRadius(fRange(0, %(spread)d)))
pVelocity:Init(f2dRadius(fRange(2, 6)) + dUp * %(lift)s)
pColor:Init(fPick(Color(0.85, 0.9, 1, 1), Color(1, 0.95, 0.85, 1)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 1500, %(alpha)s, 2500, 0)))
pScale:Anim(fFade(pAge, %(scale)s, 4000, %(scale)s))
pFrame:Anim(fExpire(fLess(4000, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end"""


def build():
    P.save(soft_disc(32, 2.0), "fx/glow.png")
    P.save(soft_disc(8, 1.2), "fx/mote.png")
    P.save(smoke_puff(), "fx/smoke.png")
    P.save(glint(), "fx/glint.png")
    P.write_text("fx/lampglow.lua", LAMPGLOW)
    P.write_text("fx/place.lua", PLACE)
    P.write_text("fx/gunsmoke.lua", SMOKE)
    for k in range(7):
        P.write_text("fx/dust%d.lua" % k, DUST % {
            "count": 30, "rate": "%.1f" % (0.8 + 0.6 * (k % 3)), "spread": 40 + 6 * k, "lift": "%.1f" % (1 + (k % 2)),
            "alpha": "%.2f" % (0.35 + 0.05 * (k % 3)), "scale": "%.1f" % (0.8 + 0.2 * (k % 2))})


if __name__ == "__main__":
    build()
