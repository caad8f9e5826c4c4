// Animated sprites playing their scripts on a hand-driven clock: the verbs, pause and stop depths,
// restarts, the nested-call rule, sprites that stop or drop themselves, and the script search path.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animfixture.h"
#include "core/base/debuglog.h"
#include "core/base/tasset.h"
#include "core/base/tplatform.h"
#include "core/base/ttask.h"
#include "core/script/tscript.h"
#include "core/sprite/tanimatedsprite.h"
#include "tests/support/drawrecorder.h"

namespace {

using namespace animfixture;

// Runs small Lua scripts on animated sprites while the test moves the clock. Play binds the script
// and runs the named function as a coroutine up to its first wait; a later Pass advances time and
// runs the task list, which resumes coroutines that are due. The tests then read the frame, the
// opacity or a script global. In these scripts frames{} counts from 1, while SetCurrentFrame and
// GetCurrentFrame count from 0, so frames{3,4} shows frames 2 and 3.
const char* const kScript =
    "function Loop() while true do frames{1,2,3,4} end end\n"
    "function Fade() fadeout(4); frames{1,1,1,1} end\n"
    "function Quick() frames{3,4} end\n"
    "function Hide() SetCurrentFrame(-1); pause(10); SetCurrentFrame(-2); pause(10) end\n"
    "function Nested() pcall(WaitLuaNextFrame, 500); SetCurrentFrame(2); pause(10) end\n"
    "function SelfDie() SetCurrentFrame(1); die(); SetCurrentFrame(2); pause(10); SetCurrentFrame(3) end\n"
    "function Leave() RemoveSprite(); SetAlpha(0.5); SetCurrentFrame(3); pause(10); SetCurrentFrame(1) end\n"
    "function Rand() r1 = random(5, 5); r2 = random(1, 3); r3 = random(7, 8) end\n"
    "function Jump() run{\"anims/other\", anim = \"Open\"} end\n"
    "function Later() pause(10); RemoveSprite(); SetAlpha(0.25); pause(10); SetCurrentFrame(1) end\n"
    "function Count() counted = (counted or 0) + 1; pause(10) end\n"
    "bound = showFrame(); afterbind = 1\n";

// Four cells of 10 by 10 pixels side by side, at x = 0, 10, 20 and 30, with their registration
// point in the middle. The -10000000 in the first transform slot marks a frame without a
// transform.
std::vector<Frame> FourFrames()
{
  std::vector<Frame> frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back(Frame{5, 5, 10 * i, 0, 10, 10, 1.0f, {-10000000.0f, 0, 0, 0, 0, 0}, "", {}});
  return frames;
}

// A task made of a function, for work done from inside a pass.
class FunctionTask : public TTask {
 public:
  // Lets a test act while the task list is being walked, which calling the sprite directly from
  // the test body would not do.
  explicit FunctionTask(std::function<void()> work) : work_(std::move(work)) {}
  bool Run() override
  {
    work_();
    return false;
  }

 private:
  std::function<void()> work_;
};

class AnimatedSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SetAssetManager(&manager);
    TPlatform::SetTimeSource([this] { return now; });
    // The search path is shared by all scripts and loading or playing a sprite changes it, so
    // TearDown puts the old one back for later tests.
    savedPath = TScript::GetScriptPath();
    files.Add("sheet.png", MakePng(64, 16, 0xFFFFFFFFu));
    files.Add("anims/walk.anm", MakeAnm(2, FourFrames(), kScript, "sheet.png"));
    files.Add("anims/plain.anm", MakeAnm(2, FourFrames(), nullptr, "sheet.png"));
    files.Add("anims/other.anm",
              MakeAnm(2, FourFrames(), "function Open() SetCurrentFrame(1); pause(10); opened = 1 end", "sheet.png"));
  }
  void TearDown() override
  {
    // The scripts here run cleanly: any script error is a fault.
    for (const std::string& line : scriptLog.Lines())
      ADD_FAILURE() << line;
    // The task list outlives the fixture, and finished or paused coroutines stay in it. They are
    // removed before the clock and the asset manager they may rely on are taken away.
    TPlatform::GetTaskList().DeleteAll();
    TScript::SetScriptPath(savedPath);
    TPlatform::SetTimeSource(nullptr);
    SetAssetManager(nullptr);
  }

  TAnimatedSpriteRef Sprite(const char* name = "anims/walk")
  {
    auto sprite = TAnimatedSprite::Create(0);
    EXPECT_TRUE(sprite->Load(name, "", ""));
    return sprite;
  }
  // Time moves on and the application task list runs once.
  void Pass(uint32_t ms)
  {
    // Time must move first: a coroutine due exactly at the new time then runs in this same pass.
    now += ms;
    TPlatform::GetTaskList().Run(0);
  }
  // Frames shown after each of the given waits.
  std::vector<int> Frames(const TAnimatedSpriteRef& sprite, std::initializer_list<uint32_t> waits)
  {
    std::vector<int> shown;
    for (uint32_t ms : waits) {
      Pass(ms);
      shown.push_back(sprite->GetCurrentFrame());
    }
    return shown;
  }
  static double Global(const TAnimatedSpriteRef& sprite, const char* name)
  {
    lua_State* L = sprite->GetBaseScript()->GetState();
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    // A global that was never set reads as -1, which keeps it apart from a real 0. A boolean would
    // read as 0 here, because lua_tonumber does not convert it.
    const double value = lua_isnil(L, -1) ? -1 : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  drawrecorder::TDrawRecorderScope scope;
  TAssetManager manager;
  MemoryFiles files;
  uint32_t now = 100000;
  TString savedPath;
  TDebugLogCapture scriptLog;
};

} // namespace

