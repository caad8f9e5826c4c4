-- Pipe smoke curling up from the ashtray on the menu's side table.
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
end