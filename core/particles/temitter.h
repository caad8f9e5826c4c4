// TEmitterLocus and TEmitterUp: the place and the up direction an effect sprite emits from, as particle values.
#pragma once

#include <memory>

#include "core/base/tvec.h"
#include "core/luaparticlesystem/tparticlefunction.h"

// Ignores its arguments and pushes its current two-float value.
template <class Derived>
class TEmitterValue : public TParticleFunction {
 public:
  static std::shared_ptr<TParticleFunction> Create() { return std::make_shared<Derived>(); }
  bool IsKindOf(TParticleFactory id) const override
  {
    return id == &TEmitterValue::Create || TParticleFunction::IsKindOf(id);
  }
  uint8_t GetResultSize(int, const uint8_t*) override { return 2; }
  bool Evaluate(TParticleContext&, TValueStack& stack) override
  {
    const float v[2] = {value.x, value.y};
    return stack.Push(v, 2);
  }

  TVec2 value;

 protected:
  explicit TEmitterValue(const TVec2& start) : value(start) {}
};

class TEmitterLocus : public TEmitterValue<TEmitterLocus> {
 public:
  TEmitterLocus() : TEmitterValue(TVec2(400, 300)) {}
  const char* GetClassName() const override { return "TEmitterLocus"; }
};

class TEmitterUp : public TEmitterValue<TEmitterUp> {
 public:
  TEmitterUp() : TEmitterValue(TVec2(0, -1)) {}
  const char* GetClassName() const override { return "TEmitterUp"; }
};
