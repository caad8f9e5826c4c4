// The particle context, the value stack, the program run loop and the shared random numbers.
#include "core/luaparticlesystem/tparticlefunction.h"

#include <algorithm>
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

namespace {

enum FastOp : uint8_t { kCopy, kAdd, kTimeScale, kAge, kLt, kExpire, kAlpha, kFade };

// Where one value of the general run loop's stack is in the precomputed form: constants are read
// where the program keeps them and never copied onto the stack.
struct TFastEntry {
  uint8_t size = 0;
  TFastProgram::Operand at;
};

}  // namespace

bool BuildFastProgram(const TParticleProgram& program, int recordLength, TFastProgram* out)
{
  out->steps.clear();
  out->fadeArgs.clear();
  out->constants.clear();
  out->stackFloats = 0;
  out->recordLength = -1;
  // The stack as RunParticleProgram would leave it: entry sizes, where each entry starts, and where
  // its floats really are.
  TFastEntry entries[TValueStackStorage::kMaxEntries];
  int offsets[TValueStackStorage::kMaxEntries + 1] = {};
  int top = 0;
  auto fits = [&](int at, int n) {
    return at < TValueStackStorage::kMaxEntries && n >= 0 && n <= 255 &&
           offsets[at] + n <= TValueStackStorage::kMaxFloats;
  };
  auto place = [&](int at, int n, TFastProgram::Operand where) {
    entries[at] = TFastEntry{static_cast<uint8_t>(n), where};
    offsets[at + 1] = offsets[at] + n;
    top = at + 1;
    out->stackFloats = std::max(out->stackFloats, offsets[at + 1]);
  };
  auto onStack = [&](int at) { return TFastProgram::Operand{TFastProgram::kStack, static_cast<int16_t>(offsets[at])}; };
  // The step whose result the entry on top holds, when it is still only on the stack.
  int producer = -1;
  for (const TStreamEntry& step : program) {
    TFastProgram::Step f;
    if (step.constantSize) {
      if (!fits(top, step.constantSize) || out->constants.size() + step.constantSize > INT16_MAX)
        return false;
      const int16_t at = static_cast<int16_t>(out->constants.size());
      out->constants.insert(out->constants.end(), step.constant, step.constant + step.constantSize);
      place(top, step.constantSize, TFastProgram::Operand{TFastProgram::kConstant, at});
      producer = -1;
      continue;
    }
    if (step.memberSize) {
      if (step.memberBase < 0 || step.memberBase + step.memberSize > recordLength || !fits(top, step.memberSize))
        return false;
      // Read now: a later statement may write the member before this value is used.
      f.op = kCopy;
      f.n = f.write = step.memberSize;
      f.a = TFastProgram::Operand{TFastProgram::kMember, static_cast<int16_t>(step.memberBase)};
      f.dst = onStack(top);
      place(top, f.n, f.dst);
      producer = static_cast<int>(out->steps.size());
      out->steps.push_back(f);
      continue;
    }
    const int argc = std::min<int>(step.argumentCount, top);
    const int first = top - argc;
    auto size = [&](int j) { return j < argc ? entries[first + j].size : 0; };
    auto arg = [&](int j) { return entries[first + j].at; };
    f.dst = onStack(first);
    switch (step.inlineKind) {
      case TStreamEntry::kAssignMember: {
        if (argc != 1)
          return false;
        const int n = std::min<int>(size(0), step.assignSize);
        if (n < 0 || step.assignBase < 0 || step.assignBase + n > recordLength || step.assignBase > INT16_MAX)
          return false;
        const TFastProgram::Operand member{TFastProgram::kMember, static_cast<int16_t>(step.assignBase)};
        if (producer >= 0 && producer + 1 == static_cast<int>(out->steps.size()) && first + 1 == top) {
          // The value was just made: it is made straight into the member.
          out->steps.back().dst = member;
          out->steps.back().write = static_cast<uint8_t>(n);
        } else {
          f.op = kCopy;
          f.n = f.write = static_cast<uint8_t>(n);
          f.a = arg(0);
          f.dst = member;
          out->steps.push_back(f);
        }
        top = first;
        producer = -1;
        continue;
      }
      case TStreamEntry::kAdd:
        if (argc != 2 || size(0) > 4)
          return false;
        f.op = kAdd;
        f.n = size(0);
        f.m = size(1);
        f.a = arg(0);
        f.b = arg(1);
        break;
      case TStreamEntry::kTimeScale:
        if (argc != 1 || size(0) > 4)
          return false;
        f.op = kTimeScale;
        f.n = size(0);
        f.a = arg(0);
        break;
      case TStreamEntry::kAge:
        if (argc != 0)
          return false;
        f.op = kAge;
        f.n = 1;
        break;
      case TStreamEntry::kLt:
        if (argc != 2 || size(0) != 1 || size(1) != 1)
          return false;
        f.op = kLt;
        f.n = 1;
        f.a = arg(0);
        f.b = arg(1);
        break;
      case TStreamEntry::kExpire:
        if (argc != 1 || size(0) != 1)
          return false;
        f.op = kExpire;
        f.n = 1;
        f.a = arg(0);
        break;
      case TStreamEntry::kAlpha: {
        if (argc < 1 || size(0) < 3)
          return false;
        f.op = kAlpha;
        f.n = 4;
        f.a = arg(0);
        // The fourth value is the float after the first argument: the next argument's first, 0
        // past the last one.
        f.m = 0;
        for (int j = 1; j < argc && f.m == 0; ++j)
          if (size(j) > 0) {
            f.b = arg(j);
            f.m = 1;
          }
        break;
      }
      case TStreamEntry::kFade: {
        if (argc < 2)
          return false;
        // Every key must be of one size, or the value made would depend on the particle.
        for (int j = 3; j < argc; j += 2)
          if (size(j) != size(1))
            return false;
        f.op = kFade;
        f.n = size(1);
        f.args = static_cast<uint8_t>(argc);
        f.fadeArgs = static_cast<uint32_t>(out->fadeArgs.size());
        for (int j = 0; j < argc; ++j)
          out->fadeArgs.push_back(TFastProgram::FadeArg{arg(j), static_cast<uint8_t>(size(j))});
        break;
      }
      default:
        return false;
    }
    if (!fits(first, f.n))
      return false;
    f.write = f.n;
    place(first, f.n, f.dst);
    producer = static_cast<int>(out->steps.size());
    out->steps.push_back(f);
  }
  out->recordLength = recordLength;
  return true;
}

