// The particle system with its compiler and library: compiled values, programs, spawning, dying, shared states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/luaparticlesystem/t2dparticlerenderer.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/script/lua/lua.h"

namespace {

// Runs short Lua scripts through a particle system and checks what they leave behind. Load runs
// script text, which compiles Init and Anim statements into programs of steps; CreateParticles
// then fills records from the pool, and Update or Animate moves them on by a number of
// milliseconds. Results come back by three roads: Lua globals set by the script, the compiled
// programs themselves, and the floats of live records. Global gives NaN for a value that is not a
// number.
double Global(TLuaParticleSystem& system, const char* name)
{
  lua_State* L = system.GetState();
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  // NaN equals nothing, so an EXPECT_EQ on a global that the script never set fails instead of
  // passing by luck. Booleans give NaN too, as lua_isnumber accepts only numbers and strings that
  // convert to one.
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : std::nan("");
  // lua_gettable put the value in place of the key, so one pop restores the stack.
  lua_pop(L, 1);
  return value;
}

// Tells a missing global from one that holds something other than a number; Global answers NaN for
// both.
bool IsNil(TLuaParticleSystem& system, const char* name)
{
  lua_State* L = system.GetState();
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  const bool nil = lua_isnil(L, -1);
  lua_pop(L, 1);
  return nil;
}

// A record's floats from the live particle number i.
const float* LiveParticle(TLuaParticleSystem& system, int i)
{
  // Nothing checks the range: i must be below the live count, so the tests assert or arrange that
  // count first.
  auto it = system.GetCollection().GetLive().begin();
  std::advance(it, i);
  return *it;
}

TEST(ParticleCompiler, CompileParamPerValueType)
{
  TLuaParticleSystem system;
  // The result is the width of the value in floats, and the steps are what is left pending for it.
  // Constants fold into one step, so {1, 2} is one step two floats wide, while pPosition + pUp
  // needs both operands and then the add: three steps.
  const struct {
    const char* value;
    double result;  // NaN: no result
    size_t steps;
  } cases[] = {
      {"5", 1, 1},          {"{1, 2}", 2, 1},     {"{1, 2, 3, 4}", 4, 1}, {"{7}", NAN, 0},
      {"{1, 2, 3, 4, 5}", NAN, 0}, {"pColor", 4, 1}, {"'text'", 0, 0},       {"'2.5'", 1, 1},
      {"pPosition + pUp", 2, 3}, {"Vec2(0, 10)", 2, 1}, {"{pScale, 2}", 2, 3},
  };
  for (const auto& c : cases) {
    // The step counts are meant for one case alone, so they hold only if no steps of the case
    // before are still pending.
    system.SetupScript();
    system.Load(std::string("gR = CompileParam(").append(c.value).append(")").c_str());
    const double r = Global(system, "gR");
    // NaN is not even equal to itself, so the cases without a result need a branch of their own.
    if (std::isnan(c.result))
      EXPECT_TRUE(std::isnan(r)) << c.value;
    else
      EXPECT_EQ(r, c.result) << c.value;
    EXPECT_EQ(system.GetStatement().size(), c.steps) << c.value;
  }
}

TEST(ParticleCompiler, CommandsKeepTheirParameterSizes)
{
  TLuaParticleSystem system;
  // Steps lie in the order they run, operands before the command that takes them: pVelocity, the
  // constant, fTimeScale, then the add.
  system.Load("RequireVelocity(); CompileParam(pVelocity + fTimeScale(Vec2(0, 10)))");
  const TParticleProgram& steps = system.GetStatement();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_TRUE(steps[2].node->IsKindOf(&FTimeScale::Create));
  EXPECT_EQ(steps[2].argumentCount, 1);
  // Sizes count floats, not arguments: the Vec2 is one argument of size 2.
  EXPECT_EQ(steps[2].ArgumentSizes()[0], 2);
  EXPECT_TRUE(steps[3].node->IsKindOf(&FAdd::Create));
  EXPECT_EQ(steps[3].argumentCount, 2);
  EXPECT_EQ(steps[3].ArgumentSizes()[0], 2);
  EXPECT_EQ(steps[3].ArgumentSizes()[1], 2);

  // Five parameters take their size bytes from the arena, which never wraps over live steps.
  system.SetupScript();
  // The arena may already hold sizes, so only the growth is compared: five arguments, five bytes.
  const int before = system.GetArenaFill();
  system.Load("CompileParam(fFade(1, 2, 3, 4, Vec2(5, 6)))");
  EXPECT_EQ(system.GetArenaFill(), before + 5);
  const uint8_t* fadeSizes = system.GetStatement().back().ArgumentSizes();
  EXPECT_EQ(fadeSizes[4], 2);
  // The later calls end in a plain number of size 1, where the first ended in a Vec2 of size 2. If
  // their sizes were written over the first step's, the pointer kept above would read 1.
  system.Load("for i = 1, 200 do CompileParam(fFade(1, 2, 3, 4, 5)) end");
  EXPECT_EQ(fadeSizes[4], 2) << "an early step's sizes survive later steps";
}

TEST(ParticleCompiler, MembersAndValueFunctions)
{
  TLuaParticleSystem system;
  FPush<TVec2> locus(TVec2(3, 4));
  // A base of -1 marks a value that has no place in the particle record. The script gets the same
  // -1 from GetParticleMemberParts, along with the true width of 2.
  EXPECT_EQ(system.RegisterValueFunction("dLocus", &locus), -1);
  system.Load("gBase = GetParticleMemberParts(Allocate(3)); gLocusBase, gLocusSize = GetParticleMemberParts(dLocus)");
  EXPECT_EQ(Global(system, "gBase"), 10) << "after the renderer's ten floats";
  EXPECT_EQ(Global(system, "gLocusBase"), -1);
  EXPECT_EQ(Global(system, "gLocusSize"), 2);
  // 10 + 3: the registered function adds no floats to the record.
  EXPECT_EQ(system.GetFloatsPerParticle(), 13);
}

TEST(ParticleCompiler, UnknownCommandsDropTheirStatement)
{
  TDebugLogCapture log;
  TLuaParticleSystem system;
  system.Load("pScale:Anim(CreateValue('fNoSuch', {1}))  pScale:Anim(pScale * 2)");
  EXPECT_TRUE(log.Contains("Type not found: fNoSuch"));
  EXPECT_TRUE(log.Contains("Particle statement dropped"));
  ASSERT_EQ(system.GetAnimProgram().size(), 4u) << "only the second statement, its assignment folded";
  // The cast gives null when the last step is some other node, so the ASSERT must come before the
  // calls on it.
  const auto* assign = dynamic_cast<const FAssignMember*>(system.GetAnimProgram().back().node.get());
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(assign->GetBase(), kParticleScale);
  EXPECT_EQ(assign->GetSize(), 1);
  // A name that looks like script text stays a name.
  system.Load("pScale:Anim(CreateValue(\"x'); gInjected = 1; --\", {}))");
  // Pasted between single quotes into a script, that name would end its string early and go on to
  // set gInjected. The global staying nil shows that it was handled as plain data.
  EXPECT_TRUE(IsNil(system, "gInjected"));
}

TEST(ParticleCompiler, StatementsThatOutgrowTheStackAreRefused)
{
  TDebugLogCapture log;
  TLuaParticleSystem system;
  // 300 pending constants before the command that would take them.
  system.Load("local t = {} for i = 1, 300 do t[i] = 1 end pScale:Anim(CreateValue('fPick', t))");
  EXPECT_TRUE(system.GetAnimProgram().empty());
  EXPECT_TRUE(log.Contains("Particle "));
  // Here the sum grows to the left: each add turns two entries into one before the next pScale is
  // pushed, so 20 adds need no more depth than one. What counts is the number of values waiting,
  // not the length of the statement.
  system.Load("local e = pScale for i = 1, 20 do e = e + pScale end pScale:Anim(e)");
  EXPECT_FALSE(system.GetAnimProgram().empty()) << "a deep chain needs only two entries at a time";
}

TEST(ParticleLibrary, OperatorsBuildTrees)
{
  TLuaParticleSystem system;
  // The pool is sized before the script runs, so Allocate(2) has to widen records that already
  // exist.
  system.SetNumParticles(4);
  system.Load(
      "pVelocity = Allocate(2)\n"
      "pVelocity:Init(Vec2(3, 4))\n"
      "pPosition:Init(-pVelocity)\n"
      "pScale:Init(fLess(pVelocity[1], 5))\n"
      "pColor:Init(Color(1, 1, 1, 1) * 0.5)\n"
      "pFrame:Init(fGreater(pVelocity[2], 5))\n");
  EXPECT_EQ(system.GetInitProgram().empty(), false);
  // The new member laid the pool out again.
  EXPECT_EQ(system.GetCollection().GetStride(), 4 * 12);
  system.CreateParticles(1);
  ASSERT_EQ(system.GetParticleCount(), 1);
  const float* p = LiveParticle(system, 0);
  // Init statements run in script order: pVelocity is already (3, 4) when the position takes its
  // negative.
  EXPECT_EQ(p[0], -3);
  EXPECT_EQ(p[1], -4);
  // Member indices start at 1 as in Lua, and comparisons give 1 or 0: pVelocity[1] is 3, below 5,
  // so the scale is 1; pVelocity[2] is 4, not above 5, so the frame is 0.
  EXPECT_EQ(p[kParticleScale], 1);
  EXPECT_EQ(p[kParticleColor + 3], 0.5f);
  EXPECT_EQ(p[kParticleFrame], 0);
  // The renderer's members take floats 0 to 9, so the first allocated member starts at 10.
  EXPECT_EQ(p[10], 3);
}

TEST(ParticleLibrary, TimeScaledVelocityOverAStep)
{
  TLuaParticleSystem system;
  system.Load(
      "RequireVelocity() SetNumParticles(10)\n"
      "pVelocity:Anim(pVelocity + fTimeScale({0, 100}))\n"
      "pScale:Anim(fAge())\n"
      "pFrame:Init(fAge() + 7)\n"
      "function Update(s) gSeconds = s; if not gSpawned then gSpawned = true; CreateParticles(1) end end\n");
  // One call does both halves of a step: the script's Update spawns the particle, then the anim
  // program already moves it. gSpawned keeps the second call from adding another.
  system.Update(12);
  EXPECT_DOUBLE_EQ(Global(system, "gSeconds"), 0.012);
  ASSERT_EQ(system.GetParticleCount(), 1);
  const float* p = LiveParticle(system, 0);
  // Velocity sits in floats 10 and 11. Its y grows by 100 * 0.012 = 1.2 in a step, and the second
  // step makes it 2.4.
  EXPECT_FLOAT_EQ(p[11], 1.2f);
  EXPECT_EQ(p[kParticleScale], 12) << "fAge is the step's milliseconds in the anim program";
  EXPECT_EQ(p[kParticleFrame], 7) << "and 0 in the init program";
  system.Update(12);
  EXPECT_FLOAT_EQ(p[11], 2.4f);
}

// The step's text is written once for a run of equal steps; every step still reaches the script
// with its own length.
TEST(ParticleLibrary, UpdateSeesEachStepsSeconds)
{
  TLuaParticleSystem system;
  system.Load("function Update(s) gSeconds = s; gCalls = (gCalls or 0) + 1 end\n");
  // 16 comes back after 17 and again after 0, so text left over from an earlier run of steps would
  // show up as a wrong value.
  const int steps[] = {16, 16, 17, 16, 0, 0, 16};
  int calls = 0;
  for (int ms : steps) {
    system.Update(ms);
    EXPECT_DOUBLE_EQ(Global(system, "gSeconds"), ms / 1000.0) << ms;
    // Within a run of equal steps gSeconds would look right even if a call were skipped; only the
    // counter shows that each one arrived.
    EXPECT_EQ(Global(system, "gCalls"), ++calls);
  }
}

TEST(ParticleLibrary, GeneratorAndTimeout)
{
  // The generator keeps its fraction between calls. 25 per second over 12 ms is 0.3, so three
  // calls reach 0.9 and give nothing; after 250 more the total is 253 * 0.3 = 75.9, of which 75
  // have come out.
  TLuaParticleSystem system;
  system.Load(
      "local g = NewParticleGenerator() gA = g(25, 12) + g(25, 12) + g(25, 12) gB = 0\n"
      "for i = 1, 250 do gB = gB + g(25, 12) end gZero = g(0, 12)\n"
      "local t = NewTimeout(0.02) gT1 = t(0.012) and 1 or 0 gT2 = t(0.012) and 1 or 0 gT3 = t(0.012) and 1 or 0");
  EXPECT_EQ(Global(system, "gA"), 0);
  EXPECT_EQ(Global(system, "gB"), 75) << "25 per second over 3.036 s";
  EXPECT_EQ(Global(system, "gZero"), 0);
  // The limit is 0.02 s. The second call brings the time to 0.024 but still answers false; the
  // call after the crossing is the first to answer true. The script turns the answers into 1 and 0
  // because Global reads no booleans.
  EXPECT_EQ(Global(system, "gT1"), 0);
  EXPECT_EQ(Global(system, "gT2"), 0);
  EXPECT_EQ(Global(system, "gT3"), 1);
}

TEST(ParticleSystem, AccumulatorOwesFractions)
{
  TLuaParticleSystem system;
  system.CreateParticles(5);
  EXPECT_EQ(system.GetAccumulator(), 0) << "nothing accumulates before SetNumParticles";
  system.SetNumParticles(10);
  // Particles are made as long as the accumulator is above zero, each costing 1: 2.5, 1.5, 0.5,
  // then -0.5, which makes three.
  system.CreateParticles(2.5f);
  EXPECT_EQ(system.GetParticleCount(), 3);
  EXPECT_FLOAT_EQ(system.GetAccumulator(), -0.5f);
  // -0.5 + 0.4 = -0.1 is still a debt, so nothing is made. The next two calls go to -2.1 and back
  // to -0.1.
  system.CreateParticles(0.4f);
  EXPECT_EQ(system.GetParticleCount(), 3);
  system.CreateParticles(-2);
  system.CreateParticles(2);
  EXPECT_EQ(system.GetParticleCount(), 3) << "a negative rate is paid back first";
  EXPECT_NEAR(system.GetAccumulator(), -0.1f, 1e-5);
  system.CreateParticles(NAN);
  // -0.1 + 1 = 0.9 makes one particle. Had the NaN been added, the sum would have stayed NaN and
  // no later call could have made any.
  system.CreateParticles(1);
  EXPECT_EQ(system.GetParticleCount(), 4) << "NaN leaves the accumulator alone";
}

TEST(ParticleSystem, PoolExhaustionAndReuse)
{
  TLuaParticleSystem system;
  system.Load("SetNumParticles(3) pScale:Anim(pScale + 1)\n"
              "pFrame:Anim(pFrame + fExpire(fLess(2.5, pScale)))");
  system.CreateParticles(3);
  // The address is kept only to be compared later. It names the record first in the live list, and
  // so the first to be freed when all three die in one pass.
  const float* first = LiveParticle(system, 0);
  system.CreateParticles(1);
  EXPECT_EQ(system.GetParticleCount(), 3);
  EXPECT_EQ(system.GetAccumulator(), 0) << "the unit is lost";
  // The scale statement runs before the expiry test, which therefore sees the new value: 2.5 < 2
  // fails in the first pass, 2.5 < 3 holds in the second.
  system.Animate(12);  // scale 2
  system.Animate(12);  // scale 3: all die
  EXPECT_EQ(system.GetParticleCount(), 0);
  system.CreateParticles(1);
  EXPECT_EQ(LiveParticle(system, 0), first) << "the record freed earliest comes back first";
}

TEST(ParticleSystem, SetNumParticlesRefusesBadCounts)
{
  TDebugLogCapture log;
  TLuaParticleSystem system;
  system.SetNumParticles(5);
  // A refused count must leave the pool of 5 as it was. The last value is the largest int, which
  // any multiplication by a record size would overflow.
  for (int n : {-1, TLuaParticleSystem::kMaxParticles + 1, 2147483647}) {
    system.SetNumParticles(n);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 5) << n;
  }
  EXPECT_TRUE(log.Contains("SetNumParticles: -1 particles"));
}

