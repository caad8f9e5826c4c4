// Once QuitLevel has ended a level for the next one, nothing of the finished level is stored
// into the profile: not by the autosave of the frames the play field still ticks while it fades
// out, and not by the store of the quit path.
#include <gtest/gtest.h>

#include "game/play/level/progressrecord.h"
#include "playfixture.h"

namespace {

TEST(QuitLevelStore, NothingIsStoredAfterTheLevelEnds)
{
  play_test::TPlayRig rig;
  rig.WriteLevel("hall\nbg\n\n\n\n-\n", "", "End\n\nQuitLevel:level2\n\n\n-\n");
  rig.Load();
  rig.used = 77;  // some progress of the level, stored earlier
  rig.Frame();
  ASSERT_TRUE(rig.Saw("nextlevel"));
  ASSERT_EQ(rig.used, 0);
  rig.hasEntries = true;
  AutoSave(rig.level);
  EXPECT_EQ(rig.used, 0) << "the autosave";
  EXPECT_FALSE(StoreProgress(rig.level, rig.block, &rig.used)) << "the quit path's store";
  EXPECT_EQ(rig.used, 0);
}

}  // namespace
