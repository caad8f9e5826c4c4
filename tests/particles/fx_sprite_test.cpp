// Effect sprites: the emitter from the draw transform, hit tests, fixed steps on a fake clock, child effects, ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tclock.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/ttask.h"
#include "core/particles/tfxsprite.h"
#include "core/render/ttexture.h"
#include "core/script/lua/lua.h"
#include "tests/support/drawrecorder.h"

namespace {

using drawrecorder::TDrawRecorderScope;

// Runs effect sprites from small Lua scripts and checks how drawing, time and ownership act on
// them. Drawing a sprite sets the emitter's position and direction, while a task reading a clock
// advances its particles once it has been drawn. The tests therefore draw, move the clock and tick
// by hand, in that order. Scripts are written into a scratch folder by the fixture, and counters
// they keep are read back from the sprite's Lua state through Global.
double Global(TFxSprite& sprite, const char* name)
{
  lua_State* L = sprite.GetSystem().GetState();
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  // A global that is nil or no number reads as 0, so a counter whose Update has not run yet counts
  // as no steps.
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  return value;
}

// Effect files in a scratch folder that is the working folder for the test's life.
class FxFiles : public testing::Test {
 protected:
  void SetUp() override
  {
    // Saved before the working folder changes, since TearDown has to return to it.
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() /
              ("fx_sprite_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "fx");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override
  {
    // Asset paths are registered outside the fixture, so each one written here is taken back
    // before the next test.
    for (const std::string& name : names_)
      RemoveAssetPath(TString(name.c_str()));
    // The working folder moves away first because Windows does not remove a folder that is some
    // process's current one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  void Write(const std::string& name, const std::string& text)
  {
    // The stream is a temporary: it closes at the end of this statement, so the text is on disk
    // before the path is registered.
    std::ofstream(folder_ / name) << text;
    SetAssetPath(TString(name.c_str()), TString((folder_ / name).string().c_str()));
    names_.push_back(name);
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
  std::vector<std::string> names_;
};

// Every Update adds one to gSteps and creates one particle, so steps can be counted from either.
// Particles start at dLocus, which makes the emitter's position visible in their records.
const char* const kCounter =
    "SetNumParticles(8)\n"
    "pPosition:Init(dLocus)\n"
    "function Update(s) gSteps = (gSteps or 0) + 1 CreateParticles(1) end\n";

TEST_F(FxFiles, EmitsFromWhereItIsDrawn)
{
  Write("fx/place.lua", kCounter);
  TDrawRecorderScope scope;
  TFxSpriteAnimTask task;
  auto sprite = TFxSprite::Create(0, "fx/place.lua", &task);
  EXPECT_EQ(sprite->GetFolder(), "fx");
  EXPECT_EQ(sprite->GetLocus().x, 400) << "before the first draw";
  // Row 2 of the matrix holds the translation, x then y.
  sprite->drawParams.transform.m[2][0] = 120;
  sprite->drawParams.transform.m[2][1] = 80;
  scope.Frame([&] { sprite->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0)); });
  EXPECT_EQ(sprite->GetLocus().x, 120);
  EXPECT_EQ(sprite->GetLocus().y, 80);
  EXPECT_EQ(sprite->GetUp().x, 0);
  EXPECT_EQ(sprite->GetUp().y, -1);

  // Inside a turned and moved parent the locus is the combined translation.
  TDrawParams parent(TVec2(10, 20), 1, 1, 0);
  // A quarter turn takes the sprite's own (120, 80) to (-80, 120), and the parent's (10, 20) makes
  // that (-70, 140). The angle is a rounded float, hence the tolerances below.
  parent.transform.Rotate(1.5707964f);
  scope.Frame([&] { sprite->Draw(parent); });
  EXPECT_NEAR(sprite->GetLocus().x, 10 - 80, 1e-3);
  EXPECT_NEAR(sprite->GetLocus().y, 20 + 120, 1e-3);
  EXPECT_NEAR(sprite->GetUp().x, -1, 1e-5);
  EXPECT_NEAR(sprite->GetUp().y, 0, 1e-5);

  sprite->GetSystem().Update(12);
  ASSERT_EQ(sprite->GetSystem().GetParticleCount(), 1);
  // The script places particles at dLocus, so the first float of the record is the x of the latest
  // draw, 10 - 80 = -70.
  EXPECT_NEAR(sprite->GetSystem().GetCollection().GetLive().front()[0], -70, 1e-3) << "born at the locus";
}

TEST_F(FxFiles, HitTestsLeaveTheEffectAlone)
{
  Write("fx/place.lua", kCounter);
  TDrawRecorderScope scope;
  TFxSpriteAnimTask task;
  auto sprite = TFxSprite::Create(0, "fx/place.lua", &task);
  sprite->SetTexture(TTexture::CreateRenderTarget(8, 8, true));
  sprite->drawParams.transform.m[2][0] = 50;
  sprite->drawParams.transform.m[2][1] = 60;
  // The point lies on the sprite and the call takes draw parameters as Draw does. Had it counted
  // as a draw, the locus would have moved to x = 50 instead of keeping its starting 400.
  sprite->HitTest(TPoint(50, 60), TDrawParams(TVec2(0, 0), 1, 1, 0), 0);
  EXPECT_FALSE(sprite->IsDrawn());
  EXPECT_EQ(sprite->GetLocus().x, 400);
}

TEST_F(FxFiles, StepsOfTwelveMillisecondsOnItsClock)
{
  Write("fx/place.lua", kCounter);
  TDrawRecorderScope scope;
  TClock clock;
  clock.SetTime(1000);
  // The test owns this task and ticks it itself. Clock, task and sprite are declared in this order
  // so that they are destroyed in reverse, each before the object it was given.
  auto task = std::make_unique<TFxSpriteAnimTask>();
  task->SetClock(&clock);
  auto sprite = TFxSprite::Create(0, "fx/place.lua", task.get());
  // Reconstructed at the clock's time, as a caller that sets the clock before the first tick.
  task->Tick();
  clock.SetTime(1015);
  task->Tick();
  EXPECT_EQ(Global(*sprite, "gSteps"), 0) << "not stepped before it is drawn";
  EXPECT_EQ(task->GetStepCount(), 0u) << "a tick that stepped nothing changed no picture";
  scope.Frame([&] { sprite->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0)); });
  // A tick runs at most four steps: 200 ms would hold sixteen of 12 ms, yet four are expected. The
  // 2 ms left over from the 50 are not carried on either, or the following 11 would make 13 and
  // run a step.
  const struct {
    int advance;
    int steps;
  } ticks[] = {{15, 1}, {15, 1}, {50, 4}, {11, 0}, {200, 4}, {24, 2}, {30, 2}};
  int expected = 0;
  uint32_t stepping = 0;
  for (const auto& t : ticks) {
    clock.SetTime(static_cast<int32_t>(clock.GetTime()) + t.advance);
    EXPECT_TRUE(task->Tick());
    expected += t.steps;
    // GetStepCount counts ticks that stepped, not steps: the seven ticks here run 14 steps but
    // raise it by 6.
    stepping += t.steps > 0 ? 1 : 0;
    EXPECT_EQ(Global(*sprite, "gSteps"), expected) << "after " << t.advance << " ms";
    EXPECT_EQ(task->GetStepCount(), stepping) << "after " << t.advance << " ms";
  }
}

TEST_F(FxFiles, ChildEffectsAndTheirFolders)
{
  // Child specs are looked up in the parent's folder, so spark.lua becomes fx/spark.lua. The child
  // created first, on layer 2, ends up at index 1, after the one created without a layer.
  Write("fx/place.lua", "CreateFx({x = 5, y = 6, layer = 2, spec = 'spark.lua'}) CreateFx({spec = 'missing.lua'})");
  Write("fx/spark.lua", kCounter);
  auto sprite = TFxSprite::Create(0, "fx/place.lua", nullptr);
  ASSERT_EQ(sprite->GetChildren().size(), 2u);
  auto* child = static_cast<TFxSprite*>(sprite->GetChildren()[1].get());
  EXPECT_EQ(child->GetSpec(), "fx/spark.lua");
  EXPECT_EQ(child->GetLayer(), 2);
  EXPECT_EQ(child->drawParams.transform.m[2][0], 5);
  EXPECT_EQ(child->drawParams.transform.m[2][1], 6);
  auto* missing = static_cast<TFxSprite*>(sprite->GetChildren()[0].get());
  EXPECT_EQ(missing->GetSpec(), "") << "a child that did not load stays, empty";
  EXPECT_EQ(missing->GetTask(), nullptr);

  // A spec without "/" is its own folder.
  auto boom = TFxSprite::Create(0, "boom.lua", nullptr);
  EXPECT_EQ(boom->GetFolder(), "boom.lua");
  sprite.reset();
  boom.reset();
}

TEST_F(FxFiles, ChildMadeInASharedStateLeavesTheParentCurrent)
{
  Write("fx/parent.lua",
        "SetNumParticles(8)\n"
        "function Update(s) if not gMade then gMade = 1 CreateFx({spec = 'spark.lua'}) end CreateParticles(1) end\n");
  Write("fx/spark.lua", "SetNumParticles(8) function Update(s) end");
  // The setting is on while both the parent and, during its first Update, the child are made.
  // Turning it off later does not split states already shared.
  SetConfig("lpsonescript", "1");
  auto sprite = TFxSprite::Create(0, "fx/parent.lua", nullptr);
  sprite->GetSystem().Update(12);  // the child, made here, shares the state too
  SetConfig("lpsonescript", "0");
  sprite->GetSystem().Update(12);
  ASSERT_TRUE(sprite->GetSystem().IsSharedState());
  ASSERT_EQ(sprite->GetChildren().size(), 1u);
  auto* child = static_cast<TFxSprite*>(sprite->GetChildren()[0].get());
  ASSERT_TRUE(child->GetSystem().IsSharedState());
  // One particle per step. The parent's CreateParticles runs just after CreateFx, so a child left
  // current would have received the first one. The child also defines an empty Update in the same
  // state; had it replaced the parent's, the second step would have created nothing.
  EXPECT_EQ(sprite->GetSystem().GetParticleCount(), 2);
  EXPECT_EQ(child->GetSystem().GetParticleCount(), 0);
}

TEST_F(FxFiles, DoneEffectsLeaveAndTheirTaskEnds)
{
  Write("fx/once.lua", "SetNumParticles(2) function Update(s) Done() end");
  TDrawRecorderScope scope;
  TClock clock;
  clock.SetTime(0);
  auto parent = TSprite::Create(0);
  // Without a task passed in, the sprite gets one of its own, already on the platform's list.
  auto sprite = TFxSprite::Create(0, "fx/once.lua", nullptr);
  TFxSpriteAnimTask* task = sprite->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(task));
  task->SetClock(&clock);
  parent->AddChild(sprite);
  std::weak_ptr<TFxSprite> weak = sprite;
  sprite.reset();
  // An effect that was not drawn is not stepped, so without this frame Done would not be reached.
  scope.Frame([&] { parent->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0)); });
  clock.SetTime(15);
  TPlatform::GetTaskList().Run(0);  // one step: the effect says it is done
  EXPECT_FALSE(weak.expired());
  clock.SetTime(30);
  // Removal waits for the run after the one in which the script called Done, and the emptied task
  // leaves the list one run later still.
  TPlatform::GetTaskList().Run(0);  // it leaves its parent and goes
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(parent->GetChildren().empty());
  clock.SetTime(45);
  TPlatform::GetTaskList().Run(0);
  // The pointer serves only as an address to look for, as the task has ended by now.
  EXPECT_FALSE(TPlatform::GetTaskList().Contains(task)) << "an empty task ends itself";
}

