// Rooms and the room manager: switch timings, the wrong-click block, click limits, cursor slots,
// darkness, hints and bad room files.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "core/render/ttexture.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"
#include "tests/support/drawrecorder.h"

namespace {

const char* const kRooms =
    "hall\nbg\n\nm_hall\na_hall\n-\n"
    "desk\nbg\nhall\n\n\n-\n"
    "cellar\nbg\n\nm_cellar\n\n-";

std::string Obj(const std::string& name, int x, int y, const std::string& actions, const std::string& room)
{
  return name + "\n" + std::to_string(x) + "," + std::to_string(y) + ",0\n\n1,1\n" + actions + "\nLocation=" + room +
         ",HideByClick=0\n-\n";
}

std::string Task(const std::string& name, const std::string& keyword, const std::string& refs = "")
{
  return name + "\n" + refs + "\n" + keyword + "\n\n\n-\n";
}

class Rooms : public ::testing::Test {
 protected:
  void Load(const std::string& extraTasks = "")
  {
    rig_.WriteLevel(kRooms,
                    Obj("door", 100, 100, "MouseClick=GoCellar", "hall") + Obj("spot", 200, 200, "MouseClick=GoDesk", "hall") +
                        Obj("man", 300, 300, "MouseClick=Talk", "hall") + Obj("lever", 400, 400, "MouseClick=Pull", "hall") +
                        Obj("coin", 500, 500, "MouseClick=Find", "hall") + Obj("back", 100, 100, "MouseClick=GoHall", "cellar"),
                    Task("GoCellar", "SwitchRoom:cellar") + Task("GoDesk", "SwitchPlace:desk") +
                        Task("Talk", "StartDialog:d.xml") + Task("Pull", "Use:100") + Task("Find", "") +
                        Task("GoHall", "SwitchRoom:hall") + extraTasks);
    rig_.Load();
    rig_.TakeEvents();
  }
  std::string Room() { return rig_.Current() ? rig_.Current()->Name().CStr() : ""; }
  play_test::TPlayRig rig_;
};

TEST_F(Rooms, LoadingEntersTheFirstRoom)
{
  rig_.WriteLevel(kRooms, "", "");
  rig_.Load();
  // Every room's music and ambience is opened ahead, before the first room is entered.
  const std::vector<std::string> events = rig_.TakeEvents();
  std::vector<std::string> sounds;
  for (const std::string& e : events)
    if (e.rfind("readahead:", 0) == 0 || e.rfind("music:", 0) == 0 || e.rfind("ambience:", 0) == 0) sounds.push_back(e);
  EXPECT_EQ(sounds, (std::vector<std::string>{"readahead:m_hall", "readahead:a_hall", "readahead:m_cellar", "music:m_hall",
                                              "ambience:a_hall"}));
  EXPECT_EQ(rig_.rooms.Rooms().size(), 3u) << "no phantom room after the last line";
  EXPECT_TRUE(rig_.rooms.FindRoom("desk")->IsCloseUp());
}

TEST_F(Rooms, ZoomThenCrossFadeAndCloseUpsOnlyFade)
{
  Load();
  rig_.rooms.OnMouseMove(100, 100);
  rig_.rooms.OnMouseDown(100, 100);
  rig_.Frame(10);  // the door's task runs
  EXPECT_EQ(rig_.rooms.Mode(), 1);
  EXPECT_TRUE(rig_.Saw("music:m_cellar"));
  EXPECT_EQ(rig_.level.GetStat("SceneChanges"), "1");
  EXPECT_EQ(rig_.level.GetStat("NumofClicks"), "0") << "a door click is not counted";
  rig_.Frames(1000, 100);
  EXPECT_EQ(rig_.rooms.Mode(), 1) << "the zoom runs more than 1000 ms";
  EXPECT_FLOAT_EQ(rig_.rooms.RoomAt(0)->Zoom(), 2.0f);
  EXPECT_EQ(rig_.rooms.RoomAt(0)->PanX(), 422 - 100) << "the scene slides away from the click";
  rig_.Frame(10);
  EXPECT_EQ(rig_.rooms.Mode(), 2);
  rig_.Frames(700, 100);
  EXPECT_EQ(rig_.rooms.Mode(), 2) << "the cross-fade runs more than 700 ms";
  rig_.Frame(10);
  EXPECT_EQ(rig_.rooms.Mode(), 0);
  EXPECT_EQ(Room(), "cellar");
  EXPECT_FLOAT_EQ(rig_.rooms.RoomAt(0)->Zoom(), 1.0f);

  rig_.rooms.SwitchTo(1, false);
  EXPECT_EQ(rig_.rooms.Mode(), 2) << "a close-up does not zoom";
  rig_.Frames(800);
  EXPECT_EQ(Room(), "desk");
  rig_.TakeEvents();
  rig_.rooms.SwitchTo(1, false);
  EXPECT_EQ(rig_.rooms.Mode(), 0);
  EXPECT_EQ(rig_.TakeEvents(), std::vector<std::string>{}) << "the desk has no sound to restart";
  rig_.rooms.SwitchTo(0, true);
  EXPECT_EQ(Room(), "hall");
  EXPECT_FALSE(rig_.Saw("music:m_hall")) << "an immediate switch does not enter the new room";
}

TEST_F(Rooms, NoZoomOnceTheBackDoorTaskIsDone)
{
  Load(Task("FindBackDoorAfterDiff", ""));
  rig_.Frame();
  rig_.rooms.SwitchTo(2, false);
  EXPECT_EQ(rig_.rooms.Mode(), 2);
}

TEST_F(Rooms, WrongClicksInQuickSuccessionBlockThePlayField)
{
  const struct {
    uint32_t gap;
    bool correctInBetween;
    bool blocked;
  } cases[] = {{900, false, true}, {1100, false, false}, {900, true, false}};
  for (const auto& c : cases) {
    play_test::TPlayRig& rig = rig_;
    Load();
    rig.rooms.SetMode(0);
    for (int i = 0; i < 4; ++i) {
      if (c.correctInBetween && i == 2) {
        rig.rooms.OnMouseDown(500, 500);
        rig.Frame(1);
      }
      rig.rooms.OnMouseDown(700, 700);
      rig.Frame(c.gap);
    }
    EXPECT_EQ(rig.rooms.Mode() == 3, c.blocked) << c.gap << (c.correctInBetween ? " with a correct click" : "");
    rig.level.Reset();
  }
}

TEST_F(Rooms, TheBlockEndsAfterFiveSecondsAndTheCursorIsChosenAfresh)
{
  Load();
  for (int i = 0; i < 4; ++i) rig_.rooms.OnMouseDown(700, 700);
  EXPECT_EQ(rig_.rooms.Mode(), 3);
  EXPECT_TRUE(rig_.Saw("cursor:8"));
  EXPECT_EQ(rig_.level.GetStat("IncorrectClicks"), "4");
  rig_.TakeEvents();
  rig_.rooms.OnMouseDown(500, 500);
  EXPECT_EQ(rig_.level.GetStat("CorrectClicks"), "0") << "clicks are ignored while blocked";
  rig_.Frames(5000, 100);
  EXPECT_EQ(rig_.rooms.Mode(), 3);
  rig_.Frame(1);
  EXPECT_EQ(rig_.rooms.Mode(), 0);
  EXPECT_TRUE(rig_.Saw("cursor:0"));
}

TEST_F(Rooms, ClicksRightOfThePlayFieldAreIgnored)
{
  Load();
  rig_.rooms.OnMouseDown(844, 10);
  EXPECT_EQ(rig_.level.GetStat("IncorrectClicks"), "1");
  rig_.rooms.OnMouseDown(845, 10);
  EXPECT_EQ(rig_.level.GetStat("IncorrectClicks"), "1");
  rig_.dialogOpen = true;
  rig_.rooms.OnMouseDown(10, 10);
  rig_.dialogOpen = false;
  rig_.miniGameFade = 0.5f;
  rig_.rooms.OnMouseDown(10, 10);
  EXPECT_EQ(rig_.level.GetStat("IncorrectClicks"), "1");
}

TEST_F(Rooms, TheCursorFollowsTheArmedTaskUnderThePointer)
{
  Load();
  const struct {
    int x, y;
    const char* cursor;
  } cases[] = {{100, 100, "cursor:1"}, {200, 200, "cursor:2"}, {300, 300, "cursor:6"},
               {400, 400, "cursor:5"}, {500, 500, "cursor:0"}, {700, 700, "cursor:0"}};
  for (const auto& c : cases) {
    rig_.TakeEvents();
    rig_.rooms.OnMouseMove(c.x, c.y);
    EXPECT_EQ(rig_.TakeEvents(), std::vector<std::string>{c.cursor}) << c.x;
  }
  rig_.inventory.AddItem("key,key.png");
  rig_.caseOpen = true;
  rig_.inventory.SetOpen(true);
  rig_.inventory.OnMouseDown(190, 718);
  rig_.TakeEvents();
  rig_.rooms.OnMouseMove(100, 100);
  EXPECT_EQ(rig_.TakeEvents(), std::vector<std::string>{"cursor:4"});
  rig_.panelState = 1;
  rig_.rooms.OnMouseMove(100, 100);
  EXPECT_TRUE(rig_.TakeEvents().empty()) << "the camera keeps its own cursor";
}

TEST(Darkness, TheLitSquareFollowsThePointerAndGrowsUpwards)
{
  const SDarknessLayout top = ComputeDarkness(400, 0, 100);
  EXPECT_EQ(top.lightSize, 190);
  using B = SDarknessLayout::SBox;
  EXPECT_EQ(top.shade[0], (B{0, 0, 1024, -95}));
  EXPECT_EQ(top.shade[1], (B{0, -95, 305, 190}));
  EXPECT_EQ(top.shade[2], (B{495, -95, 529, 190}));
  EXPECT_EQ(top.shade[3], (B{0, 95, 1024, 673}));
  EXPECT_EQ(ComputeDarkness(400, 768, 100).lightSize, 140);
  EXPECT_EQ(ComputeDarkness(400, 768, 101).lightSize, 142) << "rounded up to an even size";
  EXPECT_EQ(ComputeDarkness(900, 300, 100).pointerX, 844);
  const SDarknessLayout none = ComputeDarkness(400, 300, 0);
  EXPECT_FALSE(none.hasLight);
  EXPECT_EQ(none.shade[0], (B{0, 0, 1024, 768})) << "without a mask the room is simply dark";
}

TEST_F(Rooms, HintsPickTheFirstArmedTaskWithAVisibleObjectHere)
{
  Load();
  rig_.level.Logic().TaskAt(0).state = kTaskDone;  // the door
  rig_.level.Logic().TaskAt(1).state = kTaskDone;  // the desk
  EXPECT_TRUE(rig_.rooms.UseHint());
  EXPECT_TRUE(rig_.Saw("effect:audio/sfx/hint.ogg"));
  EXPECT_EQ(rig_.Current()->HintX(), 300) << "the man: Talk is the first armed task left";
  for (int k = 2; k < rig_.level.Logic().GetTaskCount(); ++k) rig_.level.Logic().TaskAt(k).state = kTaskDone;
  rig_.TakeEvents();
  EXPECT_FALSE(rig_.rooms.UseHint());
  EXPECT_TRUE(rig_.Saw("dialog:assets/levels/dialogs/dialog_hint.cfg@0"));
  rig_.dialogOpen = true;
  rig_.TakeEvents();
  EXPECT_FALSE(rig_.rooms.UseHint());
  EXPECT_TRUE(rig_.TakeEvents().empty());
}

TEST(RoomFiles, BadBackRoomsAreLoggedAndDrawnOnce)
{
  drawrecorder::TDrawRecorderScope renderer;
  play_test::TPlayRig rig;
  rig.WriteLevel("a\nbg\nb\n\n\n-\nb\nbg\na\n\n\n-\nc\nbg\nc\n\n\n-\nd\nbg\nnowhere\n\n\n-\n", "", "");
  TDebugLogCapture log;
  rig.Load();
  EXPECT_TRUE(log.Contains("level.cfg(3): room 'a' is its own back room"));
  EXPECT_TRUE(log.Contains("level.cfg(15): room 'c' is its own back room"));
  EXPECT_TRUE(log.Contains("level.cfg(21): room 'd' has the back room 'nowhere', which does not exist"));
  renderer.Frame([&] {
    for (auto& room : rig.rooms.Rooms()) room->Draw(1.0f);
  });
}

TEST(RoomFiles, TwoCloseUpsNamingEachOtherDrawEachOtherOnce)
{
  drawrecorder::TDrawRecorderScope renderer;
  play_test::TPlayRig rig;
  // Only the backgrounds have a picture, so every draw below is one room's background.
  const std::shared_ptr<TTexture> picture = TTexture::CreateRenderTarget(20, 20, true);
  rig.level.Host().loadTexture = [&](const TString& name) {
    return name == "bg" ? picture : std::shared_ptr<TTexture>();
  };
  rig.WriteLevel("a\nbg\nb\n\n\n-\nb\nbg\na\n\n\n-\nc\nbg\nc\n\n\n-\n", "", "");
  rig.Load();
  EXPECT_EQ(renderer.Frame([&] { rig.rooms.FindRoom("a")->Draw(1.0f); }).size(), 2u) << "b behind a, then a";
  EXPECT_EQ(renderer.Frame([&] { rig.rooms.FindRoom("b")->Draw(1.0f); }).size(), 2u);
  EXPECT_EQ(renderer.Frame([&] { rig.rooms.FindRoom("c")->Draw(1.0f); }).size(), 1u);
}

TEST(RoomFiles, AnEmptyRoomListIsALoadErrorNotAnIndex)
{
  play_test::TPlayRig rig;
  rig.WriteLevel("", "", "");
  TDebugLogCapture log;
  rig.Load();
  EXPECT_TRUE(log.Contains("levels/fix/level.cfg: the level has no rooms"));
  EXPECT_FALSE(rig.rooms.GetCurrentRoom());
  rig.rooms.OnMouseDown(10, 10);
  rig.rooms.OnMouseMove(10, 10);
  rig.rooms.SwitchTo(0, false);
  rig.Frame();
  EXPECT_FALSE(rig.rooms.UseHint());
}

}  // namespace
