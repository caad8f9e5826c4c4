// The play-field window: ticks, autosave, input order, the intro's black field and its end.
#include <gtest/gtest.h>

#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgamewindow.h"
#include "playfixture.h"

namespace {

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rig_.WriteLevel("hall\nbg\n\n\n\n-\n", "coin\n10,10,0\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n",
                    "Find\n\n\n\n\n-\nStartIntro\n\n\n\n\n-\nAfter\nStartIntro\n\n\n\n-\n");
    rig_.Load();
    window_ = std::make_unique<TZRGameWindow>(&rig_.level);
    rig_.level.Host().panel.update = [this](float step) { steps_.push_back(step); };
  }
  play_test::TPlayRig rig_;
  std::unique_ptr<TZRGameWindow> window_;
  std::vector<float> steps_;
};

TEST_F(GameWindow, StepsAreClampedAndTheBackgroundStopsEverything)
{
  window_->Tick(30);
  window_->Tick(5000);
  ASSERT_EQ(steps_.size(), 2u);
  EXPECT_FLOAT_EQ(steps_[0], 0.03f);
  EXPECT_FLOAT_EQ(steps_[1], 0.1f);
  bool active = false;
  rig_.level.Host().isAppActive = [&active] { return active; };
  rig_.now += 10000;
  rig_.TakeEvents();
  window_->Tick(9000);
  EXPECT_EQ(steps_.size(), 2u);
  EXPECT_TRUE(rig_.TakeEvents().empty()) << "no autosave in the background";
}

TEST_F(GameWindow, AutoSavesAtMostOncePerFiveSeconds)
{
  uint32_t clock = 0;
  int saves = 0;
  for (int i = 0; i < 120; ++i) {  // 12 s
    rig_.now += 100;
    window_->Tick(clock += 100);
    for (const std::string& e : rig_.TakeEvents()) saves += e == "save";
  }
  EXPECT_EQ(saves, 2);
  EXPECT_GT(rig_.used, 0);
}

TEST_F(GameWindow, TheTutorialOrInventoryTakesAClickFromTheRest)
{
  int rest = 0;
  SPlayHost& h = rig_.level.Host();
  h.overlays.miniGameMouseDown = [&rest](int, int) { return ++rest, false; };
  h.panel.onMouseDown = [&rest](int, int) { return ++rest, false; };
  h.overlays.dialogMouseDown = [&rest](int, int) { return ++rest, false; };
  bool tutorialTakes = true;
  h.overlays.tutorialMouseDown = [&tutorialTakes](int, int) { return tutorialTakes; };
  window_->OnMouseDown(TPoint{700, 700});
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(rig_.level.GetStat("NumofClicks"), "0");
  tutorialTakes = false;
  window_->OnMouseDown(TPoint{700, 700});
  EXPECT_EQ(rest, 3);
  EXPECT_EQ(rig_.level.GetStat("NumofClicks"), "1");
}

TEST_F(GameWindow, EscapeOpensThePause)
{
  EXPECT_FALSE(window_->OnKeyDown(27, 0));
  EXPECT_TRUE(rig_.Saw("pause"));
}

TEST_F(GameWindow, TheGamesOwnNameKeepsTheFieldBlackUntilTheIntroAndItsFollowerAreDone)
{
  rig_.gameName = "Velmora";
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  TZRLevelLogic& logic = rig_.level.Logic();
  logic.TaskAt(1).state = kTaskDone;
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  logic.TaskAt(2).state = kTaskDone;
  window_->UpdateIntroState();
  EXPECT_TRUE(window_->IsSceneVisible());
  // An intro task that is the last of the list has no follower to wait for: the rooms show once
  // it is done, rather than never.
  logic.Tasks().pop_back();
  window_->UpdateIntroState();
  EXPECT_TRUE(window_->IsSceneVisible());
  logic.TaskAt(1).state = kTaskArmed;
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  rig_.gameName = "";
  window_->UpdateIntroState();
  EXPECT_TRUE(window_->IsSceneVisible());
}

TEST_F(GameWindow, ClosingResetsTheLevel)
{
  rig_.rooms.OnMouseDown(700, 700);
  rig_.now += 400;
  rig_.rooms.OnMouseDown(700, 700);
  rig_.now += 600;
  rig_.rooms.OnMouseDown(700, 700);
  rig_.now += 1000;
  EXPECT_EQ(rig_.level.ClickIntervalTotal() / uint32_t(rig_.level.ClickIntervalCount()), 500u);
  window_.reset();
  EXPECT_EQ(rig_.level.GetLoaderStep(), 0);
  EXPECT_TRUE(rig_.rooms.Rooms().empty());
  EXPECT_EQ(rig_.level.GetStat("LevelTime"), "0") << "statistics go back to their defaults";
}

TEST_F(GameWindow, NothingIsDrivenBeforeTheLevelIsLoaded)
{
  rig_.level.Reset();
  window_->Tick(100);
  window_->OnMouseMove(TPoint{10, 10});
  window_->OnMouseDown(TPoint{10, 10});
  EXPECT_TRUE(steps_.empty());
}

}  // namespace
