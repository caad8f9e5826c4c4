// The rules of the particle program nodes.
#include "core/luaparticlesystem/tparticlenodes.h"

#include <cmath>
#include <cstdio>

#include "core/base/tstring.h"
#include "core/sprite/tfailure.h"

namespace {

// Where the evaluator's reports say they come from.
const char* const kReportFile = "..\\core\\luaparticlesystem";
constexpr int kRecordIndexLine = 613;
constexpr int kValueIndexLine = 587;

constexpr int kMaxFloats = TValueStackStorage::kMaxFloats;

uint8_t SizeOf(int count, const uint8_t* sizes, int i)
{
  return count > i && sizes ? sizes[i] : 0;
}

// Float i after the first argument's last float (the second argument when sizes match).
float Second(const TValueStack& stack, int i)
{
  return stack.ArgFloat(stack.ArgSize(0) + i);
}

// First float of argument j, 0 when it has none.
float FirstOf(const TValueStack& stack, int j)
{
  return j < stack.argumentCount && stack.ArgSize(j) > 0 ? stack.Arg(j)[0] : 0.0f;
}

bool Has(const TValueStack& stack, int count) { return stack.argumentCount == count; }

int Truncate(float value)
{
  if (!(value == value))
    return 0;
  if (value >= 2147483647.0f)
    return 2147483647;
  if (value <= -2147483648.0f)
    return -2147483647 - 1;
  return static_cast<int>(value);
}

// A float or vector result combined component by component from the first argument.
template <class Op>
bool PushComponents(TValueStack& stack, Op op)
{
  const int n = stack.ArgSize(0);
  float out[kMaxFloats];
  const float* a = stack.Arg(0);
  for (int i = 0; i < n; ++i)
    out[i] = op(a[i], i);
  return stack.Push(out, n);
}

}  // namespace

// ---- assignment and member access ----

uint8_t FAssign::GetResultSize(int, const uint8_t*) { return 0; }

bool FAssign::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 3) || stack.ArgSize(1) < 1 || stack.ArgSize(2) < 1)
    return false;
  const int base = Truncate(stack.Arg(1)[0]);
  const int memberSize = Truncate(stack.Arg(2)[0]);
  if (base < 0 || memberSize < 0)
    return false;
  // Never more than the member holds, and never past the record.
  int n = stack.ArgSize(0);
  if (n > memberSize)
    n = memberSize;
  if (base + n > context.RecordLength())
    return false;
  const float* v = stack.Arg(0);
  for (int i = 0; i < n; ++i)
    context.particle[base + i] = v[i];
  return true;
}

bool FAssignMember::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (stack.argumentCount != 1 || base_ < 0 || size_ < 0)
    return false;
  int n = stack.ArgSize(0);
  if (n > size_)
    n = size_;
  if (base_ + n > context.RecordLength())
    return false;
  const float* v = stack.Arg(0);
  float* to = context.particle + base_;
  for (int i = 0; i < n; ++i)
    to[i] = v[i];
  return true;
}

uint8_t FGetParticleParam::GetResultSize(int, const uint8_t*)
{
  return static_cast<uint8_t>(ParticleMemberSize(member_));
}

bool FGetParticleParam::Evaluate(TParticleContext& context, TValueStack& stack)
{
  const int base = ParticleMemberBase(member_);
  if (base < 0) {
    TParticleFunction* function = stack.ValueFunction(-base);
    return function && function->Evaluate(context, stack);
  }
  const int size = ParticleMemberSize(member_);
  if (base + size > context.RecordLength())
    return false;
  return stack.Push(context.particle + base, size);
}

uint8_t FIndex::GetResultSize(int, const uint8_t*) { return 1; }

bool FIndex::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(0) != 1 || stack.ArgSize(1) != 1)
    return false;
  const int base = Truncate(stack.Arg(0)[0]);
  const double key = stack.Arg(1)[0];
  const int64_t i = (key == key && std::fabs(key) < 9.0e15) ? static_cast<int64_t>(key) - 1 : -1;
  if (base >= 0) {
    const int64_t index = base + i;
    if (index < 0 || index >= context.RecordLength()) {
      const TString text = TString::Format("Out of range parameter index [%d]", static_cast<int>(i + 1));
      gFailure->ReportFailure(text.CStr(), kRecordIndexLine, kReportFile);
      return false;
    }
    return stack.Push(context.particle + index, 1);
  }
  TParticleFunction* function = stack.ValueFunction(-base);
  if (!function)
    return false;
  if (static_cast<uint64_t>(i) >= function->GetResultSize(0, nullptr)) {
    const TString text = TString::Format("Out of range parameter index [%d] when indexing %s",
                                         static_cast<int>(i + 1), function->GetName().CStr());
    gFailure->ReportFailure(text.CStr(), kValueIndexLine, kReportFile);
    return false;
  }
  stack.top = stack.first;
  float value = 0.0f;
  if (function->Evaluate(context, stack)) {
    stack.TakeArguments(1);
    if (i < stack.ArgSize(0))
      value = stack.Arg(0)[i];
    stack.top = stack.first;
  }
  return stack.Push(&value, 1);
}

