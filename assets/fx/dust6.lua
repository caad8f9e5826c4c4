-- Dust drifting in the moonlight that falls through the window (one of seven patches along the beam).
SetTexture("mote.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(30)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(0.8)

pPosition:Init(dLocus + f2dRadius(fRange(0, 76)))
pVelocity:Init(f2dRadius(fRange(2, 6)) + dUp * 1.0)
pColor:Init(fPick(Color(0.85, 0.9, 1, 1), Color(1, 0.95, 0.85, 1)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 1500, 0.35, 2500, 0)))
pScale:Anim(fFade(pAge, 0.8, 4000, 0.8))
pFrame:Anim(fExpire(fLess(4000, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end