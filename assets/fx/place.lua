-- The place marker: a slow glint that comes and goes on something worth a closer look.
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
end