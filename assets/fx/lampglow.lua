-- The desk lamp's warm glow: soft motes of light that swell and fade round the bulb (drawn at 3x).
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
end