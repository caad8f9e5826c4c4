// The running level: statistics, click intervals, the loader's steps and Reset.
#include <gtest/gtest.h>

#include "game/play/level/overlaybinding.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"

namespace {

// Checks a level's bookkeeping rather than its play: statistics, intervals between clicks, loading
// by one step per call, and the release of overlays. Statistics have to be registered before they
// can be written. The loader tests swap some host callbacks for recorders that append to the rig's
// event list, so each LoadStep call can be matched with what it set off. Reset runs through most
// of the tests: it restores statistics, forgets clicks, takes the loader back to step zero and can
// be repeated.
TEST(LevelStats, OnlyRegisteredEntriesChange)
{
  TZRLevel level;
  level.AddStat("NumofClicks", 1);
  level.SetStat("LevelName", "x");
  EXPECT_EQ(level.GetStat("NumofClicks"), "");
  EXPECT_TRUE(level.Stats().empty());

  level.RegisterGameStats();
  EXPECT_EQ(level.Stats().size(), 10u);
  level.AddStat("NumofClicks", 2);
  level.AddStat("NumofClicks", 3);
  EXPECT_EQ(level.GetStat("NumofClicks"), "5");
  level.SetStat("FirstHintTime", "abc");
  level.AddStat("FirstHintTime", 2);
  EXPECT_EQ(level.GetStat("FirstHintTime"), "2") << "a value that is no number counts as 0";
  level.SetStat("CompletedYN", "Y");
  // Reset keeps the entries registered and puts their starting values back, so they read "0" and
  // "N" rather than an empty string.
  level.Reset();
  EXPECT_EQ(level.GetStat("NumofClicks"), "0");
  EXPECT_EQ(level.GetStat("CompletedYN"), "N");
}

// The first click only sets the time to measure from. Clicks at 1000, 1600 and 1700 give two
// intervals, 600 + 100 = 700.
TEST(LevelStats, FirstClickAddsNoInterval)
{
  TZRLevel level;
  level.RecordClick(1000);
  EXPECT_EQ(level.ClickIntervalCount(), 0);
  level.RecordClick(1600);
  level.RecordClick(1700);
  EXPECT_EQ(level.ClickIntervalCount(), 2);
  EXPECT_EQ(level.ClickIntervalTotal(), 700u);
  level.Reset();
  // Had Reset kept the last click at 1700, this one would count an interval of 3300.
  level.RecordClick(5000);
  EXPECT_EQ(level.ClickIntervalCount(), 0);
}

class LoadSteps : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SPlayHost& h = rig_.level.Host();
    auto record = [this](std::string e) { rig_.events.push_back(std::move(e)); };
    h.panel.load = [record](int stage) { record("load:" + std::to_string(stage)); };
    h.overlays.buildDialog = [record] { record("builddialog"); };
    h.overlays.buildTutorial = [record] { record("buildtutorial"); };
    // One room, one object in it and one task, tied together by the names hall and Find; the
    // counts of 1 and the task index 0 expected below follow from this.
    rig_.WriteLevel("hall\nbg\n\n\n\n-\n", "coin\n1,2,0\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n",
                    "Find\n\n\n\n\n-\n");
  }
  play_test::TPlayRig rig_;
};

TEST_F(LoadSteps, RunInOrderAndAnswerTrueOnTheNineteenthCall)
{
  // Holds the events of call n at index n - 1.
  std::vector<std::vector<std::string>> perCall;
  for (int call = 1; call <= 18; ++call) {
    EXPECT_FALSE(rig_.level.LoadStep()) << call;
    perCall.push_back(rig_.TakeEvents());
    // Steps count from 0 and calls from 1, so step 10 has run once call 11 returns.
    if (call == 11) {
      EXPECT_EQ(rig_.level.Objects().Objects().size(), 1u) << "objects at step 10";
    }
    if (call == 13) {
      EXPECT_EQ(rig_.level.Logic().GetTaskCount(), 1) << "tasks at step 12";
    }
  }
  EXPECT_TRUE(rig_.level.LoadStep());
  EXPECT_TRUE(rig_.level.LoadStep());
  // Events were last taken after call 18, so this also shows that call 19 itself records nothing.
  EXPECT_TRUE(rig_.TakeEvents().empty()) << "a loaded level runs no step again";
  EXPECT_EQ(perCall[0], std::vector<std::string>{"load:0"});
  EXPECT_EQ(perCall[2], std::vector<std::string>{"load:1"});
  EXPECT_EQ(perCall[6], std::vector<std::string>{"builddialog"});
  EXPECT_EQ(perCall[8], std::vector<std::string>{"buildtutorial"});
  ASSERT_GE(perCall[14].size(), 3u);
  EXPECT_EQ(perCall[14][0], "stopambience");
  EXPECT_EQ(perCall[14][1], "stopmusic");
  for (int call : {1, 3, 5, 7, 9, 11, 13, 15, 16, 17}) EXPECT_TRUE(perCall[size_t(call)].empty()) << call + 1;
  EXPECT_EQ(rig_.level.GetStat("LevelName"), "fix");
  EXPECT_EQ(rig_.level.Objects().Objects()[0].mouseClick[0].taskIndex, 0) << "the room loader links the actions";
  EXPECT_TRUE(rig_.level.IsLoaded());
}

TEST_F(LoadSteps, ResetMidLoadStartsAgainAtStepZero)
{
  // Thirteen calls are enough to have both the objects and the tasks loaded, which gives Reset
  // something to empty.
  for (int call = 0; call < 13; ++call) rig_.level.LoadStep();
  // Drops the loading events, so that the one looked for below must come from Reset.
  rig_.TakeEvents();
  rig_.level.Reset();
  EXPECT_EQ(rig_.level.GetLoaderStep(), 0);
  EXPECT_TRUE(rig_.level.Objects().Objects().empty());
  EXPECT_EQ(rig_.level.Logic().GetTaskCount(), 0);
  EXPECT_TRUE(rig_.Saw("forgetreadahead")) << "the sounds read ahead go with the level";
  rig_.TakeEvents();
  rig_.level.LoadStep();
  EXPECT_EQ(rig_.TakeEvents(), std::vector<std::string>{"load:0"});
  // One of the nineteen calls was already made by hand above, which leaves 18.
  EXPECT_EQ(rig_.Load(), 18);
  EXPECT_EQ(rig_.rooms.Rooms().size(), 1u);
}

TEST(LevelOverlays, ResetThenShutDownFreesOnce)
{
  TZRLevel level;
  BindLevelOverlays(level);
  // A weak pointer does not keep the dialog alive, so expired() turns true as soon as the last
  // owner lets go.
  std::weak_ptr<TZRDialog> dialog = level.dialog;
  level.Reset();
  level.Reset();
  EXPECT_FALSE(level.DialogOpen());
  EXPECT_FALSE(level.MiniGameShown());
  ReleaseLevelOverlays(level);
  EXPECT_TRUE(dialog.expired());
  level.Reset();  // no overlay left: nothing is followed
}

}  // namespace

namespace {

TEST(LevelStats, TheGamesLevelReportsItsStatistics)
{
  TZRLevel game;
  game.RegisterGameStats();
  EXPECT_EQ(game.GetStat("CorrectClicks"), "0");
  EXPECT_EQ(game.GetStat("CompletedYN"), "N");
}

}  // namespace
