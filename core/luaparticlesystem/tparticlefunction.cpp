// The particle context, the value stack, the program run loop and the shared random numbers.
#include "core/luaparticlesystem/tparticlefunction.h"

#include <cstring>

#include "core/base/trandom.h"
#include "core/luaparticlesystem/tparticlenodes.h"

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

namespace {

// The steps the loop runs itself. True when the step was handled and succeeded; false sends it
// to its node, which gives the same result on every input (and the failures).
inline bool RunInline(const TStreamEntry& step, TParticleContext& context, TValueStack& stack, int recordLength)
{
  TValueStackStorage& s = *stack.storage;
  switch (step.inlineKind) {
    case TStreamEntry::kAssignMember: {
      if (stack.argumentCount != 1)
        return false;
      const int at = s.offsets[stack.first];
      int n = s.sizes[stack.first];
      if (n > step.assignSize)
        n = step.assignSize;
      if (step.assignBase + n > recordLength)
        return false;
      float* to = context.particle + step.assignBase;
      for (int i = 0; i < n; ++i)
        to[i] = s.floats[at + i];
      return true;
    }
    case TStreamEntry::kAdd: {
      if (stack.argumentCount != 2)
        return false;
      const int n = s.sizes[stack.first];
      if (n > 4)
        return false;
      const int m = s.sizes[stack.first + 1];
      // The second argument follows the first; past its end it counts as 0.
      const float* a = s.floats + s.offsets[stack.first];
      const float* b = a + n;
      float out[4];
      for (int i = 0; i < n; ++i)
        out[i] = a[i] + (i < m ? b[i] : 0.0f);
      return stack.Push(out, n);
    }
    case TStreamEntry::kTimeScale: {
      if (stack.argumentCount != 1)
        return false;
      const int n = s.sizes[stack.first];
      if (n > 4)
        return false;
      const float elapsed = static_cast<float>(context.elapsed);
      const float* a = s.floats + s.offsets[stack.first];
      float out[4];
      for (int i = 0; i < n; ++i)
        out[i] = a[i] * elapsed / 1000.0f;
      return stack.Push(out, n);
    }
    case TStreamEntry::kAge: {
      if (stack.argumentCount != 0)
        return false;
      const float value = static_cast<float>(context.elapsed);
      return stack.Push(&value, 1);
    }
    case TStreamEntry::kLt: {
      if (stack.argumentCount != 2 || stack.ArgSize(0) != 1 || stack.ArgSize(1) != 1)
        return false;
      const float value = stack.Arg(0)[0] < stack.Arg(1)[0] ? 1.0f : 0.0f;
      return stack.Push(&value, 1);
    }
    case TStreamEntry::kExpire: {
      if (stack.argumentCount != 1 || stack.ArgSize(0) != 1)
        return false;
      float value = 0.0f;
      if (stack.Arg(0)[0] != 0.0f) {
        value = 1.0f;
        context.alive = 0;
      }
      return stack.Push(&value, 1);
    }
    case TStreamEntry::kAlpha: {
      if (stack.argumentCount < 1 || stack.ArgSize(0) < 3)
        return false;
      const float* a = stack.Arg(0);
      const float out[4] = {a[0], a[1], a[2], stack.ArgFloat(stack.ArgSize(0))};
      return stack.Push(out, 4);
    }
    case TStreamEntry::kFade:
      // A direct call: the key-frame search is too long to be worth a second copy here.
      return static_cast<FFade*>(step.node.get())->FFade::Evaluate(context, stack);
    default:
      return false;
  }
}

}  // namespace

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
    if (!RunInline(step, context, stack, recordLength) && (!step.node || !step.node->Evaluate(context, stack)))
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
