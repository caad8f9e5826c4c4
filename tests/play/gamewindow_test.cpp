// The play-field window: ticks, autosave, input order, the intro's black field and its end.
#include <gtest/gtest.h>

#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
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
    window_ = std::make_unique<TZRGameWindow>(rig_.level);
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

TEST_F(GameWindow, TheKeyboardComesBackToTheFieldWhenTheWindowOverItCloses)
{
  // The pause window over the field, closed: the next Escape must reach the field again without
  // a move of the pointer first.
  auto event = [](int kind, int x, int y, int data) {
    TPlatformEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.data = data;
    return e;
  };
  TWindowManager manager;
  manager.SetRoot(std::make_unique<TScreen>());
  TScreen* screen = manager.GetRoot();
  TZRGameWindow* field = window_.release();
  ASSERT_TRUE(screen->AddChild(field, false));
  field->SetSize(844, 768);
  manager.HandleEvent(event(TPlatformEvent::kMouseMove, 100, 100, 0));
  ASSERT_EQ(manager.GetFocus(), field);
  manager.PushModal(std::make_unique<TModalWindow>());
  EXPECT_NE(manager.GetFocus(), field);
  manager.PopModal();
  rig_.TakeEvents();
  manager.HandleEvent(event(TPlatformEvent::kKeyDown, 0, 0, 27));
  EXPECT_EQ(manager.GetFocus(), field);
  EXPECT_TRUE(rig_.Saw("pause"));
}

TEST_F(GameWindow, TheGamesLevelsKeepTheFieldBlackUntilTheIntroAndItsFollowerAreDone)
{
  rig_.level.Host().sceneWaitsForIntro = true;
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  TZRLevelLogic& logic = rig_.level.Logic();
  logic.TaskAt(1).state = kTaskDone;
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  logic.TaskAt(2).state = kTaskDone;
  window_->UpdateIntroState();
  EXPECT_TRUE(window_->IsSceneVisible());
  logic.TaskAt(1).state = kTaskArmed;
  window_->UpdateIntroState();
  EXPECT_FALSE(window_->IsSceneVisible());
  rig_.level.Host().sceneWaitsForIntro = false;
  window_->UpdateIntroState();
  EXPECT_TRUE(window_->IsSceneVisible());
}

// An intro task that ends the level file has no follower to wait for: the rooms show once it is
// done, rather than never, and nothing past the last task is looked at.
TEST(GameWindowIntro, AnIntroThatEndsTheFileShowsTheRoomsOnceDone)
{
  play_test::TPlayRig rig;
  rig.level.Host().sceneWaitsForIntro = true;
  // Two tasks, so the list holds exactly them: a look past the last one leaves its storage.
  rig.WriteLevel("hall\nbg\n\n\n\n-\n", "", "Find\n\n\n\n\n-\nStartIntro\n\n\n\n\n-\n");
  rig.Load();
  TZRLevelLogic& logic = rig.level.Logic();
  ASSERT_EQ(logic.GetTaskCount(), 2);
  ASSERT_EQ(logic.Tasks().capacity(), 2u);
  TZRGameWindow window(rig.level);
  window.UpdateIntroState();
  EXPECT_FALSE(window.IsSceneVisible());
  logic.TaskAt(1).state = kTaskDone;
  window.UpdateIntroState();
  EXPECT_TRUE(window.IsSceneVisible());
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
  // Loaded as far as the rooms, so a click or a move that got through would reach the coin's room.
  while (!rig_.Current() && !rig_.level.LoadStep()) {
  }
  ASSERT_TRUE(rig_.Current());
  ASSERT_FALSE(rig_.level.IsLoaded());
  rig_.events.clear();
  window_->Tick(100);
  window_->OnMouseMove(TPoint{10, 10});
  window_->OnMouseDown(TPoint{10, 10});
  EXPECT_TRUE(steps_.empty());
  for (const std::string& event : rig_.events) {
    EXPECT_NE(event.rfind("notify:", 0), 0u) << "a click was judged: " << event;
    EXPECT_NE(event, "cursor:0") << "the rooms chose a cursor";
  }
  EXPECT_EQ(rig_.level.ClickIntervalCount(), 0);
}