TEST_F(AnimatedSpriteTest, TheDefaultScriptShowsEveryFrameFor60Milliseconds)
{
  auto sprite = Sprite("anims/plain");
  EXPECT_EQ(sprite->GetFrameCount(), 4);
  sprite->Play("DoAnim");
  EXPECT_EQ(sprite->GetCurrentFrame(), 0);
  EXPECT_TRUE(sprite->IsPlaying(0));
  // Each frame is held for 60 ms: after 59 the first still shows, and 1 ms more brings the second.
  EXPECT_EQ(Frames(sprite, {59, 1, 60, 60}), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(sprite->IsPlaying(0)) << "the last wait is not over";
  Pass(60);
  EXPECT_FALSE(sprite->IsPlaying(0));
  // The finished coroutine stays a task that is never due again.
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(sprite->GetCoroutine()));
  EXPECT_EQ(sprite->GetCoroutine()->GetDue(), TAnimTask::kNotScheduled);
}

TEST_F(AnimatedSpriteTest, VerbsWaitFadeHideAndDrawRandomNumbers)
{
  auto sprite = Sprite();
  sprite->Play("Quick");
  EXPECT_EQ(Global(sprite, "afterbind"), 1) << "a wait at bind time returns at once";
  EXPECT_EQ(sprite->GetCurrentFrame(), 2);
  EXPECT_EQ(Frames(sprite, {15, 1}), (std::vector<int>{2, 3})) << "16 ms without a delay call";

  sprite->Play("Fade");
  // fadeout(4) takes a quarter off the opacity with each frame shown. The first frame appears
  // within Play itself, so the list already starts at 0.75.
  std::vector<float> alphas = {sprite->drawParams.opacity};
  for (int i = 0; i < 3; ++i) {
    Pass(16);
    alphas.push_back(sprite->drawParams.opacity);
  }
  EXPECT_EQ(alphas, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));

  sprite->Play("Hide");
  EXPECT_EQ(sprite->GetCurrentFrame(), -1);
  // Frame -1 hides the sprite, so drawing it records nothing.
  EXPECT_TRUE(scope.Frame([&] { sprite->Draw(TDrawParams(TVec2(50, 50), 1, 1, 0)); }).empty());
  Pass(10);
  EXPECT_EQ(sprite->GetCurrentFrame(), -1) << "-2 is ignored";

  sprite->Play("Rand");
  EXPECT_EQ(Global(sprite, "r1"), 5) << "random(a, a) is a";
  // The upper bound is left out: random(1, 3) can give 1 or 2, and random(7, 8) has 7 as its one
  // result.
  EXPECT_GE(Global(sprite, "r2"), 1);
  EXPECT_LT(Global(sprite, "r2"), 3);
  EXPECT_EQ(Global(sprite, "r3"), 7);
}

TEST_F(AnimatedSpriteTest, PlayingAgainRestartsAndRunLoadsAnotherAnimation)
{
  auto sprite = Sprite();
  sprite->Play("Loop");
  Pass(16);
  EXPECT_EQ(sprite->GetCurrentFrame(), 1);
  const size_t tasks = TPlatform::GetTaskList().GetCount();
  sprite->Play("Loop");
  EXPECT_EQ(sprite->GetCurrentFrame(), 0) << "from the beginning";
  ASSERT_NE(sprite->GetCoroutine(), nullptr);
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(sprite->GetCoroutine()));
  EXPECT_EQ(TPlatform::GetTaskList().GetCount(), tasks) << "the new coroutine took the old one's place";
  EXPECT_EQ(Frames(sprite, {16, 16}), (std::vector<int>{1, 2}));

  // run{} replaces the animation of the sprite from within its own script and starts Open there,
  // which shows frame 1 at once.
  sprite->Play("Jump");
  EXPECT_EQ(sprite->GetAnimation(), TAnimatedTexture::Get("anims/other"));
  EXPECT_EQ(sprite->GetCurrentFrame(), 1);
  Pass(10);
  // Open sets this after its 10 ms pause, so it proves that the new coroutine is resumed too. The
  // value is read from the state of the new animation.
  EXPECT_EQ(Global(sprite, "opened"), 1);
  EXPECT_EQ(scope.Frame([&] { sprite->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0)); }).size(), 1u);
}

