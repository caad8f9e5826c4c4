// The particle program compiler: members, script values compiled to steps, statements filed into programs.
#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "core/base/debuglog.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/luaparticlesystem/tparticlescriptstate.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tscript.h"

namespace {

// The constant's floats sit in its node: FPush keeps exactly its value.
void MarkConstant(TStreamEntry* step, int n)
{
  step->constant = n == 1 ? &static_cast<FPush<float>*>(step->node.get())->GetValue()
                   : n == 2 ? &static_cast<FPush<TVec2>*>(step->node.get())->GetValue().x
                   : n == 3 ? &static_cast<FPush<TVec3>*>(step->node.get())->GetValue().x
                            : &static_cast<FPush<TVec4>*>(step->node.get())->GetValue().x;
  step->constantSize = static_cast<uint8_t>(n);
}

}  // namespace

void TLuaParticleSystem::RegisterFactory(const TString& name, TParticleFactory factory)
{
  factories_[name] = factory;
  if (TScript* script = GetScript()) {
    LuaStackGuard guard(script->GetState());
    script->DoLuaString(
        TString::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr()));
  }
}

std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateValueNode(const TString& name)
{
  auto found = factories_.find(name);
  if (found != factories_.end())
    return found->second();
  // The name came from a script: it is handed to the error handler as a value, never spliced
  // into script text.
  if (lua_State* L = GetState()) {
    LuaStackGuard guard(L);
    const TString text = TString::Format("Type not found: %s", name.CStr());
    ScriptProtect(L, 0, 0, [&text](lua_State* s) {
      lua_pushliteral(s, "_ALERT");
      lua_gettable(s, LUA_GLOBALSINDEX);
      if (!lua_isfunction(s, -1))
        return;
      LuaPushString(s, text);
      lua_call(s, 1, 0);
    });
  }
  return nullptr;
}

int TLuaParticleSystem::RegisterValueFunction(const TString& name, TParticleFunction* node)
{
  if (!node)
    return 0;
  valueFunctions_.push_back(node);
  const int k = static_cast<int>(valueFunctions_.size());
  node->SetName(name);
  if (lua_State* L = GetState()) {
    LuaStackGuard guard(L);
    const uint32_t member = MakeParticleMember(-k, node->GetResultSize(0, nullptr));
    ScriptProtect(L, 0, 0, [&name, member](lua_State* s) {
      LuaPushString(s, name);
      PushParticleMember(s, member);
      lua_settable(s, LUA_GLOBALSINDEX);
    });
  }
  return -k;
}

int TLuaParticleSystem::Allocate(int n)
{
  if (floatsPerParticle_ + n > kMaxRecordFloats ||
      static_cast<int>(memberSizes_.size()) >= TParticleContext::kMaxMembers) {
    DebugLog("Allocate: a member of %d floats after %d floats in %d members refused", n, floatsPerParticle_,
             static_cast<int>(memberSizes_.size()));
    return -1;
  }
  const int base = floatsPerParticle_;
  floatsPerParticle_ += n;
  memberSizes_.push_back(static_cast<uint8_t>(n));
  // Records already laid out are too short for the new member: lay the pool out again. A pool
  // that would grow too large keeps its records, so the member must not exist either.
  const int capacity = PoolCapacity();
  if (capacity > 0 && !SetNumParticles(capacity)) {
    floatsPerParticle_ = base;
    memberSizes_.pop_back();
    DebugLog("Allocate: a member of %d floats refused: the pool of %d particles would be too large", n, capacity);
    return -1;
  }
  return base;
}

uint8_t* TLuaParticleSystem::ArenaBytes(int n)
{
  if (n > kArenaBlock)
    return nullptr;
  if (arena_.empty() || arenaFill_ + n > kArenaBlock) {
    arena_.push_back(std::make_unique<uint8_t[]>(kArenaBlock));
    arenaFill_ = 0;
  }
  uint8_t* bytes = arena_.back().get() + arenaFill_;
  arenaFill_ += n;
  return bytes;
}