TEST(ParticleSystem, LargeRecordsDoNotAlias)
{
  TLuaParticleSystem system;
  // Ten floats and 125 members of two put gFar at 260 and make the record 264 floats long. Offsets
  // kept in one byte would wrap, 260 to 4 and 263 to 7, and land among the renderer's own floats.
  system.Load("for i = 1, 125 do Allocate(2) end gFar = Allocate(4) SetNumParticles(1)\n"
              "gFar:Init(Color(5, 6, 7, 8)) pScale:Init(2)");
  ASSERT_GT(system.GetFloatsPerParticle(), 256);
  system.CreateParticles(1);
  const float* p = LiveParticle(system, 0);
  EXPECT_EQ(p[kParticleScale], 2);
  EXPECT_EQ(p[260], 5);
  EXPECT_EQ(p[263], 8);
  TDebugLogCapture log;
  system.Load("gRefused = Allocate(200)");
  // 30 * 200 asks for 6000 more floats. The requests that no longer fit are refused with a
  // message, and the record stays within its limit.
  system.Load("for i = 1, 30 do Allocate(200) end");
  EXPECT_LE(system.GetFloatsPerParticle(), TLuaParticleSystem::kMaxRecordFloats);
  EXPECT_TRUE(log.Contains("Allocate: a member of 200 floats"));
}