TEST_F(AnimatedSpriteTest, HaltStopAndIsPlayingReachAsDeepAsAsked)
{
  auto parent = Sprite();
  auto child = Sprite();
  parent->AddChild(child);
  // The depth tells how far down the question goes: 0 asks about the sprite itself, -1 about its
  // whole subtree. The parent has nothing running, so a yes can come from the child alone.
  parent->Play("");  // a coroutine that never started
  child->Play("Loop");
  EXPECT_FALSE(parent->IsPlaying(0));
  EXPECT_TRUE(parent->IsPlaying(-1));
  // isPlaying() without a depth looks at the children as well. Its true is turned into 1 because
  // Global cannot tell true from 0.
  parent->GetBaseScript()->DoLuaString("p0 = isPlaying(0); pall = isPlaying(); if pall then pall = 1 end");
  EXPECT_EQ(Global(parent, "pall"), 1);

  parent->Play("Loop");
  parent->GetBaseScript()->DoLuaString("stop(0)");
  // The parent is held at frame 0 while two waits of 16 ms take the child from frame 0 to 2.
  EXPECT_EQ(Frames(parent, {16, 16}), (std::vector<int>{0, 0}));
  EXPECT_EQ(child->GetCurrentFrame(), 2) << "stop(0) leaves the children playing";

  // Without a depth halt reaches the child too, so even 100 ms move neither of them.
  parent->GetBaseScript()->DoLuaString("halt()");
  const int held = child->GetCurrentFrame();
  Pass(100);
  EXPECT_EQ(child->GetCurrentFrame(), held);
  EXPECT_EQ(parent->GetCurrentFrame(), 0);

  // Resuming continues 1 ms later, where each left off.
  parent->Pause(false, -1);
  EXPECT_EQ(Frames(parent, {1}), (std::vector<int>{1}));
  EXPECT_EQ(child->GetCurrentFrame(), (held + 1) % 4);

  // A sprite without coroutine passes nothing on.
  auto idle = TAnimatedSprite::Create(0);
  idle->AddChild(child);
  // Pausing goes down through sprites that have a coroutine. This one has none, so the child below
  // it keeps its due time.
  idle->Pause(true, -1);
  EXPECT_NE(child->GetCoroutine()->GetDue(), TAnimTask::kNotScheduled);
  EXPECT_EQ(idle->GetFrameCount(), 1);
  idle->Play("Loop");
  EXPECT_EQ(idle->GetBaseScript(), nullptr) << "no animation, no script state";
}

TEST_F(AnimatedSpriteTest, AWaitInsideANestedNativeCallDoesNotYield)
{
  auto sprite = Sprite();
  TDebugLogCapture capture;
  // The wait is called through pcall, and a Lua 5.1 coroutine cannot yield across that native
  // call. It must therefore return at once instead of raising an error, and the script goes on to
  // frame 2.
  sprite->Play("Nested");
  EXPECT_EQ(sprite->GetCurrentFrame(), 2) << "the protected wait returned at once";
  EXPECT_FALSE(capture.Contains("yield")) << capture.Lines().size();
  // 9 ms fall within the 10 ms pause that follows, so the ordinary wait outside pcall still holds.
  EXPECT_EQ(Frames(sprite, {9}), (std::vector<int>{2}));
}

