// The particle context, the value stack, the program run loop and the shared random numbers.
#include "core/luaparticlesystem/tparticlefunction.h"

#include <cstring>

#include "core/base/trandom.h"

namespace {
TRandom* g_random = nullptr;
}  // namespace

void TParticleContext::SetLayout(int first, const uint8_t* sizes, int n)
{
  memberSizes = sizes;
  if (first < 0)
    first = 0;
  if (first + n > kMaxMembers)
    n = kMaxMembers - first;
  if (n < 0)
    n = 0;
  memberCount = first + n;
  for (int i = 0; i < n; ++i)
    memberOffsets[first + i + 1] = memberOffsets[first + i] + sizes[i];
}

TParticleFunction* TValueStack::ValueFunction(int k) const
{
  if (!valueFunctions || k < 1 || k > static_cast<int>(valueFunctions->size()))
    return nullptr;
  return (*valueFunctions)[static_cast<size_t>(k - 1)];
}

void RunParticleProgram(const TParticleProgram& program, float* particle, TParticleContext& context,
                        TValueStack& stack)
{
  stack.first = 0;
  stack.top = 0;
  context.particle = particle;
  context.alive = 1;
  const int recordLength = context.RecordLength();
  for (const TStreamEntry& step : program) {
    if (step.constantSize) {
      stack.first = stack.top;
      if (!stack.Push(step.constant, step.constantSize))
        return;
      continue;
    }
    if (step.memberSize) {
      stack.first = stack.top;
      if (step.memberBase + step.memberSize > recordLength || !stack.Push(particle + step.memberBase, step.memberSize))
        return;
      continue;
    }
    stack.TakeArguments(step.argumentCount);
    if (!step.node || !step.node->Evaluate(context, stack))
      return;
    stack.top = stack.first;
  }
}

TRandom& ParticleRandom()
{
  if (g_random)
    return *g_random;
  static TRandom fallback;
  return fallback;
}

void SetParticleRandom(TRandom* random)
{
  g_random = random;
}

float ParticleUniform32()
{
  return static_cast<float>(static_cast<double>(ParticleRandom().Next()) * 2.3283063671497593e-10);
}

double ParticleUniform53()
{
  TRandom& random = ParticleRandom();
  const uint32_t a = random.Next() >> 5;
  const uint32_t b = random.Next() >> 6;
  return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
}
