// The shipped first level read and started headless: its files load without a complaint, the
// intro and the first tutorial start in order, and the opening state (a dark desk, the hidden
// coin and bug) is set before the player's first click.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgamewindow.h"
#include "playfixture.h"

namespace {

// The shipped asset tree in the path map while a test runs, so that the level's pictures are
// found where the game finds them.
struct TShippedAssets {
  TShippedAssets()
  {
    const std::filesystem::path root = std::filesystem::path(MG_SOURCE_DIR) / "assets";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      TString key(std::filesystem::relative(entry.path(), root).generic_string().c_str());
      key.ToLower();
      SetAssetPath(key, TString(entry.path().c_str()));
    }
  }
  ~TShippedAssets() { ClearAssetPaths(); }
};

std::string Shipped(const std::string& file, const std::string& level = "level1")
{
  std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/levels/" + level + "/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShippedLevel1, LoadsCleanAndOpensWithTheIntroThenTheTutorial)
{
  TShippedAssets assets;
  play_test::TPlayRig rig("level1");
  const std::string level = Shipped("level.cfg"), objects = Shipped("objects.cfg"), logic = Shipped("logic.cfg");
  ASSERT_FALSE(level.empty());
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(logic.empty());
  rig.WriteLevel(level, objects, logic);
  TDebugLogCapture log;
  ASSERT_EQ(rig.Load(), 19);
  // The one line the level means: its coin task names no keyword, so it stays a plain find task,
  // and its argument lets the task's finishing sound play.
  for (const std::string& line : log.Lines()) {
    if (line.find("unknown keyword 'Find' in task 'FindCoins'") != std::string::npos) continue;
    EXPECT_EQ(line.find("levels/level1/"), std::string::npos) << line;
  }
  // The real intro is shown from the moment it is started; the level holds its tasks meanwhile.
  auto activate = rig.level.Host().overlays.activateMiniGame;
  rig.level.Host().overlays.activateMiniGame = [&rig, activate](const TString& text, bool instant) {
    activate(text, instant);
    rig.miniGameFade = 0.001f;
  };

  TZRGameWindow window(&rig.level);
  uint32_t clock = 0;
  auto tick = [&] {
    rig.now += 50;
    clock += 50;
    window.Tick(clock);
  };
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(rig.Saw("minigame:Intro"));
  EXPECT_FALSE(rig.Saw("tutorial:levels/level1/tut_start.txt")) << "the tutorial waits for the intro";
  ASSERT_TRUE(rig.Current());
  EXPECT_EQ(std::string(rig.Current()->Name().CStr()), "hall");
  EXPECT_EQ(rig.TaskState("DarkDesk"), 2);
  EXPECT_EQ(rig.TaskState("HideCoin3"), 2);
  EXPECT_EQ(rig.TaskState("HideBug"), 2);
  EXPECT_EQ(rig.TaskState("FindCoins"), 0) << "nothing to find before the intro ends";

  // The intro's end (its activation cleared and faded out) releases AfterIntro and what hangs on it.
  rig.activation.clear();
  rig.miniGameFade = 0.0f;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(rig.TaskState("AfterIntro"), 2);
  EXPECT_TRUE(rig.Saw("tutorial:levels/level1/tut_start.txt"));
  EXPECT_EQ(rig.TaskState("FindCoins"), 1);
  EXPECT_EQ(rig.TaskState("GoDesk"), 1);
  EXPECT_EQ(rig.TaskState("FindKey"), 1);
  EXPECT_EQ(rig.TaskState("OpenChest"), 0) << "the chest waits for the key";
}

}  // namespace

namespace {

// The first tasks of the shipped level by clicks on its objects (found by name, since the test has
// no images to hit): two coins, the desk close-up, its lamp, the key, and back to the hall.
TEST(ShippedLevel1, FirstTasksPlayFromTheCoinsToTheKey)
{
  play_test::TPlayRig rig("level1");
  rig.WriteLevel(Shipped("level.cfg"), Shipped("objects.cfg"), Shipped("logic.cfg"));
  ASSERT_EQ(rig.Load(), 19);
  TZRGameWindow window(&rig.level);
  uint32_t clock = 0;
  auto ticks = [&](int count) {
    for (int i = 0; i < count; ++i) {
      rig.now += 50;
      clock += 50;
      window.Tick(clock);
    }
  };
  auto click = [&](const char* name) {
    SSceneObject* object = rig.level.Objects().Find(name);
    EXPECT_TRUE(object) << name;
    const int result = rig.level.Logic().EvaluateClick(object);
    ticks(2);
    return result;
  };
  auto room = [&] { return rig.Current() ? std::string(rig.Current()->Name().CStr()) : std::string(); };
  ticks(2);
  rig.activation.clear();
  ticks(4);
  ASSERT_EQ(rig.TaskState("AfterIntro"), 2);
  rig.tutorialActive = false;

  EXPECT_EQ(click("coin1"), kClickCorrect);
  EXPECT_EQ(click("coin2"), kClickCorrect);
  ticks(40);
  EXPECT_EQ(rig.TaskState("FindCoins"), 1) << "coin3 waits in the chest";
  EXPECT_EQ(rig.level.Objects().Find("coin1")->active, 0) << "a found coin is out of the hunt";

  EXPECT_EQ(click("desk_spot"), kClickIgnored) << "a room switch is neither right nor wrong";
  ticks(40);
  ASSERT_EQ(room(), "desk");
  EXPECT_EQ(rig.Current()->Darkness(), 1);
  EXPECT_EQ(click("lamp"), kClickCorrect);
  ticks(2);
  EXPECT_EQ(rig.TaskState("LightDesk"), 2);
  EXPECT_EQ(rig.Current()->Darkness(), 0);
  EXPECT_TRUE(rig.Saw("effect:audio/sfx/switch.ogg"));
  EXPECT_EQ(click("key"), kClickCorrect);
  ticks(2);
  EXPECT_EQ(rig.TaskState("FindKey"), 2);
  EXPECT_EQ(rig.inventory.GetItemCount(), 1);
  EXPECT_EQ(rig.TaskState("OpenChest"), 1);

  EXPECT_EQ(click("desk_back"), kClickIgnored);
  ticks(60);
  EXPECT_EQ(room(), "hall");
  EXPECT_FALSE(rig.Saw("mainmenu")) << "the level runs on";
  EXPECT_EQ(rig.TaskState("Finish"), 0);
}

}  // namespace

namespace {

// The second level is the one the first leads to: it must load as cleanly.
TEST(ShippedLevel2, LoadsWithoutAComplaint)
{
  TShippedAssets assets;
  play_test::TPlayRig rig("level2");
  rig.WriteLevel(Shipped("level.cfg", "level2"), Shipped("objects.cfg", "level2"), Shipped("logic.cfg", "level2"));
  TDebugLogCapture log;
  ASSERT_EQ(rig.Load(), 19);
  for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
  EXPECT_GT(rig.level.Logic().GetTaskCount(), 0);
}

}  // namespace
