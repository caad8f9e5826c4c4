// Precomputed particle programs against the general run loop: the same records, bit for bit, for the
// game's effects and for random effects (members of every size, every inline kind nested at random,
// fades with odd and mismatched keys, expiry, nodes the fast path does not know, members allocated
// late, systems set up anew), and which programs get a precomputed form at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/trandom.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlefunction.h"

namespace {

struct TRunResult {
  std::vector<float> states;  // every live record, in list order, after every few steps
  std::vector<long> slots;    // where each of those records is in the pool: reuse order shows here
  std::vector<int> live;
  bool fastInit = false, fastAnim = false;
};

int RecordLength(TLuaParticleSystem& system) { return system.GetCollection().GetStride() / 4; }

// Runs the effect for the steps given (elapsed milliseconds), in the system given or a fresh one.
TRunResult RunEffect(const std::string& effect, bool fast, const std::vector<int>& steps,
                     TLuaParticleSystem* reused = nullptr)
{
  TLuaParticleSystem::SetFastPrograms(fast);
  TLuaParticleSystem fresh;
  TLuaParticleSystem& system = reused ? *reused : fresh;
  if (reused)
    system.SetupScript();
  TRandom random;
  random.Seed(20240611);
  SetParticleRandom(&random);
  TRunResult out;
  EXPECT_TRUE(system.Load(effect.c_str()));
  for (size_t i = 0; i < steps.size(); ++i) {
    system.Update(steps[i]);
    if (i % 4 != 3 && i + 1 != steps.size())
      continue;
    const TParticleCollection& pool = system.GetCollection();
    const int floats = pool.GetStride() / 4;
    for (const float* p : pool.GetLive()) {
      out.states.insert(out.states.end(), p, p + floats);
      out.slots.push_back(static_cast<long>(p - pool.GetStorage()) / floats);
    }
    out.live.push_back(system.GetParticleCount());
  }
  TFastProgram probe;
  out.fastInit = BuildFastProgram(system.GetInitProgram(), RecordLength(system), &probe);
  out.fastAnim = BuildFastProgram(system.GetAnimProgram(), RecordLength(system), &probe);
  SetParticleRandom(nullptr);
  TLuaParticleSystem::SetFastPrograms(true);
  return out;
}

// Both ways give the same records; true when the fast way had anything to do.
bool ExpectSameRecords(const std::string& effect, const std::vector<int>& steps,
                       TLuaParticleSystem* reused = nullptr)
{
  const TRunResult fast = RunEffect(effect, true, steps, reused);
  const TRunResult plain = RunEffect(effect, false, steps);
  EXPECT_EQ(fast.live, plain.live);
  EXPECT_EQ(fast.slots, plain.slots);
  EXPECT_EQ(fast.states.size(), plain.states.size());
  if (fast.states.size() == plain.states.size() && !fast.states.empty()) {
    EXPECT_EQ(std::memcmp(fast.states.data(), plain.states.data(), fast.states.size() * sizeof(float)), 0);
  }
  return fast.fastInit || fast.fastAnim;
}

std::vector<int> Steps(int count, uint32_t seed)
{
  std::mt19937 rng(seed);
  const int kinds[] = {12, 12, 12, 40, 0, 1, 7, 250};
  std::vector<int> steps;
  for (int i = 0; i < count; ++i)
    steps.push_back(kinds[rng() % 8]);
  return steps;
}

std::string ReadEffect(const std::string& name)
{
  std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/fx/" + name);
  std::stringstream text;
  text << in.rdbuf();
  // Effects set textures by name and read their emitter's place; here only their programs matter.
  std::string s = text.str();
  const std::string call = "SetTexture(", comment = "-- ";
  for (size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + comment.size() + call.size()))
    s.insert(at, comment);
  return "dLocus = Vec2(512, 600)\ndUp = Vec2(0, -1)\n" + s;
}

// Random effect scripts. Values mostly fit where they go, so that most programs can be precomputed;
// now and then a size is wrong, a node is one the fast path does not know or a fade is odd.
class TEffectMaker {
 public:
  explicit TEffectMaker(uint32_t seed) : rng_(seed) {}

