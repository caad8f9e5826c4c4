// Level lines that would leave an object or a task doing nothing without a word: each gives its log
// line at load, and the level still plays.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "playfixture.h"

namespace {

const char* const kRoom = "hall\nbg\n\n\n\n-\n";
const char* const kTask = "Find\n\n\n\n\n-\n";

std::string Object(const char* actions) { return std::string("coin\n10,10,0\n\n1,1\n") + actions + "\nLocation=hall\n-\n"; }

TEST(LevelWarnings, EachSilentLineGivesItsLogLine)
{
  const struct {
    const char* name;
    std::string objects, logic;
    const char* log;
  } cases[] = {
      {"click action without a task", Object("MouseClick"), kTask,
       "levels/fix/objects.cfg(5): object 'coin' has the action 'MouseClick' without =<task>; it is ignored"},
      {"click action with an empty task", Object("MouseClick="), kTask,
       "levels/fix/objects.cfg(5): object 'coin' has the action 'MouseClick=' without =<task>"},
      {"animation end without a task", Object("MouseClick=Find,AnimEnd"), kTask,
       "levels/fix/objects.cfg(5): object 'coin' has the action 'AnimEnd' without =<task>"},
      {"action of no kind", Object("MouseClik=Find"), kTask,
       "levels/fix/objects.cfg(5): object 'coin' has the action 'MouseClik=Find', which is neither MouseClick=<task> "
       "nor AnimEnd=<task>; it is ignored"},
      {"conversation file missing", Object("MouseClick=Find"), std::string(kTask) + "Talk\n\nStartDialog:levels/none.xml\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Talk' names the conversation 'levels/none.xml', which does not exist; nothing is shown"},
      {"tutorial file missing", Object("MouseClick=Find"), std::string(kTask) + "Tut\n\nShowTutorial:levels/none.txt\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Tut' names the tutorial step 'levels/none.txt', which does not exist; nothing is shown"},
  };
  for (const auto& c : cases) {
    play_test::TPlayRig rig;
    rig.WriteLevel(kRoom, c.objects, c.logic);
    TDebugLogCapture log;
    EXPECT_EQ(rig.Load(), 19) << c.name;
    EXPECT_TRUE(log.Contains(c.log)) << c.name;
    rig.rooms.OnMouseDown(10, 10);
    rig.Frames(100);
  }
}

TEST(LevelWarnings, ActionsAndFilesThatAreThereSayNothing)
{
  play_test::TPlayRig rig;
  rig.files.AddDisk("bg", "");
  rig.files.AddDisk("levels/talk.xml", "<dialog/>");
  rig.files.AddDisk("levels/tut.txt", "NONE,tut_start,422,300");
  rig.WriteLevel(kRoom, Object("MouseClick=Find-Talk,AnimEnd=Tut"),
                 std::string(kTask) + "Talk\n\nStartDialog:levels/talk.xml\n\n\n-\nTut\n\nShowTutorial:levels/tut.txt\n\n\n-\n");
  TDebugLogCapture log;
  rig.Load();
  for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
  EXPECT_EQ(rig.level.Objects().Objects()[0].mouseClick.size(), 2u);
}

}  // namespace
