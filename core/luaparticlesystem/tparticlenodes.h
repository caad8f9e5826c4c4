// The node kinds of particle programs: constants, member reads and writes, arithmetic, random and key-frame nodes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tvec.h"
#include "core/luaparticlesystem/tparticlefunction.h"

// A node class that scripts name: its factory is its identity.
#define MG_PARTICLE_NODE(Name)                                                                   \
  class Name : public TParticleFunction {                                                        \
   public:                                                                                       \
    static std::shared_ptr<TParticleFunction> Create() { return std::make_shared<Name>(); }    \
    const char* GetClassName() const override { return #Name; }                                  \
    bool IsKindOf(TParticleFactory id) const override                                            \
    {                                                                                            \
      return id == &Name::Create || TParticleFunction::IsKindOf(id);                             \
    }                                                                                            \
    uint8_t GetResultSize(int argumentCount, const uint8_t* argumentSizes) override;             \
    bool Evaluate(TParticleContext& context, TValueStack& stack) override;

MG_PARTICLE_NODE(FAssign)
};
MG_PARTICLE_NODE(FAdd)
};
MG_PARTICLE_NODE(FSub)
};
MG_PARTICLE_NODE(FMul)
};
MG_PARTICLE_NODE(FDiv)
};
MG_PARTICLE_NODE(FUnm)
};
MG_PARTICLE_NODE(FLt)
};
MG_PARTICLE_NODE(FLe)
};
MG_PARTICLE_NODE(FIndex)
};
MG_PARTICLE_NODE(FVIndex)
};
MG_PARTICLE_NODE(FNewIndex)
};
MG_PARTICLE_NODE(FTimeScale)
};
MG_PARTICLE_NODE(FAge)
};
MG_PARTICLE_NODE(FExpire)
};
MG_PARTICLE_NODE(FVec)
};
MG_PARTICLE_NODE(FDistance)
};
MG_PARTICLE_NODE(FOpenCycle)
 private:
  uint32_t counter_ = 0;  // advances once per evaluation, across all particles
};
MG_PARTICLE_NODE(FClosedCycle)
 private:
  uint32_t counter_ = 0;
};
MG_PARTICLE_NODE(FDebug)
};
MG_PARTICLE_NODE(FAlpha)
};
MG_PARTICLE_NODE(FRange)
};
MG_PARTICLE_NODE(FPick)
};
MG_PARTICLE_NODE(FFade)
};
MG_PARTICLE_NODE(F2dRadius)
};
MG_PARTICLE_NODE(F2dRotation)
};

#undef MG_PARTICLE_NODE

// An assignment whose base and member size were constants when it was compiled: the value is
// its one argument. The compiler folds the two constant steps into it, which changes nothing
// but the time a statement takes.
class FAssignMember : public FAssign {
 public:
  FAssignMember(int base, int size) : base_(base), size_(size) {}
  bool Evaluate(TParticleContext& context, TValueStack& stack) override;
  int GetBase() const { return base_; }
  int GetSize() const { return size_; }

 private:
  int base_;
  int size_;
};

// A constant: a float or a vector of 2 to 4 floats.
template <class T>
class FPush : public TParticleFunction {
 public:
  static constexpr int kSize = static_cast<int>(sizeof(T) / sizeof(float));
  explicit FPush(const T& value) : value_(value) {}
  uint8_t GetResultSize(int, const uint8_t*) override { return kSize; }
  bool Evaluate(TParticleContext&, TValueStack& stack) override
  {
    return stack.Push(reinterpret_cast<const float*>(&value_), kSize);
  }
  const T& GetValue() const { return value_; }

 private:
  T value_;
};

// A member's floats from the record, or an external value function's value.
class FGetParticleParam : public TParticleFunction {
 public:
  explicit FGetParticleParam(uint32_t member) : member_(member) {}
  uint8_t GetResultSize(int, const uint8_t*) override;
  bool Evaluate(TParticleContext& context, TValueStack& stack) override;
  uint32_t GetMember() const { return member_; }

 private:
  uint32_t member_;
};

// Packed members: the signed base index in the low 16 bits, the size above.
inline uint32_t MakeParticleMember(int base, int size)
{
  return (static_cast<uint32_t>(base) & 0xFFFFu) | (static_cast<uint32_t>(size) << 16);
}
inline int ParticleMemberBase(uint32_t member) { return static_cast<int16_t>(member & 0xFFFFu); }
inline int ParticleMemberSize(uint32_t member) { return static_cast<int>(member >> 16); }

// Where a fade's time falls among its keys: arguments are time, key, duration, key, ...; the walk
// subtracts durations until one is longer than the time left. `key` is the argument index of the
// key the time falls after, `between` says whether a next key follows it to blend towards, at
// `fraction` of the way. The node and the precomputed program both walk with this, each reading
// an argument's first float its own way.
struct SFadeSpan {
  int key = 1;
  float fraction = 0.0f;
  bool between = false;
};

template <typename FirstOf>
SFadeSpan FindFadeSpan(int count, FirstOf firstOf)
{
  SFadeSpan span;
  float t = firstOf(0);
  if (t < 0.0f)
    t = 0.0f;
  while (span.key + 1 < count) {
    const float d = firstOf(span.key + 1);
    if (d > t) {
      span.fraction = t / d;
      span.between = true;
      break;
    }
    t -= d;
    span.key += 2;
  }
  // An odd count ends on a duration with no key after it: past it the last key holds, never
  // the entry above the arguments.
  if (span.key >= count)
    span.key -= 2;
  if (span.key >= count - 2)
    span.between = false;
  return span;
}

// The blend of a key towards the next, float by float; a shorter next key blends towards 0.
inline void BlendFadeKeys(float* out, const float* from, int n, const float* to, int toSize, float fraction)
{
  for (int i = 0; i < n; ++i) {
    const float target = i < toSize ? to[i] : 0.0f;
    out[i] = from[i] + (target - from[i]) * fraction;
  }
}