TEST_F(FxFiles, DestroyedSpritesTakeTheirTaskOffTheList)
{
  Write("fx/place.lua", kCounter);
  auto sprite = TFxSprite::Create(0, "fx/place.lua", nullptr);
  TFxSpriteAnimTask* task = sprite->GetTask();
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(task));
  sprite.reset();
  // No Run is needed here: destroying the last sprite takes the task off at once.
  EXPECT_FALSE(TPlatform::GetTaskList().Contains(task));

  // Two sprites on one listed task: the task stays until the last one goes.
  auto shared = TPlatform::AddTask(std::make_unique<TFxSpriteAnimTask>());
  auto a = TFxSprite::Create(0, "fx/place.lua", shared);
  auto b = TFxSprite::Create(0, "fx/place.lua", shared);
  a.reset();
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(shared));
  EXPECT_EQ(shared->GetCount(), 1u);
  b.reset();
  EXPECT_FALSE(TPlatform::GetTaskList().Contains(shared));
}

TEST_F(FxFiles, ClassIdentity)
{
  auto sprite = TFxSprite::Create(0, "", nullptr);
  EXPECT_STREQ(sprite->GetClassName(), "TFxSprite");
  EXPECT_TRUE(sprite->IsKindOf(&TFxSprite::ClassId));
  EXPECT_TRUE(sprite->IsKindOf(&TSprite::ClassId));
  TEmitterLocus locus;
  EXPECT_STREQ(locus.GetClassName(), "TEmitterLocus");
  // The emitter classes are identified by their Create function, the sprite classes by a ClassId.
  EXPECT_TRUE(locus.IsKindOf(&TEmitterLocus::Create));
  EXPECT_FALSE(locus.IsKindOf(&TEmitterUp::Create));
}

}  // namespace
