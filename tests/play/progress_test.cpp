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

TEST_F(Progress, ACountMismatchRestoresTheRoomByNameAndKeepsTheBlock)
{
  Played();
  const struct {
    const char* name;
    std::string rooms, objects, tasks;
    bool room, tasksApplied;
  } cases[] = {
      {"rooms", std::string(kRooms) + "attic\nbg\n\n\n\n-\n", kObjects, kTasks, true, false},
      {"tasks", kRooms, kObjects, std::string(kTasks) + "More\n\n\n\n\n-\n", true, false},
      {"scene objects", kRooms, std::string(kObjects) + "more\n1,1,0\n\n1,1\n\n\n-\n", kTasks, true, true},
  };
  for (const auto& c : cases) {
    play_test::TPlayRig again;
    std::memcpy(again.block, rig_.block, sizeof again.block);
    again.used = rig_.used;
    again.WriteLevel(c.rooms, c.objects, c.tasks);
    TDebugLogCapture log;
    again.Load();
    EXPECT_TRUE(log.Contains(std::string("has a different number of ") + c.name)) << c.name;
    EXPECT_EQ(std::string(again.Current()->Name().CStr()) == "cellar", c.room) << c.name;
    EXPECT_EQ(again.level.Logic().TaskAt(0).state == kTaskDone || again.level.Logic().TaskAt(1).state == kTaskDone,
              c.tasksApplied)
        << c.name;
    EXPECT_EQ(again.inventory.GetItemCount(), 0) << c.name;
    EXPECT_FALSE(again.Saw("minigame:Intro=x!")) << c.name;
    // The autosaves of this run leave the saved block as it was.
    again.Frames(300);
    AutoSave(again.level);
    EXPECT_TRUE(again.Saw("save")) << c.name;
    EXPECT_EQ(again.used, rig_.used) << c.name;
    EXPECT_EQ(std::memcmp(again.block, rig_.block, sizeof again.block), 0) << c.name;
  }
}

TEST_F(Progress, ADamagedBlockIsKeptAndTheLevelStartsAfresh)
{
  Played();
  const int full = rig_.used;
  play_test::TPlayRig again;
  std::memcpy(again.block, rig_.block, sizeof again.block);
  again.used = full - 3;  // cut inside the activation text
  again.WriteLevel(kRooms, kObjects, kTasks);
  TDebugLogCapture log;
  again.Load();
  EXPECT_TRUE(log.Contains("is damaged; the level starts afresh and the saved block is kept"));
  EXPECT_EQ(std::string(again.Current()->Name().CStr()), "hall");
  EXPECT_EQ(again.inventory.GetItemCount(), 0);
  EXPECT_EQ(again.level.Logic().TaskAt(1).state, kTaskArmed);
  // The saved block survives the autosaves of this run.
  again.level.Host().panel.taskListHasEntries = [] { return true; };
  AutoSave(again.level);
  EXPECT_EQ(again.used, full - 3);
  EXPECT_EQ(std::memcmp(again.block, rig_.block, 64), 0);
  EXPECT_TRUE(again.Saw("save"));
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