  std::string Make()
  {
    members_ = {{"pPosition", 2}, {"pUp", 2}, {"pScale", 1}, {"pColor", 4}, {"pFrame", 1}, {"pAge", 1}};
    std::string s = "pAge = Allocate(1)\n";
    for (int i = 0, n = Pick(4); i < n; ++i) {
      const int size = 1 + Pick(Chance(10) ? 9 : 4);
      const std::string name = "m" + std::to_string(i);
      s += name + " = Allocate(" + std::to_string(size) + ")\n";
      members_.push_back({name, size});
    }
    s += "SetNumParticles(" + std::to_string(20 + Pick(300)) + ")\n";
    s += "pAge:Anim(pAge + fAge())\n";
    for (int i = 0, n = 1 + Pick(4); i < n; ++i)
      s += Statement("Init");
    for (int i = 0, n = 1 + Pick(6); i < n; ++i)
      s += Statement("Anim");
    if (Chance(60))
      s += "pFrame:Anim(fExpire(fLess(" + Number(50, 900) + ", pAge)))\n";
    if (Chance(12)) {
      // A member allocated once the pool and the programs exist.
      s += "mLate = Allocate(" + std::to_string(1 + Pick(3)) + ")\n";
      members_.push_back({"mLate", 1});
      s += "mLate:Anim(mLate + fTimeScale(Value(3)))\n";
    }
    s += "function Update(s) CreateParticles(" + Number(0, 25) + ") end\n";
    return s;
  }

 private:
  struct Member {
    std::string name;
    int size;
  };

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Number(int from, int to)
  {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", from + (to - from) * static_cast<double>(rng_()) / 4294967296.0);
    return text;
  }

  std::string Statement(const char* which)
  {
    const Member& m = members_[static_cast<size_t>(Pick(static_cast<int>(members_.size())))];
    const int size = Chance(8) ? 1 + Pick(4) : m.size;
    return m.name + ":" + which + "(" + Value(size, 3) + ")\n";
  }

  std::string Constant(int size)
  {
    switch (size) {
      case 1:
        return Chance(50) ? Number(-50, 900) : "Value(" + Number(-50, 900) + ")";
      case 2:
        return "Vec2(" + Number(-9, 9) + ", " + Number(-9, 9) + ")";
      case 3:
        return "Vec3(" + Number(0, 1) + ", " + Number(0, 1) + ", " + Number(0, 1) + ")";
      case 4:
        return "Color(" + Number(0, 1) + ", " + Number(0, 1) + ", " + Number(0, 1) + ", " + Number(0, 1) + ")";
      default:
        return Constant(1 + Pick(4));
    }
  }

  std::string MemberOf(int size)
  {
    std::vector<const Member*> fitting;
    for (const Member& m : members_)
      if (m.size == size)
        fitting.push_back(&m);
    if (fitting.empty())
      return Constant(size);
    return fitting[static_cast<size_t>(Pick(static_cast<int>(fitting.size())))]->name;
  }

  std::string Fade(int size, int depth)
  {
    std::string s = "fFade(" + (Chance(70) ? std::string("pAge") : Value(1, depth));
    for (int k = 0, keys = 1 + Pick(4); k < keys; ++k) {
      if (k > 0)
        s += ", " + (Chance(85) ? Number(-20, 600) : std::string("fAge()"));
      s += ", " + Value(Chance(6) ? 1 + Pick(4) : size, depth);
    }
    if (Chance(20))
      s += ", " + Number(0, 500);  // ending on a duration
    return s + ")";
  }