// The cursor over a pointer that stands still follows what changes under it: a hover chooses it,
// and a change of the level's state (clicks blocked or free, an item used up, a conversation
// begun, the camera mode come) chooses it again at once, without waiting for the pointer to move.
class GameWindowCursor : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rig_.WriteLevel("hall\nbg\n\n\n\n-\n",
                    "butler\n300,300,0\n\n4,1\nMouseClick=Talk\nLocation=hall,HideByClick=0\n-\n"
                    "chest\n500,500,0\n\n4,1\nMouseClick=Open\nLocation=hall,HideByClick=0\n-\n",
                    "Open\n\nUseInventory:key\n\n\n-\n"
                    "Talk\nOpen\nStartDialog:talk.xml\n\n\n-\n"
                    "ToCamera\nTalk\nSwitchInterface:Camera\n\n\n-\n");
    rig_.Load();
    SPlayHost& h = rig_.level.Host();
    h.overlays.startDialog = [this](const TString&, int, bool) { rig_.dialogOpen = true; };
    // As the real parts choose: the conversation its arrow, the camera mode its camera.
    h.overlays.dialogMouseMove = [this](int, int) {
      if (rig_.dialogOpen) CallHook(rig_.level.Host().selectCursor, 0);
      return false;
    };
    h.panel.onMouseMove = [this](int x, int) {
      if (rig_.panelState == 1 && x < 844) CallHook(rig_.level.Host().selectCursor, 3);
      return false;
    };
    window_ = std::make_unique<TZRGameWindow>(rig_.level);
  }
  void Tick(uint32_t ms = 20)
  {
    rig_.now += ms;
    window_->Tick(clock_ += ms);
  }
  void Click(int x, int y)
  {
    window_->OnMouseMove(TPoint{x, y});
    window_->OnMouseDown(TPoint{x, y});
  }
  // The cursor slot chosen last, -1 when none was chosen since the last call.
  int Cursor()
  {
    int slot = -1;
    for (const std::string& e : rig_.TakeEvents())
      if (e.rfind("cursor:", 0) == 0) slot = std::stoi(e.substr(7));
    return slot;
  }
  play_test::TPlayRig rig_;
  std::unique_ptr<TZRGameWindow> window_;
  uint32_t clock_ = 0;
};

TEST_F(GameWindowCursor, ThePenaltyCursorShowsAsLongAsClicksAreBlocked)
{
  for (int i = 0; i < 4; ++i) {
    Click(100, 600);
    Tick(100);
  }
  ASSERT_EQ(rig_.rooms.Mode(), TZRGameRoomManager::kBlocked);
  EXPECT_EQ(Cursor(), 8);
  for (TPoint at : {TPoint{120, 620}, TPoint{300, 300}, TPoint{500, 500}}) {
    window_->OnMouseMove(at);
    EXPECT_EQ(Cursor(), 8) << at.x << "," << at.y << ": over the field, and over what it could click";
  }
  // A conversation over the blocked field shows its own arrow; closed, the block's cursor is back.
  rig_.dialogOpen = true;
  Tick();
  EXPECT_EQ(Cursor(), 0);
  rig_.dialogOpen = false;
  Tick();
  EXPECT_EQ(Cursor(), 8) << "still blocked, with the pointer where it was";
  window_->OnMouseMove(TPoint{300, 300});
  while (rig_.rooms.Mode() == TZRGameRoomManager::kBlocked && rig_.now < 200000) Tick(100);
  EXPECT_EQ(Cursor(), 0) << "free again: chosen afresh for the butler, whose task is not armed yet";
}

TEST_F(GameWindowCursor, ACursorChangeShowsAtOnceWithoutAMove)
{
  rig_.inventory.AddItem("key,icon.png");
  rig_.caseOpen = true;
  Tick();
  window_->OnMouseDown(TPoint{190, 718});
  ASSERT_EQ(rig_.inventory.Selected(), 0);
  window_->OnMouseMove(TPoint{500, 500});
  EXPECT_EQ(Cursor(), 4) << "an item in hand";
  window_->OnMouseDown(TPoint{500, 500});
  Tick();
  ASSERT_EQ(rig_.TaskState("Open"), kTaskDone);
  EXPECT_EQ(Cursor(), 0) << "the key is used up under a pointer that has not moved";

  Tick();  // Talk is armed
  window_->OnMouseMove(TPoint{300, 300});
  EXPECT_EQ(Cursor(), 6);
  window_->OnMouseDown(TPoint{300, 300});
  Tick();
  ASSERT_TRUE(rig_.dialogOpen);
  EXPECT_EQ(Cursor(), 0) << "the conversation's arrow, not the speaker's";

  rig_.dialogOpen = false;
  Tick();
  Tick();
  ASSERT_EQ(rig_.panelState, 1);
  EXPECT_EQ(Cursor(), 3) << "the camera mode's cursor";
  Tick();
  EXPECT_EQ(Cursor(), -1) << "nothing more while nothing changes";
}

}  // namespace
