// Malformed level files: each gives its log line (file and line first) and a level that still
// loads or is refused as a whole, never a crash.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"

namespace {

const char* const kRoom = "hall\nbg\n\n\n\n-\n";
const char* const kObject = "coin\n10,10,0\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n";
const char* const kTask = "Find\n\n\n\n\n-\n";

TEST(MalformedLevels, EachGivesItsLogLine)
{
  const struct {
    const char* name;
    std::string level, objects, logic;
    const char* log;
  } cases[] = {
      {"unknown keyword", kRoom, kObject, "Find\n\nSwitchroom:hall\n\n\n-\n",
       "levels/fix/logic.cfg(3): unknown keyword 'Switchroom' in task 'Find'"},
      {"reference to no task", kRoom, kObject, "Find\nFnd\n\n\n\n-\n", "'Find' names the task 'Fnd', which does not exist"},
      {"action of no task", kRoom, "coin\n10,10,0\n\n1,1\nMouseClick=Fnd\nLocation=hall\n-\n", kTask,
       "'coin' names the task 'Fnd', which does not exist"},
      {"bad sprite extension", kRoom, "coin\n10,10,0\ncoin.jpg\n1,1\n\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(3): sprite file 'coin.jpg' of object 'coin' is not .lua, .xml or .png"},
      {"object cut off", kRoom, std::string(kObject) + "late\n1,1,0", kTask,
       "levels/fix/objects.cfg(8): object 'late' is cut off by the end of the file"},
      {"task cut off", kRoom, kObject, std::string(kTask) + "Late\nFind", "levels/fix/logic.cfg(7): task 'Late' is cut off"},
      {"task without keyword line", kRoom, kObject, std::string(kTask) + "Late",
       "levels/fix/logic.cfg(7): task 'Late' has no keyword line; dropped"},
      {"room is its own back room", "desk\nbg\ndesk\n\n\n-\n", "", kTask,
       "levels/fix/level.cfg(3): room 'desk' is its own back room"},
      {"back rooms in a cycle", std::string("a\nbg\nb\n\n\n-\nb\nbg\na\n\n\n-\n"), "", kTask,
       "levels/fix/level.cfg(3): room 'a' is its own back room"},
      {"no rooms", "", kObject, kTask, "levels/fix/level.cfg: the level has no rooms"},
  };
  for (const auto& c : cases) {
    play_test::TPlayRig rig;
    rig.WriteLevel(c.level, c.objects, c.logic);
    TDebugLogCapture log;
    EXPECT_EQ(rig.Load(), 19) << c.name;
    EXPECT_TRUE(log.Contains(c.log)) << c.name;
    // The level plays on: clicks, moves and frames over whatever was loaded.
    rig.rooms.OnMouseMove(10, 10);
    rig.rooms.OnMouseDown(10, 10);
    rig.Frames(300);
    rig.rooms.UseHint();
  }
}

TEST(MalformedLevels, AFinalLineFeedAddsNothingOnDiskOrInAnArchive)
{
  for (bool disk : {true, false}) {
    play_test::TPlayRig rig;
    const std::string folder = "levels/fix/";
    const std::string level = std::string(kRoom) + "cellar\nbg\n\n\n\n-\n";
    const std::string logic = std::string(kTask) + "\n";
    if (disk) {
      rig.files.AddDisk(folder + "level.cfg", level);
      rig.files.AddDisk(folder + "objects.cfg", kObject);
      rig.files.AddDisk(folder + "logic.cfg", logic);
    } else {
      rig.files.AddMemory(folder + "level.cfg", level);
      rig.files.AddMemory(folder + "objects.cfg", kObject);
      rig.files.AddMemory(folder + "logic.cfg", logic);
    }
    rig.Load();
    EXPECT_EQ(rig.rooms.Rooms().size(), 2u) << (disk ? "disk" : "archive");
    EXPECT_EQ(rig.level.Objects().Objects().size(), 1u);
    EXPECT_EQ(rig.level.Logic().GetTaskCount(), 1);
  }
}

}  // namespace