  std::string Value(int size, int depth)
  {
    const int choice = depth <= 0 ? Pick(2) : Pick(12);
    switch (choice) {
      case 0:
        return Constant(size);
      case 1:
        return MemberOf(size);
      case 2:
      case 3:
        return "(" + Value(size, depth - 1) + " + " + Value(Chance(8) ? 1 + Pick(4) : size, depth - 1) + ")";
      case 4:
        return "fTimeScale(" + Value(size, depth - 1) + ")";
      case 5:
        return Fade(size, depth - 1);
      case 6:
        if (size == 4)
          return Chance(70) ? "fAlpha(" + Value(3, depth - 1) + ", " + Value(1, depth - 1) + ")"
                            : "fAlpha(" + Value(3, depth - 1) + ")";
        return Value(size, depth - 1);
      case 7:
        if (size == 1)
          return Chance(50) ? "fAge()" : "fLess(" + Value(1, depth - 1) + ", " + Value(1, depth - 1) + ")";
        return Value(size, depth - 1);
      case 8:
        if (size == 1)
          return "fExpire(fLess(" + Number(100, 1500) + ", pAge))";
        return Value(size, depth - 1);
      case 9:
        // Nodes the fast path does not know.
        if (Chance(30))
          return "(" + Value(size, depth - 1) + " * " + Number(0, 2) + ")";
        if (Chance(30) && size == 1)
          return "fRange(" + Number(0, 5) + ", " + Number(5, 10) + ")";
        return Value(size, depth - 1);
      default:
        return Value(size, depth - 1);
    }
  }

  std::mt19937 rng_;
  std::vector<Member> members_;
};

TEST(FastPrograms, GiveTheGeneralRunLoopsRecordsForTheGamesEffects)
{
  for (const char* name : {"burst.lua", "dust0.lua", "dust3.lua", "fountain.lua", "gunsmoke.lua", "lampglow.lua",
                           "place.lua"}) {
    SCOPED_TRACE(name);
    ExpectSameRecords(ReadEffect(name), Steps(120, 7));
  }
  // The same effect with other numbers, set up anew in one system: programs of the same length.
  TLuaParticleSystem reused;
  std::string effect = ReadEffect("fountain.lua");
  EXPECT_TRUE(ExpectSameRecords(effect, Steps(40, 8), &reused));
  for (const char* number : {"140", "1200", "2000"})
    effect.replace(effect.find(number), std::strlen(number), "3");
  EXPECT_TRUE(ExpectSameRecords(effect, Steps(40, 8), &reused));
}

TEST(FastPrograms, GiveTheGeneralRunLoopsRecordsForRandomEffects)
{
  TLuaParticleSystem reused;
  int precomputed = 0;
  constexpr int kEffects = 40;
  for (int i = 0; i < kEffects; ++i) {
    const std::string effect = TEffectMaker(1000 + i).Make();
    SCOPED_TRACE(effect);
    // Every other effect goes into a system that ran earlier ones: nothing of them may linger.
    if (ExpectSameRecords(effect, Steps(32, 2000 + i), i % 2 ? &reused : nullptr))
      ++precomputed;
    if (HasFailure())
      break;
  }
  // Most random effects must take the fast way, or this compared little.
  EXPECT_GT(precomputed, kEffects / 2);
}

TEST(FastPrograms, AreBuiltOnlyWhereEveryStepIsKnownAndFixedInSize)
{
  TLuaParticleSystem system;
  ASSERT_TRUE(system.Load("SetNumParticles(10)\npAge = Allocate(1)\n"
                          "pAge:Anim(pAge + fAge())\n"
                          "pScale:Anim(fFade(pAge, 1, 100, Vec2(1, 2)))\n"));
  const int length = 11;
  TFastProgram fast;
  EXPECT_TRUE(BuildFastProgram(system.GetInitProgram(), length, &fast));
  // A fade between keys of two sizes makes a value whose size depends on the particle's age.
  EXPECT_FALSE(BuildFastProgram(system.GetAnimProgram(), length, &fast));
  // A record too short for a member the program reads.
  system.SetupScript();
  ASSERT_TRUE(system.Load("pAge = Allocate(1)\npAge:Anim(pAge + fAge())\n"));
  EXPECT_TRUE(BuildFastProgram(system.GetAnimProgram(), 11, &fast));
  EXPECT_FALSE(BuildFastProgram(system.GetAnimProgram(), 10, &fast));
  // A node it does not know.
  ASSERT_TRUE(system.Load("pScale:Anim(pScale * 2)\n"));
  EXPECT_FALSE(BuildFastProgram(system.GetAnimProgram(), 11, &fast));
}

}  // namespace
