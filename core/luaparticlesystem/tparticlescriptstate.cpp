// Script functions of particle systems: each finds the system whose script is running through its state.
#include "core/luaparticlesystem/tparticlescriptstate.h"

#include <cmath>

#include "core/base/debuglog.h"
#include "core/base/trandom.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/script/scriptbind.h"
#include "core/script/tscript.h"

TParticleScriptState::TParticleScriptState() = default;
TParticleScriptState::~TParticleScriptState() = default;

namespace {

TLuaParticleSystem* Current(lua_State* L)
{
  auto* state = static_cast<TParticleScriptState*>(lua_touserdata(L, lua_upvalueindex(1)));
  return state ? state->current : nullptr;
}

float ArgFloat(lua_State* L, int index)
{
  return static_cast<float>(lua_tonumber(L, index));
}

int RandomRange(lua_State* L)
{
  const int64_t a = ScriptArgToInt(L, 1);
  const int64_t b = ScriptArgToInt(L, 2);
  const double u = ParticleUniform53();
  lua_pushnumber(L, static_cast<lua_Number>(a + static_cast<int64_t>(u * static_cast<double>(b - a + 1))));
  return 1;
}

int RandomFloat(lua_State* L)
{
  lua_pushnumber(L, ParticleUniform32());
  return 1;
}

template <int N>
int SetRendererOption(lua_State* L)
{
  TLuaParticleSystem* system = Current(L);
  if (!system)
    return 0;
  float values[4] = {0, 0, 0, 0};
  for (int i = 0; i < N; ++i)
    values[i] = ArgFloat(L, i + 2);
  system->SetRendererOption(ScriptArgToStr(L, 1), values);
  return 0;
}

int SetNumParticles(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->SetNumParticles(ScriptArgToInt(L, 1));
  return 0;
}

int SetTexture(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->SetTextureByName(ScriptArgToStr(L, 1));
  return 0;
}

int CreateParticles(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->CreateParticles(ArgFloat(L, 1));
  return 0;
}

int GetParticleCount(lua_State* L)
{
  TLuaParticleSystem* system = Current(L);
  lua_pushnumber(L, system ? system->GetParticleCount() : 0);
  return 1;
}

int Done(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->Done();
  return 0;
}

int Allocate(lua_State* L)
{
  TLuaParticleSystem* system = Current(L);
  if (!system)
    return 0;
  const int n = ScriptArgToInt(L, 1) & 0xFF;
  const int base = system->Allocate(n);
  if (base < 0)
    return 0;
  PushParticleMember(L, MakeParticleMember(base, n));
  return 1;
}

int GetParticleMemberParts(lua_State* L)
{
  uint32_t member = 0;
  if (!ReadParticleMember(L, 1, &member))
    return 0;
  lua_pushnumber(L, ParticleMemberBase(member));
  lua_pushnumber(L, ParticleMemberSize(member));
  return 2;
}

int CompileParam(lua_State* L)
{
  TLuaParticleSystem* system = Current(L);
  return system ? system->CompileParam(L) : 0;
}

int AccumulateInitStream(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->AccumulateInitStream();
  return 0;
}

int AccumulateAnimStream(lua_State* L)
{
  if (TLuaParticleSystem* system = Current(L))
    system->AccumulateAnimStream();
  return 0;
}

int CreateFx(lua_State* L)
{
  TLuaParticleSystem* system = Current(L);
  if (!system || !system->GetFxHost())
    return 0;
  // A child that shares this state makes itself current while it loads; the rest of the
  // caller's script must still reach the caller.
  auto* state = static_cast<TParticleScriptState*>(lua_touserdata(L, lua_upvalueindex(1)));
  system->GetFxHost()->CreateFx(L);
  if (state)
    state->current = system;
  return 0;
}

void SetGlobalClosure(lua_State* L, const char* name, lua_CFunction function, void* upvalue)
{
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, upvalue);
  lua_pushcclosure(L, function, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

void BindParticleRandomFunctions(lua_State* L)
{
  lua_register(L, "RandomRange", RandomRange);
  lua_register(L, "RandomFloat", RandomFloat);
}

void BindParticleSystemFunctions(lua_State* L, TParticleScriptState* state)
{
  static const struct {
    const char* name;
    lua_CFunction function;
  } kFunctions[] = {
      {"SetRendererOption1", &SetRendererOption<1>},
      {"SetRendererOption2", &SetRendererOption<2>},
      {"SetRendererOption3", &SetRendererOption<3>},
      {"SetRendererOption4", &SetRendererOption<4>},
      {"SetNumParticles", &SetNumParticles},
      {"_SetTexture", &SetTexture},
      {"CreateParticles", &CreateParticles},
      {"GetParticleCount", &GetParticleCount},
      {"Done", &Done},
      {"Allocate", &Allocate},
      {"CompileParam", &CompileParam},
      {"GetParticleMemberParts", &GetParticleMemberParts},
      {"AccumulateInitStream", &AccumulateInitStream},
      {"AccumulateAnimStream", &AccumulateAnimStream},
      {"CreateFx", &CreateFx},
  };
  for (const auto& entry : kFunctions)
    SetGlobalClosure(L, entry.name, entry.function, state);
}

void PushParticleMember(lua_State* L, uint32_t member)
{
  lua_pushboxedpointer(L, reinterpret_cast<void*>(static_cast<uintptr_t>(member)));
  lua_pushliteral(L, "ParticleMemberMT");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

bool ReadParticleMember(lua_State* L, int index, uint32_t* member)
{
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
    return false;
  lua_pushliteral(L, "ParticleMemberMT");
  lua_gettable(L, LUA_GLOBALSINDEX);
  const bool isMember = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  if (!isMember)
    return false;
  *member = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
  return true;
}