TEST(ParticleSystem, KeyFramesEndingOnADurationStayInsideTheirArguments)
{
  TLuaParticleSystem system;
  // The first statement leaves a 250-float entry above where the second's arguments end.
  system.Load("gBig = Allocate(250) SetNumParticles(1)\n"
              "pScale:Anim(fPick(1, 1, 1, 1, 1, 1, gBig))\n"
              "pScale:Anim(fPick(gBig, gBig, gBig, fFade(fAge(), gBig, 1)))\n"
              "gSmall = Allocate(1) gSmall:Anim(fFade(5, 1, 2))");
  system.CreateParticles(1);
  system.Update(12);
  const float* p = LiveParticle(system, 0);
  // gSmall lies at 10 + 250 = 260. In fFade(5, 1, 2) the time 5 is past the duration 2 and no key
  // follows, so the value stays at key 1. Reading on for a next key would pick up floats left by
  // the statements before.
  EXPECT_EQ(p[260], 1) << "past its one duration the key holds";
}

TEST(ParticleSystem, AllocateThatWouldOverfillThePoolIsRolledBack)
{
  TDebugLogCapture log;
  TLuaParticleSystem system;
  // 2^18 records of ten floats; 255 more each would pass the pool's bound of 2^26 floats.
  system.Load("SetNumParticles(262144) gRefused = Allocate(255) gNext = GetParticleMemberParts(Allocate(2))");
  // 262144 * 265 is 69,468,160 floats, over the bound of 67,108,864; the 255 new ones alone would
  // still fit, so the ten already there have to be counted. The refusal does not stop the script,
  // which goes on to set gNext.
  EXPECT_TRUE(IsNil(system, "gRefused"));
  EXPECT_TRUE(log.Contains("Allocate: a member of 255 floats refused"));
  EXPECT_EQ(Global(system, "gNext"), 10) << "the refused member took no floats";
  EXPECT_EQ(system.GetFloatsPerParticle(), 12);
  EXPECT_EQ(system.GetCollection().GetCapacity(), 262144);
  system.Load("pScale:Init(3)");
  system.CreateParticles(2);
  system.Update(12);
  // The second record is read on purpose: it is only found in the right place if the stride
  // matches the 12 floats in use after the refusal.
  EXPECT_EQ(LiveParticle(system, 1)[kParticleScale], 3);
}