uint8_t FVIndex::GetResultSize(int, const uint8_t*) { return 1; }

bool FVIndex::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(1) < 1)
    return false;
  const unsigned i = static_cast<unsigned>(Truncate(stack.Arg(1)[0]) - 1);
  if (i >= static_cast<unsigned>(stack.ArgSize(0)))
    return false;
  const float value = stack.Arg(0)[i];
  return stack.Push(&value, 1);
}

uint8_t FNewIndex::GetResultSize(int, const uint8_t*) { return 1; }

bool FNewIndex::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 3) || stack.ArgSize(0) != 1 || stack.ArgSize(1) != 1 || stack.ArgSize(2) != 1)
    return false;
  const int base = Truncate(stack.Arg(0)[0]);
  if (base < 0)
    return false;
  const int64_t index = static_cast<int64_t>(base) + Truncate(stack.Arg(1)[0]) - 1;
  if (index < 0 || index >= context.RecordLength())
    return false;
  const float value = stack.Arg(2)[0];
  context.particle[index] = value;
  return stack.Push(&value, 1);
}

// ---- arithmetic and comparisons ----

uint8_t FAdd::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FAdd::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2))
    return false;
  return PushComponents(stack, [&stack](float a, int i) { return a + Second(stack, i); });
}

uint8_t FSub::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FSub::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2))
    return false;
  return PushComponents(stack, [&stack](float a, int i) { return a - Second(stack, i); });
}

uint8_t FMul::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FMul::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(1) != 1)
    return false;
  const float b = stack.Arg(1)[0];
  return PushComponents(stack, [b](float a, int) { return a * b; });
}

uint8_t FDiv::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FDiv::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(1) != 1)
    return false;
  const float b = stack.Arg(1)[0];
  return PushComponents(stack, [b](float a, int) { return a / b; });
}

uint8_t FUnm::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FUnm::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 1))
    return false;
  return PushComponents(stack, [](float a, int) { return -a; });
}

uint8_t FLt::GetResultSize(int, const uint8_t*) { return 1; }

bool FLt::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(0) != 1 || stack.ArgSize(1) != 1)
    return false;
  const float value = stack.Arg(0)[0] < stack.Arg(1)[0] ? 1.0f : 0.0f;
  return stack.Push(&value, 1);
}

uint8_t FLe::GetResultSize(int, const uint8_t*) { return 1; }

bool FLe::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(0) != 1 || stack.ArgSize(1) != 1)
    return false;
  const float value = stack.Arg(0)[0] <= stack.Arg(1)[0] ? 1.0f : 0.0f;
  return stack.Push(&value, 1);
}

// ---- time ----

uint8_t FTimeScale::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FTimeScale::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 1))
    return false;
  const float elapsed = static_cast<float>(context.elapsed);
  return PushComponents(stack, [elapsed](float a, int) { return a * elapsed / 1000.0f; });
}

uint8_t FAge::GetResultSize(int, const uint8_t*) { return 1; }

bool FAge::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 0))
    return false;
  const float value = static_cast<float>(context.elapsed);
  return stack.Push(&value, 1);
}

uint8_t FExpire::GetResultSize(int, const uint8_t*) { return 1; }

bool FExpire::Evaluate(TParticleContext& context, TValueStack& stack)
{
  if (!Has(stack, 1) || stack.ArgSize(0) != 1)
    return false;
  float value = 0.0f;
  if (stack.Arg(0)[0] != 0.0f) {
    value = 1.0f;
    context.alive = 0;
  }
  return stack.Push(&value, 1);
}

// ---- vectors ----

uint8_t FVec::GetResultSize(int count, const uint8_t*)
{
  return count >= 1 && count <= 4 ? static_cast<uint8_t>(count) : 0;
}

bool FVec::Evaluate(TParticleContext&, TValueStack& stack)
{
  const int k = stack.argumentCount;
  if (k < 1 || k > 4)
    return false;
  float out[4];
  for (int i = 0; i < k; ++i)
    out[i] = stack.ArgFloat(i);
  return stack.Push(out, k);
}

uint8_t FDistance::GetResultSize(int, const uint8_t*) { return 1; }

bool FDistance::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2))
    return false;
  const int n = stack.ArgSize(0);
  const float* a = stack.Arg(0);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = a[i] - Second(stack, i);
    sum += d * d;
  }
  const float value = std::sqrt(sum);
  return stack.Push(&value, 1);
}

uint8_t FAlpha::GetResultSize(int, const uint8_t*) { return 4; }

