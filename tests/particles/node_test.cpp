// The particle program nodes, one table of cases per rule, and the run loop's failure semantics.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/luaparticlesystem/tparticlenodes.h"

namespace {

using Values = std::vector<float>;
// Evaluates particle program nodes one at a time on a hand-built stack and record, then runs a
// whole program through the loop. NodeRun pushes the arguments, opens the window over them, calls
// the node and copies out what it pushed. An empty result can mean failure or simply no value, so
// the tests look at ok where the difference matters. Nodes, stack storage and record keep their
// contents between evaluations, and several tests rely on that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One node evaluated over pushed arguments, on a record of 12 floats laid out as members 4, 4, 4.
struct NodeRun {
  TValueStackStorage storage;
  std::vector<TParticleFunction*> valueFunctions;
  // The stack keeps the addresses of the two members above and the context that of record, so a
  // copied NodeRun would still work on the original's data.
  TValueStack stack{&storage, &valueFunctions};
  TParticleContext context;
  float record[12] = {};
  uint8_t sizes[3] = {4, 4, 4};
  bool ok = false;

  NodeRun()
  {
    // Three members of four floats each, starting at floats 0, 4 and 8.
    context.SetLayout(0, sizes, 3);
    context.particle = record;
  }

  // The pushed result, empty when the node failed or pushed nothing.
  Values Eval(TParticleFunction& node, std::initializer_list<Values> args)
  {
    // Only the positions are reset. Floats and sizes from the previous evaluation stay in storage
    // above the new arguments.
    stack.first = stack.top = 0;
    // FExpire clears this, so it is set again for each evaluation.
    context.alive = 1;
    for (const Values& a : args)
      stack.Push(a.data(), static_cast<int>(a.size()));
    stack.TakeArguments(static_cast<int>(args.size()));
    // Results are written from where the arguments began, and each push moves first on. If first
    // has not moved after the call, the node pushed nothing.
    const int at = stack.first;
    ok = node.Evaluate(context, stack);
    if (!ok || stack.first == at)
      return {};
    const float* result = storage.floats + storage.offsets[at];
    return Values(result, result + storage.sizes[at]);
  }
};

// A fixed two-float external value.
class FixedValue : public TParticleFunction {
 public:
  uint8_t GetResultSize(int, const uint8_t*) override { return 2; }
  bool Evaluate(TParticleContext&, TValueStack& stack) override
  {
    const float v[2] = {7, 8};
    return stack.Push(v, 2);
  }
};

TEST(ParticleNodes, FadeRunsThroughItsKeyFrames)
{
  FFade fade;
  NodeRun run;
  // After the time come keys and durations in turn: 0, two units to 10, two more to 20. At t = 3
  // one unit of the second stretch has passed, so 10 + 10 * 1/2 = 15. Times before the first key
  // or past the last hold that key.
  const struct {
    float t, expected;
  } cases[] = {{0, 0}, {1, 5}, {2, 10}, {3, 15}, {4, 20}, {9, 20}, {-3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(run.Eval(fade, {{c.t}, {0}, {2}, {10}, {2}, {20}}), Values{c.expected}) << "t = " << c.t;
  }
  EXPECT_EQ(run.Eval(fade, {{5}, {3, 4}}), (Values{3, 4})) << "a single key holds";
  EXPECT_EQ(run.Eval(fade, {{0.5f}, {0, 10}, {1}, {10, 20}}), (Values{5, 15})) << "vector keys";
  EXPECT_TRUE(run.Eval(fade, {{1}}).empty());
  EXPECT_FALSE(run.ok) << "time alone is no key frame";
  // With no length to interpolate over, the fade goes straight to the next key instead of dividing
  // by zero.
  EXPECT_EQ(run.Eval(fade, {{1}, {0}, {0}, {10}}), Values{10}) << "a zero duration is passed over";
  // A trailing duration with no key after it: the last key holds, never the stale entry of
  // three floats left just above the arguments.
  const auto staleAbove = [&] { run.Eval(fade, {{0}, {0}, {0}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}); };
  staleAbove();
  // Three arguments fill entries 0 to 2, and entry 3 still holds {9, 9, 9}. Taking it for the
  // missing key would show in the value or in the size of the result.
  EXPECT_EQ(run.Eval(fade, {{0.5f}, {1}, {2}}), Values{1});
  staleAbove();
  EXPECT_EQ(run.Eval(fade, {{5}, {1}, {2}}), Values{1});
  staleAbove();
  EXPECT_EQ(run.Eval(fade, {{15}, {1}, {2}, {7}, {3}}), Values{7});
  const uint8_t sizes[] = {1, 3, 1, 3};
  EXPECT_EQ(fade.GetResultSize(4, sizes), 3);
}

TEST(ParticleNodes, CyclesStepPerEvaluation)
{
  FOpenCycle open;
  FClosedCycle closed;
  NodeRun run;
  // The open cycle divides by the step count, giving 10, 12, 14, 16 and then 10 again without
  // reaching 18. The closed one divides by one less, so its fourth value is 18 itself. The
  // position lives in the node, which is why both are made outside the loop.
  const float openSteps[] = {0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f};
  const float closedSteps[] = {0, 1.0f / 3, 2.0f / 3, 1, 0, 1.0f / 3, 2.0f / 3, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(run.Eval(open, {{10}, {18}, {4}}).at(0), 10 + 8 * openSteps[i]) << i;
    EXPECT_FLOAT_EQ(run.Eval(closed, {{10}, {18}, {4}}).at(0), 10 + 8 * closedSteps[i]) << i;
  }
  EXPECT_TRUE(run.Eval(open, {{1, 2}, {3}, {4}}).empty()) << "ends of different sizes";
  EXPECT_FALSE(run.ok);
}

TEST(ParticleNodes, IndexReportsOutOfRangeKeys)
{
  TDebugLogCapture log;
  FIndex index;
  NodeRun run;
  run.record[5] = 42;
  // Keys count from 1, so key 2 of the member starting at float 4 is record[5].
  EXPECT_EQ(run.Eval(index, {{4}, {2}}), Values{42});
  EXPECT_TRUE(run.Eval(index, {{4}, {9}}).empty());
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(log.Contains("..\\core\\luaparticlesystem(613): Out of range parameter index [9]"));

  FixedValue locus;
  locus.SetName("dLocus");
  run.valueFunctions.push_back(&locus);
  // A negative start selects a registered value function instead of the record: -1 is the first in
  // the list, -2 the second. Key 2 then picks the 8 out of (7, 8).
  EXPECT_EQ(run.Eval(index, {{-1}, {2}}), Values{8});
  EXPECT_TRUE(run.Eval(index, {{-1}, {3}}).empty());
  EXPECT_TRUE(log.Contains("..\\core\\luaparticlesystem(587): Out of range parameter index [3] when indexing dLocus"));
  EXPECT_TRUE(run.Eval(index, {{-2}, {1}}).empty()) << "no second value function";
}

TEST(ParticleNodes, VectorIndexAndVectors)
{
  FVIndex vindex;
  FVec vec;
  NodeRun run;
  EXPECT_EQ(run.Eval(vindex, {{4, 5, 6}, {1}}), Values{4});
  EXPECT_EQ(run.Eval(vindex, {{4, 5, 6}, {3}}), Values{6});
  for (float key : {0.0f, 4.0f, -1.0f}) {
    EXPECT_TRUE(run.Eval(vindex, {{4, 5, 6}, {key}}).empty()) << key;
    EXPECT_FALSE(run.ok);
  }
  EXPECT_EQ(run.Eval(vec, {{1}, {2}, {3}}), (Values{1, 2, 3}));
  // Two arguments give a result of two floats, so the 3 is dropped although it was passed.
  EXPECT_EQ(run.Eval(vec, {{1, 2}, {3}}), (Values{1, 2})) << "the first k floats";
  EXPECT_TRUE(run.Eval(vec, {{1}, {2}, {3}, {4}, {5}}).empty());
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(vec.GetResultSize(3, nullptr), 3);
  // A size of 0 announces what Evaluate does with five arguments: it fails.
  EXPECT_EQ(vec.GetResultSize(5, nullptr), 0);
}

TEST(ParticleNodes, ArithmeticSizesAndOperands)
{
  FMul mul;
  FDiv div;
  FAdd add;
  FUnm unm;
  FLt lt;
  FLe le;
  NodeRun run;
  EXPECT_EQ(run.Eval(mul, {{1, 2}, {3}}), (Values{3, 6}));
  EXPECT_EQ(run.Eval(div, {{3, 6}, {3}}), (Values{1, 2}));
  // The second operand has to be a single float, even if all its components are equal.
  EXPECT_TRUE(run.Eval(mul, {{1, 2}, {3, 3}}).empty()) << "a vector is no scale";
  EXPECT_TRUE(run.Eval(div, {{1, 2}, {3, 3}}).empty());
  const uint8_t sizes[] = {2, 1};
  EXPECT_EQ(mul.GetResultSize(2, sizes), 2);
  EXPECT_EQ(div.GetResultSize(2, sizes), 2);
  EXPECT_EQ(run.Eval(add, {{1, 2}, {10, 20}}), (Values{11, 22}));
  EXPECT_EQ(run.Eval(add, {{1, 2}, {10}}), (Values{11, 2})) << "missing components add nothing";
  EXPECT_EQ(run.Eval(unm, {{1, -2}}), (Values{-1, 2}));
  EXPECT_EQ(run.Eval(lt, {{1}, {2}}), Values{1});
  // Comparing with NaN is false but no failure: the node still pushes 0.
  EXPECT_EQ(run.Eval(lt, {{kNaN}, {2}}), Values{0});
  EXPECT_EQ(run.Eval(le, {{2}, {2}}), Values{1});
  EXPECT_TRUE(run.Eval(lt, {{1, 2}, {2}}).empty());
}

TEST(ParticleNodes, ExpireKillsOnAnythingButZero)
{
  FExpire expire;
  NodeRun run;
  const struct {
    float value;
    float pushed;
    int alive;
  } cases[] = {{0, 0, 1}, {0.5f, 1, 0}, {kNaN, 1, 0}, {-2, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(run.Eval(expire, {{c.value}}), Values{c.pushed}) << c.value;
    EXPECT_EQ(run.context.alive, c.alive) << c.value;
  }
}

TEST(ParticleNodes, RandomNodesStayInRange)
{
  FRange range;
  F2dRadius radius;
  FPick pick;
  NodeRun run;
  for (int i = 0; i < 200; ++i) {
    const Values r = run.Eval(range, {{10, -5}, {20, 5}});
    ASSERT_EQ(r.size(), 2u);
    // Each component has its own range, with the lower end included and the upper excluded.
    EXPECT_TRUE(r[0] >= 10 && r[0] < 20 && r[1] >= -5 && r[1] < 5);
    const Values p = run.Eval(radius, {{10}});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 10.0, 1e-4);
    // Arguments of different sizes show that a pick returns one of them whole, with its own size.
    const Values picked = run.Eval(pick, {{1}, {2, 2}, {3}});
    EXPECT_TRUE(picked == Values{1} || picked == (Values{2, 2}) || picked == Values{3});
  }
  EXPECT_TRUE(run.Eval(radius, {{10}, {1}}).empty()) << "a second argument must be a vector";
  EXPECT_TRUE(run.Eval(pick, {}).empty());
}

TEST(ParticleNodes, WritesStayInsideTheMemberAndRecord)
{
  FAssign assign;
  FNewIndex newIndex;
  NodeRun run;
  // The arguments are the values, the first float to write and the member's size. Four values meet
  // a size of 2, so only floats 4 and 5 change.
  EXPECT_TRUE(run.Eval(assign, {{1, 2, 3, 4}, {4}, {2}}).empty());
  // An assignment pushes nothing, so the empty result above is no sign of failure and ok has to be
  // checked.
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.record[4], 1);
  EXPECT_EQ(run.record[5], 2);
  EXPECT_EQ(run.record[6], 0) << "the member's size bounds the write";
  // Floats 11 and 12 would be needed, and the record ends at 11.
  run.Eval(assign, {{1, 2}, {11}, {2}});
  EXPECT_FALSE(run.ok) << "past the record";
  run.Eval(assign, {{1}, {-1}, {1}});
  EXPECT_FALSE(run.ok);
  // Start 8 and key 2 write float 8 + 2 - 1 = 9, and the value written is also the result.
  EXPECT_EQ(run.Eval(newIndex, {{8}, {2}, {5}}), Values{5});
  EXPECT_EQ(run.record[9], 5);
  // The member has four floats, so key 5 is one too many; -8 would land at float -1, before the
  // record.
  for (float key : {5.0f, 0.0f - 8.0f, 100.0f}) {
    run.Eval(newIndex, {{8}, {key}, {5}});
    EXPECT_FALSE(run.ok) << key;
  }
}

TEST(ParticleNodes, StackRefusesWhatDoesNotFit)
{
  TValueStackStorage storage;
  TValueStack stack(&storage, nullptr);
  const float four[4] = {1, 2, 3, 4};
  int pushed = 0;
  while (stack.Push(four, 4))
    ++pushed;
  // 255 entries of four floats are 1020 floats, so both limits are reached together here. The
  // wider entries below reach the float limit after only four.
  EXPECT_EQ(pushed, 255);
  stack.first = stack.top = 0;
  const float many[255] = {};
  pushed = 0;
  while (stack.Push(many, 255))
    ++pushed;
  EXPECT_EQ(pushed, 4) << "1020 floats";
  stack.top = 2;
  stack.TakeArguments(5);
  EXPECT_EQ(stack.first, 0);
  EXPECT_EQ(stack.argumentCount, 2) << "a window never reaches below the stack";
}

TEST(ParticleNodes, RunLoopStopsAtTheFirstFailure)
{
  NodeRun run;
  TParticleProgram program;
  // Appends one step; the count tells the run loop how many stack entries the node takes as its
  // arguments.
  auto step = [&program](std::shared_ptr<TParticleFunction> node, int args) {
    TStreamEntry entry;
    entry.node = std::move(node);
    entry.argumentCount = static_cast<uint8_t>(args);
    program.push_back(std::move(entry));
  };
  // record[0] = 1; record[1] = (1,2) * (3,3) (fails); record[2] = 9
  step(std::make_shared<FPush<float>>(1.0f), 0);
  step(std::make_shared<FPush<float>>(0.0f), 0);
  step(std::make_shared<FPush<float>>(1.0f), 0);
  step(std::make_shared<FAssign>(), 3);
  step(std::make_shared<FPush<TVec2>>(TVec2(1, 2)), 0);
  step(std::make_shared<FPush<TVec2>>(TVec2(3, 3)), 0);
  step(std::make_shared<FMul>(), 2);
  step(std::make_shared<FPush<float>>(9.0f), 0);
  step(std::make_shared<FPush<float>>(2.0f), 0);
  step(std::make_shared<FPush<float>>(1.0f), 0);
  step(std::make_shared<FAssign>(), 3);
  float first[12] = {};
  float second[12] = {};
  RunParticleProgram(program, first, run.context, run.stack);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[2], 0) << "the steps after a failure do not run";
  // Removes steps 4 to 6, the two vectors and the multiplication that fails on them. Context and
  // stack are reused as the failed run left them, which shows that nothing of it carries over.
  program.erase(program.begin() + 4, program.begin() + 7);
  RunParticleProgram(program, second, run.context, run.stack);
  EXPECT_EQ(second[0], 1);
  EXPECT_EQ(second[2], 9) << "the next particle runs normally";
}

TEST(ParticleNodes, ClassIdentity)
{
  FAdd add;
  FGetParticleParam param(0);
  EXPECT_STREQ(add.GetClassName(), "FAdd");
  EXPECT_TRUE(add.IsKindOf(&FAdd::Create));
  EXPECT_TRUE(add.IsKindOf(&TParticleFunction::ClassId));
  EXPECT_FALSE(add.IsKindOf(&FSub::Create));
  // This node has no class name of its own and reports its base's.
  EXPECT_STREQ(param.GetClassName(), "TParticleFunction");
  EXPECT_FALSE(param.IsKindOf(&FAdd::Create));
}

}  // namespace