int TLuaParticleSystem::CompileParam(lua_State* L)
{
  const int type = lua_type(L, 1);
  if (type == LUA_TTABLE) {
    const int n = lua_maxn(L, 1);
    bool allNumbers = true;
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, 1, i);
      const bool number = lua_isnumber(L, -1) != 0;
      lua_pop(L, 1);
      if (!number) {
        allNumbers = false;
        break;
      }
    }
    lua_pushliteral(L, "cmd");
    lua_rawget(L, 1);
    const bool noCommand = lua_isnil(L, -1);
    TString name = ScriptArgToStr(L, -1);
    lua_pop(L, 1);

    if (noCommand && allNumbers) {
      float v[4] = {0, 0, 0, 0};
      if (n < 2 || n > 4)
        return 0;
      for (int i = 0; i < n; ++i) {
        lua_rawgeti(L, 1, i + 1);
        v[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
      }
      TStreamEntry step;
      if (n == 2)
        step.node = std::make_shared<FPush<TVec2>>(TVec2(v[0], v[1]));
      else if (n == 3)
        step.node = std::make_shared<FPush<TVec3>>(TVec3(v[0], v[1], v[2]));
      else
        step.node = std::make_shared<FPush<TVec4>>(TVec4(v[0], v[1], v[2], v[3]));
      MarkConstant(&step, n);
      statement_.push_back(std::move(step));
      lua_pushnumber(L, n);
      return 1;
    }

    int k = 0;
    if (name.Length() > 0) {
      lua_pushliteral(L, "params");
      lua_rawget(L, 1);
      k = lua_maxn(L, -1);
    } else {
      lua_pushvalue(L, 1);
      k = n;
      name = "fVec";
    }
    // Compile the parameters (their steps come first); the table of their sizes stays on top.
    const int params = lua_gettop(L);
    lua_pushliteral(L, "CompileParameters");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, params);
    lua_call(L, 1, 1);
    const int sizes = lua_gettop(L);

    if (k < 0 || k > TValueStackStorage::kMaxEntries) {
      DebugLog("Particle command %s with %d parameters cannot be compiled", name.CStr(), k);
      statementBroken_ = true;
      return 0;
    }
    std::shared_ptr<TParticleFunction> node = CreateValueNode(name);
    if (!node) {
      statementBroken_ = true;
      return 0;
    }
    TStreamEntry step;
    step.argumentCount = static_cast<uint8_t>(k);
    uint8_t* bytes = step.inlineSizes;
    if (k > 3) {
      bytes = ArenaBytes(k);
      step.sizes = bytes;
    }
    for (int i = 0; i < k; ++i) {
      double size = 0.0;
      if (lua_istable(L, sizes)) {
        lua_rawgeti(L, sizes, i + 1);
        size = lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
      bytes[i] = (size >= 0 && size < 256) ? static_cast<uint8_t>(size) : 0;
    }
    const int result = node->GetResultSize(k, bytes);
    step.node = std::move(node);
    statement_.push_back(std::move(step));
    lua_pushnumber(L, result);
    return 1;
  }
  if (lua_isnumber(L, 1)) {
    TStreamEntry step;
    step.node = std::make_shared<FPush<float>>(static_cast<float>(lua_tonumber(L, 1)));
    MarkConstant(&step, 1);
    statement_.push_back(std::move(step));
    lua_pushnumber(L, 1);
    return 1;
  }
  uint32_t member = 0;
  if (type == LUA_TUSERDATA && ReadParticleMember(L, 1, &member)) {
    TStreamEntry step;
    step.node = std::make_shared<FGetParticleParam>(member);
    step.inlineSizes[0] = static_cast<uint8_t>(ParticleMemberBase(member) & 0xFF);
    step.inlineSizes[1] = static_cast<uint8_t>(ParticleMemberSize(member));
    if (ParticleMemberBase(member) >= 0 && ParticleMemberSize(member) > 0) {
      step.memberBase = ParticleMemberBase(member);
      step.memberSize = static_cast<uint8_t>(ParticleMemberSize(member));
    }
    statement_.push_back(std::move(step));
    lua_pushnumber(L, ParticleMemberSize(member));
    return 1;
  }
  lua_pushnumber(L, 0);
  return 1;
}

