// The progress record: strings, store and restore, count mismatches, the block limit, damage.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/debuglog.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"

namespace {

const char* const kRooms = "hall\nbg\n\n\n\n-\ncellar\nbg\n\n\n\n-\n";
const char* const kObjects = "coin\n10,10,0\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n"
                             "box\n50,50,0\n\n1,1\n\nLocation=cellar\n-\n";
const char* const kTasks = "Find\n\n\n\n\n-\nDark\n\nSetDarkness:cellar=1\n\n\n-\nAdd\n\nSetTrigMClick:box=Find\n\n\n-\n";

TEST(ProgressStrings, AreBoundedBothWays)
{
  uint8_t block[16] = {};
  EXPECT_EQ(WriteProgressString(block, 16, 0, "abc"), 7);
  EXPECT_EQ(WriteProgressString(block, 16, 10, "abc"), 0) << "does not fit";
  TString text = "keep";
  EXPECT_EQ(ReadProgressString(block, 16, 0, text), 7);
  EXPECT_EQ(std::string(text.CStr()), "abc");
  EXPECT_EQ(ReadProgressString(block, 6, 0, text), 0) << "past the used length";
  const uint8_t empty[4] = {};
  text = "keep";
  EXPECT_EQ(ReadProgressString(empty, 4, 0, text), 4);
  EXPECT_EQ(std::string(text.CStr()), "keep") << "a zero length leaves the text";
  const uint8_t huge[8] = {0x01, 0x01, 0, 0, 'x', 'y', 'z', 'w'};  // 257 bytes
  EXPECT_EQ(ReadProgressString(huge, 8, 0, text), 0);
  std::vector<uint8_t> big(400);
  EXPECT_EQ(WriteProgressString(big.data(), 400, 0, TString(std::string(257, 'a').c_str())), 0);
}

class Progress : public ::testing::Test {
 protected:
  void Play(play_test::TPlayRig& rig, const std::string& tasks = kTasks)
  {
    rig.WriteLevel(kRooms, kObjects, tasks);
    rig.Load();
  }
  void Played()
  {
    Play(rig_);
    rig_.Frame();  // Dark and Add run; box now answers Find too
    rig_.rooms.SwitchTo(1, true);
    rig_.inventory.AddItem("key,key.png");
    rig_.caseOpen = true;
    rig_.panelState = 3;
    rig_.marks = {{0, 2}, {1, 1}};  // Find struck out, Dark listed, Add not listed yet
    rig_.miniGameFade = 0.5f;
    rig_.activation = "Intro=x";
    ASSERT_TRUE(StoreProgress(rig_.level, rig_.block, &rig_.used));
  }
  void Restore(play_test::TPlayRig& into, const std::string& tasks = kTasks)
  {
    std::memcpy(into.block, rig_.block, sizeof into.block);
    into.used = rig_.used;
    Play(into, tasks);
  }
  // Loads the level into a rig whose profile holds the block (used bytes of it).
  static void LoadWith(play_test::TPlayRig& into, const uint8_t* block, int used, const std::string& rooms,
                       const std::string& objects, const std::string& tasks)
  {
    std::memcpy(into.block, block, sizeof into.block);
    into.used = used;
    into.WriteLevel(rooms, objects, tasks);
    into.Load();
  }
  play_test::TPlayRig rig_;
};

TEST_F(Progress, RoundTrip)
{
  Played();
  play_test::TPlayRig again;
  Restore(again);
  EXPECT_EQ(std::string(again.Current()->Name().CStr()), "cellar");
  EXPECT_EQ(again.rooms.FindRoom("cellar")->Darkness(), 1);
  EXPECT_EQ(again.level.Logic().TaskAt(1).state, kTaskDone);
  const SSceneObject& box = again.level.Objects().Objects()[1];
  ASSERT_EQ(box.mouseClick.size(), 1u) << "a click task added at run time comes back";
  EXPECT_EQ(box.mouseClick[0].taskIndex, 0);
  EXPECT_EQ(again.inventory.GetItemCount(), 1);
  EXPECT_TRUE(again.caseOpen);
  EXPECT_EQ(again.panelState, 3);
  // Only a finished task's mark is kept: a listed one comes back unlisted, so the notebook lists every
  // open task again rather than none.
  EXPECT_EQ(again.marks, (std::map<int, int>{{0, 2}, {1, 0}, {2, 0}}));
  EXPECT_TRUE(again.Saw("minigame:Intro=x!"));
}

// A block of another version of the level (or a damaged one) is kept aside where it can be got
// back, the player is told once, and the new play is saved as usual from then on.
TEST_F(Progress, ABlockThatDoesNotFitTheLevelIsKeptAsideAndTheNewPlayIsSaved)
{
  Played();
  const struct {
    const char* name;
    std::string rooms, objects, tasks;
    int used;  // of the block handed over
    const char* logged;
    bool room, tasksApplied;
  } cases[] = {
      {"rooms", std::string(kRooms) + "attic\nbg\n\n\n\n-\n", kObjects, kTasks, rig_.used,
       "has a different number of rooms than the level", true, false},
      {"tasks", kRooms, kObjects, std::string(kTasks) + "More\n\n\n\n\n-\n", rig_.used,
       "has a different number of tasks than the level", true, false},
      {"scene objects", kRooms, std::string(kObjects) + "more\n1,1,0\n\n1,1\n\n\n-\n", kTasks, rig_.used,
       "has a different number of scene objects than the level", true, true},
      // Cut inside the activation text.
      {"damage", kRooms, kObjects, kTasks, rig_.used - 3, "is damaged", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play_test::TPlayRig again;
    TDebugLogCapture log;
    LoadWith(again, rig_.block, c.used, c.rooms, c.objects, c.tasks);
    EXPECT_TRUE(log.Contains(std::string(c.logged) + "; it is kept in kept.dat, the level starts afresh and its new "
                             "progress is saved from now on"));
    EXPECT_TRUE(again.Saw("keep:" + std::to_string(c.used)));
    EXPECT_TRUE(again.Saw("tell:progress_kept_aside=kept.dat"));
    EXPECT_EQ(std::string(again.Current()->Name().CStr()) == "cellar", c.room);
    EXPECT_EQ(again.level.Logic().TaskAt(0).state == kTaskDone || again.level.Logic().TaskAt(1).state == kTaskDone,
              c.tasksApplied);
    EXPECT_EQ(again.inventory.GetItemCount(), 0);
    EXPECT_FALSE(again.Saw("minigame:Intro=x!"));
    again.TakeEvents();
    // The next autosave stores this run's play, and a new start restores it whole.
    again.Frames(300);
    AutoSave(again.level);
    EXPECT_TRUE(again.Saw("save"));
    EXPECT_FALSE(again.Saw("keep:" + std::to_string(c.used))) << "kept once";
    EXPECT_NE(std::memcmp(again.block, rig_.block, sizeof again.block), 0);
    play_test::TPlayRig next;
    TDebugLogCapture quiet;
    LoadWith(next, again.block, again.used, c.rooms, c.objects, c.tasks);
    EXPECT_FALSE(quiet.Contains("Saved progress of level"));
    EXPECT_FALSE(next.Saw("tell:progress_kept_aside=kept.dat"));
  }
}

// Where the block cannot be kept aside (a full disk), nothing is stored over it: the player is
// told once, and the first autosave that can keep it saves the new play again.
TEST_F(Progress, ABlockThatCannotBeKeptAsideIsHeldUntilItCanBe)
{
  Played();
  play_test::TPlayRig again;
  again.keepAsideAt.clear();
  TDebugLogCapture log;
  LoadWith(again, rig_.block, rig_.used, kRooms, kObjects, std::string(kTasks) + "More\n\n\n\n\n-\n");
  EXPECT_TRUE(log.Contains("it could not be kept aside (No space left on device), so it stays in the profile"));
  EXPECT_TRUE(again.Saw("tell:progress_held=No space left on device"));
  for (int i = 0; i < 3; ++i) {
    again.TakeEvents();
    AutoSave(again.level);
    EXPECT_TRUE(again.Saw("keep:" + std::to_string(rig_.used)));
    EXPECT_FALSE(again.Saw("tell:progress_held=No space left on device")) << "told once";
    EXPECT_EQ(again.used, rig_.used);
    EXPECT_EQ(std::memcmp(again.block, rig_.block, sizeof again.block), 0);
  }
  again.keepAsideAt = "kept2.dat";
  again.TakeEvents();
  AutoSave(again.level);
  EXPECT_TRUE(again.Saw("tell:progress_kept_aside=kept2.dat"));
  EXPECT_NE(std::memcmp(again.block, rig_.block, sizeof again.block), 0);
}

TEST_F(Progress, AStateBeyondTheBlockIsNotStored)
{
  Play(rig_);
  for (int i = 0; i < 70; ++i) rig_.inventory.AddItem(TString(std::string(250, 'a' + i % 26).c_str()) + ",x.png");
  rig_.used = 5;
  rig_.block[0] = 42;
  TDebugLogCapture log;
  EXPECT_FALSE(StoreProgress(rig_.level, rig_.block, &rig_.used));
  EXPECT_EQ(rig_.used, 5);
  EXPECT_EQ(rig_.block[0], 42);
  EXPECT_TRUE(log.Contains("does not fit the profile's 16384-byte block"));
}

TEST_F(Progress, AutoSaveStoresOnlyALoadedLevelWithEntries)
{
  rig_.hasEntries = true;
  AutoSave(rig_.level);
  EXPECT_EQ(rig_.used, 0) << "nothing is loaded yet";
  EXPECT_TRUE(rig_.Saw("save"));
  Play(rig_);
  rig_.hasEntries = false;
  AutoSave(rig_.level);
  EXPECT_EQ(rig_.used, 0);
  rig_.hasEntries = true;
  AutoSave(rig_.level);
  EXPECT_GT(rig_.used, 0);
}

}  // namespace
