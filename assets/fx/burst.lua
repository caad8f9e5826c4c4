-- A single burst of sparks flying out from the emitter; the effect ends when the last one fades.
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)
SetNumParticles(60)
RequireVelocity()
pAge = Allocate(1)

pPosition:Init(dLocus)
pVelocity:Init(f2dRadius(fRange(60, 180)))
pAge:Init(0)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity * 0.97)
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(Vec3(1, 0.9, 0.6), fFade(pAge, 1, 700, 0)))
pFrame:Anim(fExpire(fLess(700, pAge)))

local fired = false
function Update(seconds)
  if not fired then
    fired = true
    CreateParticles(60)
  elseif GetParticleCount() == 0 then
    Done()
  end
end