namespace {

// The floats an operand names, for one particle.
struct TFastFrame {
  float* stack;
  float* particle;
  const float* constants;
  const float* At(TFastProgram::Operand o) const
  {
    return (o.where == TFastProgram::kStack ? stack : o.where == TFastProgram::kMember ? particle : constants) + o.at;
  }
  float* Out(TFastProgram::Operand o) const { return (o.where == TFastProgram::kMember ? particle : stack) + o.at; }
};

// At most 4 floats, which may overlap: values of a few floats are the rule, and a library call per
// value would cost more than the work.
inline void CopySmall(float* to, const float* from, int n)
{
  float v[4];
  switch (n) {
    case 4: v[3] = from[3]; [[fallthrough]];
    case 3: v[2] = from[2]; [[fallthrough]];
    case 2: v[1] = from[1]; [[fallthrough]];
    case 1: v[0] = from[0]; break;
    default: return;
  }
  switch (n) {
    case 4: to[3] = v[3]; [[fallthrough]];
    case 3: to[2] = v[2]; [[fallthrough]];
    case 2: to[1] = v[1]; [[fallthrough]];
    default: to[0] = v[0];
  }
}

inline void CopyFloats(float* to, const float* from, int n)
{
  if (n > 4)
    std::memmove(to, from, sizeof(float) * static_cast<size_t>(n));
  else
    CopySmall(to, from, n);
}

// The value made by a step of at most 4 floats, and of one.
inline void WriteSmall(const TFastProgram::Step& f, const TFastFrame& frame, const float* values)
{
  CopySmall(frame.Out(f.dst), values, std::min<int>(f.write, 4));
}

inline void WriteOne(const TFastProgram::Step& f, const TFastFrame& frame, float value)
{
  if (f.write)
    frame.Out(f.dst)[0] = value;
}

// As FFade::Evaluate: walk the durations to the key the time falls after.
void RunFade(const TFastProgram::Step& f, const TFastProgram::FadeArg* args, const TFastFrame& frame)
{
  const int count = f.args;
  auto firstOf = [&](int j) { return j < count && args[j].size > 0 ? frame.At(args[j].at)[0] : 0.0f; };
  const SFadeSpan span = FindFadeSpan(count, firstOf);
  const int j = span.key;
  const int n = args[j].size;
  float out[256];
  const float* from = frame.At(args[j].at);
  if (!span.between)
    CopyFloats(out, from, n);
  else
    BlendFadeKeys(out, from, n, frame.At(args[j + 2].at), args[j + 2].size, span.fraction);
  CopyFloats(frame.Out(f.dst), out, f.write);
}

}  // namespace