TEST(ParticleSystem, ScriptErrorsLeaveTheSystemWorking)
{
  TDebugLogCapture log;
  TLuaParticleSystem system;
  // Load succeeds because it only defines Update; the error is raised when the function is called,
  // and ends up in the log.
  EXPECT_TRUE(system.Load("SetNumParticles(2) function Update(s) error('boom') end"));
  system.Update(12);
  EXPECT_TRUE(log.Contains("boom"));
  EXPECT_FALSE(system.Load("no/such/effect.lua"));
  // Indexing the nil global nosuch fails while the argument is still being built, after pScale was
  // read and before Anim is called.
  system.Load("pScale:Anim(pScale + nosuch.field)");
  system.Load("pScale:Anim(pScale * 3)");
  system.CreateParticles(1);
  system.Animate(12);
  // A new particle has scale 1, so the single clean statement gives 1 * 3.
  EXPECT_EQ(LiveParticle(system, 0)[kParticleScale], 3) << "the half-compiled statement went";
}

TEST(ParticleSystem, DoneAndAlpha)
{
  TLuaParticleSystem system;
  system.Load("Done()");
  EXPECT_FALSE(system.IsDone()) << "Load clears done after the script ran";
  system.Load("function Update() Done() end");
  system.Update(12);
  EXPECT_TRUE(system.IsDone());
  // Alpha is clamped to 0..1 rather than refused.
  system.SetAlpha(3);
  EXPECT_EQ(system.GetAlpha(), 1);
  system.SetAlpha(-1);
  EXPECT_EQ(system.GetAlpha(), 0);
}

