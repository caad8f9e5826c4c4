-- A fountain of warm sparks rising from the emitter, falling back, fading and growing as they age.
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(400)
RequireVelocity()
pAge = Allocate(1)

local rate = GUI_Slider(150)

pPosition:Init(dLocus)
pVelocity:Init(f2dRadius(40) + dUp * 160)
pColor:Init(fPick(Color(1, 0.85, 0.4, 1), Color(1, 0.6, 0.2, 1), Color(1, 1, 0.8, 1)))
SetUpGravity(140)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 1200, 1, 800, 0)))
pScale:Anim(fFade(pAge, 0.6, 2000, 1.8))
pFrame:Anim(fExpire(fLess(2000, pAge)))

local generator = NewParticleGenerator()
function Update(seconds)
  CreateParticles(generator(rate, seconds * 1000))
end
