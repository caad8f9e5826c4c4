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

// A program made only of steps the run loop knows (constants, record members and the inline kinds),
// with the value stack's layout worked out once, since every value's size is fixed when the program
// is compiled: running it gives the values RunParticleProgram gives, without the per-step
// bookkeeping. Built for one record length; not every program can be (unknown nodes, values whose
// size depends on the particle, steps that would fail): those run the general way.
struct TFastProgram {
  enum Where : uint8_t { kStack, kMember, kConstant };
  struct Operand {
    uint8_t where = kStack;
    int16_t at = 0;  // the first float, from the start of the stack, record or constants
  };
  struct Step {
    uint8_t op = 0;
    uint8_t n = 0, m = 0;  // sizes: of the value made, and of a second argument
    uint8_t write = 0;     // floats of the value written to dst (fewer where a member is shorter)
    uint8_t args = 0;      // arguments of a fade
    Operand dst, a, b;
    uint32_t fadeArgs = 0;  // first of the fade's arguments
  };
  struct FadeArg {
    Operand at;
    uint8_t size = 0;
  };
  std::vector<Step> steps;
  std::vector<FadeArg> fadeArgs;
  std::vector<float> constants;
  int stackFloats = 0;    // the most floats the stack holds
  int recordLength = -1;  // what it was built for; -1 when it could not be
};

bool BuildFastProgram(const TParticleProgram& program, int recordLength, TFastProgram* out);
// The program on many particles at once, step by step over all of them (no step of such a program
// reads another particle or can stop one): alive[i] tells whether particle i survives. The same
// values as running it on each in turn. At most FastBatchSize particles are run; their stacks
// together take at most kFastBatchFloats floats.
constexpr int kFastBatch = 128;
constexpr int kFastBatchFloats = 8192;
int FastBatchSize(const TFastProgram& program);
void RunFastProgramBatch(const TFastProgram& program, float* const* particles, int count, uint32_t elapsed,
                         uint8_t* alive);

// Runs every step on the record until one fails.
void RunParticleProgram(const TParticleProgram& program, float* particle, TParticleContext& context,
                        TValueStack& stack);

// The generator of every particle system and random node; one exists while a system lives, a
// private one otherwise (tests evaluate nodes without a system).
TRandom& ParticleRandom();
void SetParticleRandom(TRandom* random);
float ParticleUniform32();
double ParticleUniform53();
