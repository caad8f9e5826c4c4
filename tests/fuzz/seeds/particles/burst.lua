SetNumParticles(20)
pPosition:Init(Vec2(10, 10) + f2dRadius(5))
pUp:Init(f2dRotation(fRange(0, 6.28)))
pColor:Init(fPick(Color(1, 0, 0, 1), Color(0, 1, 0, 1)))
pColor[4]:Anim(0)
pScale:Anim(pScale * 0.9 - -pScale[1] / 10)
pFrame:Anim(fOpenCycle(0, 4, 5) + fClosedCycle({0, 1}, {2, 3}, 3) + fDistance(pPosition, dLocus))
fDebug(pPosition, 1)
function Update(s) if not gDone then Spawn(20) gDone = true end if GetParticleCount() == 0 then Done() end end
function Create() end