namespace {

// A constant whole number that an assignment reads as its base or size, or -1.
int ConstantStep(const TStreamEntry& step)
{
  const auto* push = dynamic_cast<const FPush<float>*>(step.node.get());
  if (!push || step.argumentCount != 0)
    return -1;
  const float v = push->GetValue();
  return v >= 0 && v <= 65535 && v == static_cast<float>(static_cast<int>(v)) ? static_cast<int>(v) : -1;
}

// Two constant pushes followed by a plain three-argument assignment.
bool FoldsIntoAssignment(const TParticleProgram& steps, size_t i)
{
  const TStreamEntry& assign = steps[i + 2];
  return assign.argumentCount == 3 && assign.node && assign.node->IsKindOf(&FAssign::Create) &&
         !dynamic_cast<const FAssignMember*>(assign.node.get()) && ConstantStep(steps[i]) >= 0 &&
         ConstantStep(steps[i + 1]) >= 0;
}

// Exactly these classes (not kinds derived from them) are run by the program loop itself.
void MarkInline(TStreamEntry* step)
{
  const TParticleFunction* node = step->node.get();
  if (!node || step->constantSize || step->memberSize)
    return;
  const std::type_info& type = typeid(*node);
  if (type == typeid(FAdd))
    step->inlineKind = TStreamEntry::kAdd;
  else if (type == typeid(FTimeScale))
    step->inlineKind = TStreamEntry::kTimeScale;
  else if (type == typeid(FAge))
    step->inlineKind = TStreamEntry::kAge;
  else if (type == typeid(FLt))
    step->inlineKind = TStreamEntry::kLt;
  else if (type == typeid(FExpire))
    step->inlineKind = TStreamEntry::kExpire;
  else if (type == typeid(FAlpha))
    step->inlineKind = TStreamEntry::kAlpha;
  else if (type == typeid(FFade))
    step->inlineKind = TStreamEntry::kFade;
}

}  // namespace

void TLuaParticleSystem::AccumulateInitStream()
{
  Accumulate(&initStream_, "init");
}

void TLuaParticleSystem::AccumulateAnimStream()
{
  Accumulate(&animStream_, "anim");
}

void TLuaParticleSystem::Accumulate(TParticleProgram* program, const char* which)
{
  if (statementBroken_) {
    DebugLog("Particle statement dropped from the %s program: a command could not be compiled", which);
    statement_.clear();
    statementBroken_ = false;
    return;
  }
  // The value stack's bound, checked here so that no run can outgrow it.
  std::vector<int> entries;
  int floats = 0;
  for (const TStreamEntry& step : statement_) {
    const int k = std::min<int>(step.argumentCount, static_cast<int>(entries.size()));
    for (int i = 0; i < k; ++i) {
      floats -= entries.back();
      entries.pop_back();
    }
    const int size = step.node->GetResultSize(step.argumentCount, step.ArgumentSizes());
    if (size > 0) {
      entries.push_back(size);
      floats += size;
    }
    if (static_cast<int>(entries.size()) > TValueStackStorage::kMaxEntries || floats > TValueStackStorage::kMaxFloats) {
      DebugLog("Particle statement dropped from the %s program: it needs more than %d values or %d floats", which,
               TValueStackStorage::kMaxEntries, TValueStackStorage::kMaxFloats);
      statement_.clear();
      return;
    }
  }
  for (size_t i = 0; i < statement_.size(); ++i) {
    if (i + 2 < statement_.size() && FoldsIntoAssignment(statement_, i)) {
      TStreamEntry fused;
      fused.node = std::make_shared<FAssignMember>(ConstantStep(statement_[i]), ConstantStep(statement_[i + 1]));
      fused.argumentCount = 1;
      fused.inlineSizes[0] = statement_[i + 2].ArgumentSizes()[0];
      fused.inlineKind = TStreamEntry::kAssignMember;
      fused.assignBase = ConstantStep(statement_[i]);
      fused.assignSize = ConstantStep(statement_[i + 1]);
      program->push_back(std::move(fused));
      i += 2;
      continue;
    }
    MarkInline(&statement_[i]);
    program->push_back(std::move(statement_[i]));
  }
  statement_.clear();
}