bool FAlpha::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (stack.argumentCount < 1 || stack.ArgSize(0) < 3)
    return false;
  const float* a = stack.Arg(0);
  const float out[4] = {a[0], a[1], a[2], Second(stack, 0)};
  return stack.Push(out, 4);
}

// ---- cycles ----

namespace {

// a + (b - a) × t for component 0 of two equal-sized arguments and a step count; false when the
// arguments do not fit.
bool CycleArguments(const TValueStack& stack, float* a0, float* b0, float* steps)
{
  if (!Has(stack, 3) || stack.ArgSize(0) != stack.ArgSize(1) || stack.ArgSize(0) < 1)
    return false;
  *a0 = stack.Arg(0)[0];
  *b0 = stack.Arg(1)[0];
  *steps = FirstOf(stack, 2);
  return true;
}

bool PushCycle(TValueStack& stack, uint32_t* counter, bool closed)
{
  float a = 0, b = 0, steps = 0;
  if (!CycleArguments(stack, &a, &b, &steps))
    return false;
  const float c = static_cast<float>(*counter);
  const float t = closed ? c / (steps - 1.0f) : c / steps;
  const float value = a + (b - a) * t;
  *counter += 1;
  if (!(static_cast<float>(*counter) < steps))
    *counter = 0;
  return stack.Push(&value, 1);
}

}  // namespace

uint8_t FOpenCycle::GetResultSize(int, const uint8_t*) { return 1; }

bool FOpenCycle::Evaluate(TParticleContext&, TValueStack& stack) { return PushCycle(stack, &counter_, false); }

uint8_t FClosedCycle::GetResultSize(int, const uint8_t*) { return 1; }

bool FClosedCycle::Evaluate(TParticleContext&, TValueStack& stack) { return PushCycle(stack, &counter_, true); }

// ---- debug output ----

uint8_t FDebug::GetResultSize(int, const uint8_t*) { return 0; }

bool FDebug::Evaluate(TParticleContext&, TValueStack& stack)
{
  TString text;
  char number[64];
  for (int j = 0; j < stack.argumentCount; ++j) {
    text += "(";
    const float* a = stack.Arg(j);
    for (int i = 0; i < stack.ArgSize(j); ++i) {
      if (i > 0)
        text += ",";
      std::snprintf(number, sizeof number, "%f", static_cast<double>(a[i]));
      text += number;
    }
    text += ") ";
  }
  const TString message = TString::Format("Particle Values: %s", text.CStr());
  gFailure->ReportMessage(message.CStr());
  return true;
}

// ---- random ----

uint8_t FRange::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FRange::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (!Has(stack, 2) || stack.ArgSize(0) != stack.ArgSize(1))
    return false;
  const float* b = stack.Arg(1);
  return PushComponents(stack, [b](float a, int i) { return a + (b[i] - a) * ParticleUniform32(); });
}

uint8_t FPick::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 0); }

bool FPick::Evaluate(TParticleContext&, TValueStack& stack)
{
  const int k = stack.argumentCount;
  if (k < 1)
    return false;
  int j = static_cast<int>(ParticleUniform53() * k);
  if (j >= k)
    j = k - 1;
  return stack.Push(stack.Arg(j), stack.ArgSize(j));
}

uint8_t F2dRadius::GetResultSize(int, const uint8_t*) { return 2; }

bool F2dRadius::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (stack.argumentCount < 1 || stack.ArgSize(0) != 1)
    return false;
  if (stack.argumentCount == 2 && stack.ArgSize(1) != 2)
    return false;
  const float r = stack.Arg(0)[0];
  const float angle = ParticleUniform32() * 2.0f * 3.1415927f;
  const float out[2] = {std::cos(angle) * r, std::sin(angle) * r};
  return stack.Push(out, 2);
}

uint8_t F2dRotation::GetResultSize(int, const uint8_t*) { return 2; }

bool F2dRotation::Evaluate(TParticleContext&, TValueStack& stack)
{
  if (stack.argumentCount < 1 || stack.ArgSize(0) != 1)
    return false;
  const float angle = stack.Arg(0)[0];
  const float out[2] = {std::cos(angle), std::sin(angle)};
  return stack.Push(out, 2);
}

// ---- key frames ----

uint8_t FFade::GetResultSize(int count, const uint8_t* sizes) { return SizeOf(count, sizes, 1); }

bool FFade::Evaluate(TParticleContext&, TValueStack& stack)
{
  const int count = stack.argumentCount;
  if (count < 2)
    return false;
  const SFadeSpan span = FindFadeSpan(count, [&](int j) { return FirstOf(stack, j); });
  const int j = span.key;
  if (!span.between)
    return stack.Push(stack.Arg(j), stack.ArgSize(j));
  const int n = stack.ArgSize(j);
  float out[kMaxFloats];
  BlendFadeKeys(out, stack.Arg(j), n, stack.Arg(j + 2), stack.ArgSize(j + 2), span.fraction);
  return stack.Push(out, n);
}
