-- The built-in particle library: blend constants, the expression vocabulary and the helpers effect scripts use.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

-- Operators build command trees instead of computing. Binary metamethods get both operands; unary
-- minus is also called with two (the operand and nil), so only the first is kept or "unm" would
-- count two parameters and never match. Order metamethods are here for completeness: the
-- language turns their result into a boolean, so effects compare with fLess and its kin.
local function BinaryOperator(name)
  return function(...) return CreateValue(name, arg) end
end

local function UnaryMinus(value)
  return CreateValue("unm", {value})
end

local function InstallOperators(mt)
  mt.__lt = BinaryOperator("lt")
  mt.__le = BinaryOperator("le")
  mt.__add = BinaryOperator("add")
  mt.__sub = BinaryOperator("sub")
  mt.__div = BinaryOperator("div")
  mt.__mul = BinaryOperator("mul")
  mt.__unm = UnaryMinus
end

ValueMT = {}
InstallOperators(ValueMT)
ValueMT.__index = function(value, key)
  if type(key) == "number" then
    return CreateValue("vindex", {value, key})
  end
  return ValueMT[key]
end

local MemberMT = ParticleMemberMT
InstallOperators(MemberMT)
MemberMT.__index = function(member, key)
  if type(key) == "number" then
    local base, size = GetParticleMemberParts(member)
    return CreateValue("index", {base, key})
  end
  return MemberMT[key]
end
MemberMT.Init = function(member, value)
  local base, size = GetParticleMemberParts(member)
  CompileParameters({CreateValue("assign", {value, base, size})})
  AccumulateInitStream()
end
MemberMT.Anim = function(member, value)
  local base, size = GetParticleMemberParts(member)
  CompileParameters({CreateValue("assign", {value, base, size})})
  AccumulateAnimStream()
end

function CreateValue(name, args)
  return setmetatable({cmd = name, params = args}, ValueMT)
end

function fGreater(a, b)
  return fLess(b, a)
end

function fGreaterEqual(a, b)
  return fLessEqual(b, a)
end

function Init(statement)
  CompileParameters({statement})
  AccumulateInitStream()
end

function Anim(statement)
  CompileParameters({statement})
  AccumulateAnimStream()
end

function CompileParameters(t)
  local sizes = {}
  table.foreachi(t, function(i, value)
    sizes[i] = CompileParam(value)
  end)
  return sizes
end

function Spawn(num)
  CreateParticles(num)
  if Create then
    Create()
  end
end

function Value(x)
  return setmetatable({x}, ValueMT)
end

function Vec2(x, y)
  return setmetatable({x, y}, ValueMT)
end

function Vec3(x, y, z)
  return setmetatable({x, y, z}, ValueMT)
end

function Color(r, g, b, a)
  return setmetatable({r, g, b, a}, ValueMT)
end

function SetBlendMode(mode)
  SetRendererOption1(kBlendMode, mode)
end

-- Whole particles owed for the milliseconds so far at a rate; the remainder carries over.
function NewParticleGenerator()
  local owed = 0
  local generator = function(perSecond, ms)
    owed = owed + ms
    if not (perSecond > 0) then
      return 0
    end
    local n = math.floor(owed / 1000 * perSecond)
    owed = owed - math.floor(n * 1000 / perSecond)
    return n
  end
  ParticlesPerSecond = generator
  return generator
end

function NewTimeout(seconds)
  local remaining = seconds
  return function(elapsed)
    if remaining < 0 then
      return true
    end
    remaining = remaining - elapsed
    return false
  end
end

function SetTexture(texture)
  _SetTexture(texture)
end

function RequireVelocity()
  if not pVelocity then
    pVelocity = Allocate(2)
  end
end

function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update()
end

-- Hooks through which an effect declares its tunable values; in the game they give the defaults.
function GUI_Slider(default)
  return default
end

function GUI_Texture(default)
  return default
end

function GUI_Select(default)
  return default
end

function GUI_PickTexture(default)
  return default
end

function GUI_ColorPick(r, g, b, a)
  return r, g, b, a
end