int FastBatchSize(const TFastProgram& program)
{
  return std::min(kFastBatch, kFastBatchFloats / std::max(1, program.stackFloats));
}

void RunFastProgramBatch(const TFastProgram& program, float* const* particles, int count, uint32_t elapsedMs,
                         uint8_t* alive)
{
  // One stack per particle, side by side; every step runs over all of them before the next.
  const int w = std::max(1, program.stackFloats);
  float stacks[kFastBatchFloats];
  count = std::min(count, FastBatchSize(program));
  for (int p = 0; p < count; ++p)
    alive[p] = 1;
  const float elapsed = static_cast<float>(elapsedMs);
  const float* constants = program.constants.data();
  auto frame = [&](int p) { return TFastFrame{stacks + p * w, particles[p], constants}; };
  for (const TFastProgram::Step& f : program.steps) {
    switch (f.op) {
      case kCopy:
        for (int p = 0; p < count; ++p) {
          // Nothing a copy reads is written by it, but a member written over itself.
          const TFastFrame fr = frame(p);
          CopyFloats(fr.Out(f.dst), fr.At(f.a), f.write);
        }
        break;
      case kAdd:
        for (int p = 0; p < count; ++p) {
          const TFastFrame fr = frame(p);
          const float *a = fr.At(f.a), *b = fr.At(f.b);
          float out[4];
          for (int i = 0; i < f.n; ++i)
            out[i] = a[i] + (i < f.m ? b[i] : 0.0f);
          WriteSmall(f, fr, out);
        }
        break;
      case kTimeScale:
        for (int p = 0; p < count; ++p) {
          const TFastFrame fr = frame(p);
          const float* a = fr.At(f.a);
          float out[4];
          for (int i = 0; i < f.n; ++i)
            out[i] = a[i] * elapsed / 1000.0f;
          WriteSmall(f, fr, out);
        }
        break;
      case kAge:
        for (int p = 0; p < count; ++p)
          WriteOne(f, frame(p), elapsed);
        break;
      case kLt:
        for (int p = 0; p < count; ++p) {
          const TFastFrame fr = frame(p);
          WriteOne(f, fr, fr.At(f.a)[0] < fr.At(f.b)[0] ? 1.0f : 0.0f);
        }
        break;
      case kExpire:
        for (int p = 0; p < count; ++p) {
          const TFastFrame fr = frame(p);
          const bool dies = fr.At(f.a)[0] != 0.0f;
          if (dies)
            alive[p] = 0;
          WriteOne(f, fr, dies ? 1.0f : 0.0f);
        }
        break;
      case kAlpha:
        for (int p = 0; p < count; ++p) {
          const TFastFrame fr = frame(p);
          const float* a = fr.At(f.a);
          const float out[4] = {a[0], a[1], a[2], f.m ? fr.At(f.b)[0] : 0.0f};
          WriteSmall(f, fr, out);
        }
        break;
      case kFade:
        for (int p = 0; p < count; ++p)
          RunFade(f, program.fadeArgs.data() + f.fadeArgs, frame(p));
        break;
      default:
        break;
    }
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