TEST_F(AnimatedSpriteTest, ASpriteThatStopsOrDropsItselfInItsOwnScriptIsClean)
{
  // die() from its own coroutine, outside and inside a pass.
  auto sprite = Sprite();
  // die() lets go of the script state and the coroutine while that coroutine is still running. The
  // code already under way continues to its next wait and shows frame 2; frame 3 would need a
  // resume that does not come.
  sprite->Play("SelfDie");
  EXPECT_EQ(sprite->GetBaseScript(), nullptr);
  EXPECT_EQ(sprite->GetCoroutine(), nullptr);
  EXPECT_EQ(sprite->GetCurrentFrame(), 2) << "the script runs on to its wait";
  Pass(10);
  EXPECT_EQ(sprite->GetCurrentFrame(), 2) << "a stopped script is never resumed";
  sprite->Play("Count");
  EXPECT_EQ(Global(sprite, "counted"), 1) << "the next play binds a fresh state";
  sprite->Play("Loop");
  // Here the sprite dies from another task in the middle of a pass, with its own coroutine still
  // in the list being run.
  TPlatform::AddTask(std::make_unique<FunctionTask>([&] { sprite->Die(); }));
  Pass(16);
  EXPECT_EQ(sprite->GetCoroutine(), nullptr);

  // The parent held the only reference; the script goes on after RemoveSprite.
  auto parent = TSprite::Create(0);
  std::weak_ptr<TAnimatedSprite> weak;
  {
    auto child = Sprite();
    weak = child;
    parent->AddChild(child);
  }
  // The temporary reference ends with this statement, so the parent holds the last one when Play
  // begins. RemoveSprite then drops it while the script is still running, and the following
  // SetAlpha and SetCurrentFrame need the sprite alive.
  TAnimatedSprite* raw = weak.lock().get();
  raw->Play("Leave");
  EXPECT_TRUE(parent->GetChildren().empty());
  // The sprite is kept until the task list runs again; a pass without any time is enough to let it
  // go.
  Pass(0);
  EXPECT_TRUE(weak.expired());
  // The pause of the removed sprite's script would be over now. Nothing may be resumed on the
  // sprite that is gone.
  Pass(10);
  {
    auto child = Sprite();
    weak = child;
    parent->AddChild(child);
  }
  // Later waits before it removes the sprite, so this time the last reference is dropped by a
  // coroutine resumed from the task list, not from within Play.
  weak.lock().get()->Play("Later");
  Pass(10);
  EXPECT_TRUE(parent->GetChildren().empty());
  Pass(0);  // a task added behind the last one of a pass runs in the next
  EXPECT_TRUE(weak.expired());
  Pass(10);

  // The same from inside a pass, and a sprite dropped by another task while the list runs.
  {
    auto child = Sprite();
    weak = child;
    parent->AddChild(child);
    child->Play("Count");
  }
  Pass(10);
  EXPECT_FALSE(weak.expired());
  // The task takes the last reference away while the list that holds the child's coroutine is
  // being run.
  TPlatform::AddTask(std::make_unique<FunctionTask>([&] { parent->RemoveChild(parent->GetChildren().front()); }));
  Pass(10);
  EXPECT_TRUE(weak.expired());
  // Without a parent there is nothing to leave.
  auto alone = Sprite();
  alone->RemoveSprite();
  EXPECT_EQ(alone->GetParent(), nullptr);
}

TEST_F(AnimatedSpriteTest, WindowScriptsStillFindTheirFilesAfterASpriteSetsTheSearchPath)
{
  // Found through the assets/? entry of the search path. The file counts its own loads, and each
  // call of load uses a new script state, so 1 means found and run once; a failed search would
  // give 0.
  files.Add("assets/winlib.lua", std::string("winlib_loaded = (winlib_loaded or 0) + 1"));
  auto load = [] {
    TScript window;
    window.DoLuaString("require \"winlib.lua\"");
    lua_pushstring(window.GetState(), "winlib_loaded");
    lua_gettable(window.GetState(), LUA_GLOBALSINDEX);
    const double loaded = lua_tonumber(window.GetState(), -1);
    lua_pop(window.GetState(), 1);
    return loaded;
  };
  EXPECT_EQ(load(), 1);
  auto sprite = Sprite();
  sprite->Play("Count");
  // The folder of the animation is put in ahead of assets/?, and the other entries have to stay,
  // or window scripts would lose their files.
  EXPECT_EQ(TScript::GetScriptPath(),
            "?;?.lua;scripts/?;scripts/?.lua;anims/?;anims/?.lua;assets/?;../?;../../?");
  EXPECT_EQ(load(), 1);
  // The sprite's own folder is searched too.
  files.Add("anims/helper.lua", std::string("helped = 1"));
  sprite->GetBaseScript()->DoLuaString("require \"helper\"");
  EXPECT_EQ(Global(sprite, "helped"), 1);
}

TEST_F(AnimatedSpriteTest, TheShippedDemoAnimationLoopsThroughItsFrames)
{
  auto sprite = Sprite(("::" + std::string(MG_SOURCE_DIR) + "/assets/anim/spinner").c_str());
  ASSERT_EQ(sprite->GetFrameCount(), 8);
  EXPECT_EQ(sprite->GetAnimation()->GetRegistrationPoint(7), TPoint(32, 32));
  sprite->Play("DoAnim");
  // Each wait of 90 ms moves on by one frame, and the eighth comes round to frame 0, so the script
  // loops.
  EXPECT_EQ(Frames(sprite, {90, 90, 90, 90, 90, 90, 90, 90}), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_TRUE(sprite->IsPlaying(0));
}
