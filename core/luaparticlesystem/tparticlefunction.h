// Particle programs: the node base class, the per-particle context, the value stack and the run loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/tstring.h"

class TParticleFunction;
class TRandom;

// A node class's identity is the address of its factory.
using TParticleFactory = std::shared_ptr<TParticleFunction> (*)();

// What every node of one program run sees: the record and the member layout of its system.
struct TParticleContext {
  static constexpr int kMaxMembers = 255;

  float* particle = nullptr;
  const uint8_t* memberSizes = nullptr;
  int32_t memberOffsets[kMaxMembers + 1] = {};
  int32_t memberCount = 0;
  uint32_t elapsed = 0;  // ms of the step; 0 while the init program runs
  uint8_t alive = 1;

  // Members first .. first + n - 1 get the sizes (pointed at, not copied); n is held so the
  // offsets stay inside their table.
  void SetLayout(int first, const uint8_t* sizes, int n);
  int RecordLength() const { return memberOffsets[memberCount]; }
};

// The entries of one program run; lives in the caller's frame so a step allocates nothing.
struct TValueStackStorage {
  static constexpr int kMaxEntries = 255;
  static constexpr int kMaxFloats = 1020;

  uint8_t sizes[kMaxEntries] = {};
  int32_t offsets[kMaxEntries + 1] = {};
  int32_t count = 0;
  float floats[kMaxFloats];
};

struct TValueStack {
  TValueStack(TValueStackStorage* storage, const std::vector<TParticleFunction*>* valueFunctions)
      : storage(storage), valueFunctions(valueFunctions) {}

  TValueStackStorage* storage;
  // The system's external value functions: member base -1 is entry 0.
  const std::vector<TParticleFunction*>* valueFunctions;
  uint8_t first = 0;
  uint8_t top = 0;
  uint8_t argumentCount = 0;

  // Writes the entry at first (the source may overlap the arguments); false, with nothing
  // pushed, when the entry or its floats would not fit.
  bool Push(const float* values, int n)
  {
    if (first >= TValueStackStorage::kMaxEntries || n < 0 || n > 255)
      return false;
    const int at = storage->offsets[first];
    if (at + n > TValueStackStorage::kMaxFloats)
      return false;
    storage->sizes[first] = static_cast<uint8_t>(n);
    storage->offsets[first + 1] = at + n;
    float* to = storage->floats + at;
    if (n <= 4) {
      // Small values are the rule; copied through locals, as they may overlap the arguments.
      float v[4];
      for (int i = 0; i < n; ++i)
        v[i] = values[i];
      for (int i = 0; i < n; ++i)
        to[i] = v[i];
    } else {
      std::memmove(to, values, sizeof(float) * static_cast<size_t>(n));
    }
    first = static_cast<uint8_t>(first + 1);
    top = first;
    storage->count = first;
    return true;
  }
  // The node's window is the top k entries; with fewer on the stack it is all of them, so a
  // node never sees entries below its statement or above the top.
  void TakeArguments(int k)
  {
    if (k > top)
      k = top;
    if (k < 0)
      k = 0;
    first = static_cast<uint8_t>(top - k);
    argumentCount = static_cast<uint8_t>(k);
  }

  // Argument j of the node being evaluated.
  const float* Arg(int j) const { return storage->floats + storage->offsets[first + j]; }
  int ArgSize(int j) const { return storage->sizes[first + j]; }
  int ArgOffset(int j) const { return storage->offsets[first + j]; }
  // Float i counted from the start of the first argument, 0 past the last argument.
  float ArgFloat(int i) const
  {
    const int at = storage->offsets[first] + i;
    return i >= 0 && at < storage->offsets[first + argumentCount] ? storage->floats[at] : 0.0f;
  }
  TParticleFunction* ValueFunction(int k) const;
};

class TParticleFunction {
 public:
  virtual const char* GetClassName() const { return "TParticleFunction"; }
  virtual bool IsKindOf(TParticleFactory id) const { return id == &TParticleFunction::ClassId; }
  virtual ~TParticleFunction() = default;
  virtual void DoNothing() {}
  // Size of the value the node pushes, from the compile-time sizes; 0 when it pushes nothing.
  virtual uint8_t GetResultSize(int argumentCount, const uint8_t* argumentSizes) = 0;
  // Pops the arguments and pushes the result; false stops this particle's program for the pass.
  virtual bool Evaluate(TParticleContext& context, TValueStack& stack) = 0;

  // The base identity (it makes nothing).
  static std::shared_ptr<TParticleFunction> ClassId() { return nullptr; }

  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }

 private:
  TString name_;
};

// One step of a program.
struct TStreamEntry {
  std::shared_ptr<TParticleFunction> node;
  const uint8_t* sizes = nullptr;  // the arena's bytes for steps of four or more arguments
  uint8_t inlineSizes[3] = {};
  uint8_t argumentCount = 0;
  // Constants and record members are the most frequent steps; the run loop pushes them itself
  // rather than through the node (which does the same when called).
  const float* constant = nullptr;  // the node's own floats
  uint8_t constantSize = 0;
  uint8_t memberSize = 0;           // a read of the record's floats from memberBase on
  int32_t memberBase = 0;
  // The hottest node kinds, run by the loop itself with the node's own rules; the node stays
  // for every other use of the step.
  enum InlineKind : uint8_t { kNode, kAssignMember, kAdd, kTimeScale, kAge, kLt, kExpire, kAlpha, kFade };
  uint8_t inlineKind = kNode;
  int32_t assignBase = 0;  // the member write's base and size (kAssignMember)
  int32_t assignSize = 0;

  const uint8_t* ArgumentSizes() const { return argumentCount <= 3 ? inlineSizes : sizes; }
};
using TParticleProgram = std::vector<TStreamEntry>;

// Runs every step on the record until one fails.
void RunParticleProgram(const TParticleProgram& program, float* particle, TParticleContext& context,
                        TValueStack& stack);

// The generator of every particle system and random node; one exists while a system lives, a
// private one otherwise (tests evaluate nodes without a system).
TRandom& ParticleRandom();
void SetParticleRandom(TRandom* random);
float ParticleUniform32();
double ParticleUniform53();
