// Malformed level files: each gives its log line (file and line first, what was expected and what
// was done) and a level that still loads or is refused as a whole, never a crash.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/overlays/tzrminigamemanager.h"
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
      {"reference to no task", kRoom, kObject, "Find\nFnd\n\n\n\n-\n",
       "levels/fix/logic.cfg(2): 'Find' names the task 'Fnd', which does not exist; it is never done"},
      {"action of no task", kRoom, "coin\n10,10,0\n\n1,1\nMouseClick=Fnd\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(5): 'coin' names the task 'Fnd', which does not exist; it is never done"},
      {"switch to no room", kRoom, kObject, std::string(kTask) + "Go\n\nSwitchRoom:cellar\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Go' names the room 'cellar', which does not exist; the switch does nothing"},
      {"darkness of no room", kRoom, kObject, std::string(kTask) + "Dark\n\nSetDarkness:cellar=1\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Dark' names the room 'cellar', which does not exist; nothing is darkened"},
      {"darkness without a value", kRoom, kObject, std::string(kTask) + "Dark\n\nSetDarkness:hall\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Dark' expected room=0, 1 or 2 after SetDarkness, found 'hall'"},
      {"shows no object", kRoom, kObject, std::string(kTask) + "Show\n\nSetVisible:ghost\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Show' names the object 'ghost', which does not exist; nothing is shown"},
      {"animates an image", kRoom, kObject, std::string(kTask) + "Anim\n\nPlayAnim:coin=Open\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Anim' plays an animation of 'coin', whose sprite is no animation"},
      {"click action of no task", kRoom, kObject, std::string(kTask) + "Trig\n\nSetTrigMClick:coin=Later\n\n\n-\n",
       "levels/fix/logic.cfg(9): task 'Trig' gives a click action of the task 'Later', which does not exist"},
      {"tasks waiting for each other", kRoom, kObject, "A\nB\n\n\n\n-\nB\nC,A\n\n\n\n-\nC\n\n\n\n\n-\n",
       "levels/fix/logic.cfg(2): task 'A' waits for itself (A -> B -> A); tasks that wait for each other are never armed"},
      {"a task waiting for itself", kRoom, kObject, "A\nA\n\n\n\n-\n", "levels/fix/logic.cfg(2): task 'A' waits for itself (A -> A)"},
      {"intro as the last task", kRoom, kObject, std::string(kTask) + "StartIntro\n\n\n\n\n-\n",
       "levels/fix/logic.cfg(7): task 'StartIntro' is the level's last task; a task after it was expected (the rooms "
       "show once both are done); the rooms show once it is done"},
      {"room picture missing", "hall\nlocations/none.jpg\n\n\n\n-\n", kObject, kTask,
       "levels/fix/level.cfg(2): the picture 'locations/none.jpg' of room 'hall' does not exist; the room is drawn black"},
      {"room without a picture", "hall\n\n\n\n\n-\n", kObject, kTask,
       "levels/fix/level.cfg(2): room 'hall' names no picture; it is drawn black"},
      {"object picture missing", kRoom, "coin\n10,10,0\nnone.png\n1,1\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(3): the picture 'none.png' of object 'coin' does not exist; the object is not seen"},
      {"placement with one field", kRoom, "coin\n10\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(2): object 'coin' has 1 of the placement's fields x,y,angle; the missing ones repeat the last"},
      {"empty placement", kRoom, "coin\n\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(2): object 'coin' has 0 of the placement's fields x,y,angle; it is placed at 0,0"},
      {"placement beyond any room", kRoom, "coin\n2147483648,-2147483649,nan\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n",
       kTask, "levels/fix/objects.cfg(2): object 'coin' is placed beyond +-100000 pixels; placed at that limit"},
      {"angle that is no number", kRoom, "coin\n1,1,nan\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(2): object 'coin' has an angle that is no number; it is not turned"},
      {"scale without alpha", kRoom, "coin\n10,10,0\n\n0.5\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(4): object 'coin' has 1 of the fields scale,alpha; the alpha is taken from the scale"},
      {"no scale line", kRoom, "coin\n10,10,0\n\n\nMouseClick=Find\nLocation=hall\n-\n", kTask,
       "levels/fix/objects.cfg(4): object 'coin' has 0 of the fields scale,alpha; both are 0: it is not seen"},
      {"object in no room", kRoom, "coin\n10,10,0\n\n1,1\nMouseClick=Find\nHideByClick=0\n-\n", kTask,
       "levels/fix/objects.cfg(6): object 'coin' has no Location=<room>; it belongs to no room and is never seen"},
      {"object in a room that does not exist", kRoom, "coin\n10,10,0\n\n1,1\nMouseClick=Find\nLocation=cellar\n-\n",
       kTask, "levels/fix/objects.cfg(6): object 'coin' is in the room 'cellar', which does not exist; it is never seen"},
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

TEST(MalformedLevels, AWellFormedLevelGivesNoLevelLineAndBoundsItsPlacements)
{
  play_test::TPlayRig rig;
  rig.files.AddDisk("locations/hall.jpg", "");
  rig.files.AddDisk("coin.png", "");
  rig.WriteLevel("hall\nlocations/hall.jpg\n\n\n\n-\n",
                 "coin\n10,10,0\ncoin.png\n1,1\nMouseClick=Find\nLocation=hall\n-\n"
                 "far\n2147483648,-2147483649,nan,5,5\n\n1,1\n\nLocation=hall\n-\n",
                 "Find\n\n\n\n\n-\nGo\nFind\nSwitchRoom:hall\n\n\n-\n");
  TDebugLogCapture log;
  rig.Load();
  for (const std::string& line : log.Lines())
    if (line.find("'far'") == std::string::npos) ADD_FAILURE() << line;
  const SSceneObject& far = rig.level.Objects().Objects()[1];
  EXPECT_EQ(far.placements[0].x, TZRSceneObjects::kPlacementLimit);
  EXPECT_EQ(far.placements[0].y, -TZRSceneObjects::kPlacementLimit);
  EXPECT_EQ(far.placements[0].angle, 0.0f);
  EXPECT_EQ(far.placements[1].x, 5);
}

TEST(MalformedLevels, AMiniGameTheGameDoesNotHaveIsNamed)
{
  play_test::TPlayRig rig;
  rig.level.miniGames = std::make_shared<TZRMiniGameManager>();
  struct TStill : TZRMiniGameBase {};
  rig.level.miniGames->Register("Intro", std::make_shared<TStill>());
  rig.WriteLevel(kRoom, kObject, "Intro\n\nStartGame:Intro=1\n\n\n-\nTaxi\n\nStartGame:Taxi=town\n\n\n-\n");
  TDebugLogCapture log;
  rig.Load();
  EXPECT_FALSE(log.Contains("'Intro' starts"));
  EXPECT_TRUE(log.Contains("levels/fix/logic.cfg(9): task 'Taxi' starts the mini-game 'Taxi', which the game does not "
                           "have; nothing starts"));
  rig.level.miniGames.reset();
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