TEST(ParticleSystem, SharedStateKeepsUpdatesApart)
{
  SetConfig("lpsonescript", "1");
  auto first = std::make_unique<TLuaParticleSystem>();
  auto second = std::make_unique<TLuaParticleSystem>();
  // The setting matters while a system is constructed. Putting it back at once leaves these two
  // sharing and gives later tests their own states, even if an ASSERT below ends this one.
  SetConfig("lpsonescript", "0");
  ASSERT_TRUE(first->IsSharedState());
  EXPECT_EQ(first->GetState(), second->GetState());
  const TString effect = "SetNumParticles(4) function Update(s) CreateParticles(1) end";
  first->Load(effect);
  second->Load(effect);
  // Both scripts define a global Update in the same Lua state, where the second would replace the
  // first. Each system's function is therefore kept under a name with its number.
  const TString one = TString::Format("Update%d", first->GetSystemNumber());
  const TString two = TString::Format("Update%d", second->GetSystemNumber());
  EXPECT_FALSE(IsNil(*second, one.CStr()));
  first->Update(12);
  first->Update(12);
  second->Update(12);
  // CreateParticles takes no system as an argument; it acts on the one being updated, so two calls
  // and one call give 2 and 1.
  EXPECT_EQ(first->GetParticleCount(), 2);
  EXPECT_EQ(second->GetParticleCount(), 1);
  // Destroying one system removes its own function but must leave the shared state alive for the
  // other.
  first.reset();
  EXPECT_TRUE(IsNil(*second, one.CStr()));
  EXPECT_FALSE(IsNil(*second, two.CStr()));
  second->Update(12);
  EXPECT_EQ(second->GetParticleCount(), 2);
  // Functions called when no system is running act on none.
  second->Load("gCount = GetParticleCount()");
  // While Load runs a script, the loading system is the current one, so the count is that of the
  // second system. Its particles outlive the new Load.
  EXPECT_EQ(Global(*second, "gCount"), 2);
}

}  // namespace
