// The script state of particle systems and the script functions bound in it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/script/lua/lua.h"

class TLuaParticleSystem;
class TScript;

// One per script state; shared by every system in the shared-state mode. Bound functions reach
// their system through it, so they always act on the system whose script is running and never
// on one that has gone.
struct TParticleScriptState {
  TParticleScriptState();
  ~TParticleScriptState();

  std::unique_ptr<TScript> script;
  TLuaParticleSystem* current = nullptr;
  int users = 0;
};

// "RandomRange" and "RandomFloat" on the shared generator.
void BindParticleRandomFunctions(lua_State* L);
// The system's script functions; runs inside a protected call.
void BindParticleSystemFunctions(lua_State* L, TParticleScriptState* state);
// A boxed member with the metatable "ParticleMemberMT"; runs in script context.
void PushParticleMember(lua_State* L, uint32_t member);
// The packed member of a boxed member at index; false for any other value.
bool ReadParticleMember(lua_State* L, int index, uint32_t* member);
