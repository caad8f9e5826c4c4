// The interface panel's logic over a running level without a display: buttons, the state switch
// and its lock, hint times, the dial, the notebook's lines and the camera and bugs films.
#include <gtest/gtest.h>

#include <cmath>

#include "game/play/panel/panelbinding.h"
#include "game/play/panel/tvlgameinterface.h"
#include "game/play/panel/tvlgameinterfacestatecamera.h"
#include "game/play/panel/tvlgameinterfacestatetask.h"
#include "game/play/panel/tzrgameinterfacestatetask.h"
#include "panelfixture.h"

namespace paneltest {
namespace {

TEST(HudButtonTest, HitTestUsesTheHitSizeWithoutAHoverImageAndNeverHitsWhenDisabled) {
  TZRHudButton b;
  b.centreX = 100;
  b.centreY = 50;
  b.hitWidth = 20;
  b.hitHeight = 10;
  b.enabledMark = 1;
  struct Case {
    // Half of 20 by 10 is 10 by 5, and the edges are outside: x 109 hits and 110 misses, y 54 hits
    // and 55 misses, and on the left 91 hits and 90 misses.
    int x, y;
    bool hit;
  } cases[] = {{100, 50, true}, {109, 54, true}, {110, 50, false}, {90, 50, false}, {91, 46, true}, {100, 55, false}};
  for (const Case& c : cases) EXPECT_EQ(b.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  // Without the enabled mark even the exact centre is missed.
  b.enabledMark = 0;
  EXPECT_FALSE(b.HitTest(100, 50));
}

TEST(HudButtonTest, PulseDipsToHalfAndGrowsBackAndHoverSoundsOnEntering) {
  PanelFixture f;
  TZRHudButton b;
  // A full-size button with direction 0 is at the start of a pulse: it shrinks first and turns at
  // half size.
  b.scale = 1.0f;
  b.bounceDirection = 0;
  b.UpdatePulse(0.1f);
  // The scale falls by 3 a second, so 0.1 s takes it from 1 to 0.7.
  EXPECT_NEAR(b.scale, 0.7f, 1e-5);
  b.UpdatePulse(0.1f);  // 0.4 is below the floor: turns at 0.5
  EXPECT_FLOAT_EQ(b.scale, 0.5f);
  EXPECT_EQ(b.bounceDirection, 1);
  // A full second is more than the way back from 0.5 needs. The scale stops at exactly 1 and the
  // direction stays 1, so the button rests instead of pulsing again.
  for (int i = 0; i < 10; ++i) b.UpdatePulse(0.1f);
  EXPECT_FLOAT_EQ(b.scale, 1.0f);
  EXPECT_EQ(b.bounceDirection, 1);

  b.enabledMark = 0;
  // A disabled button does not even record the hover, so its mark stays 0 and no sound is played.
  b.SetHover(true, f.level.Host().panelServices);
  EXPECT_TRUE(f.effects.empty());
  EXPECT_EQ(b.hoverMark, 0);
  b.enabledMark = 1;
  b.SetHover(true, f.level.Host().panelServices);
  // The repeated call makes no sound since the button is already hovered. Leaving and entering
  // again does, which gives two sounds for four calls.
  b.SetHover(true, f.level.Host().panelServices);
  b.SetHover(false, f.level.Host().panelServices);
  b.SetHover(true, f.level.Host().panelServices);
  EXPECT_EQ(f.effects, (std::vector<std::string>{"audio/sfx/getabutton.ogg", "audio/sfx/getabutton.ogg"}));
}

TEST(PanelHintTest, RechargeTimesFromTheLevelNumberStayInRange) {
  EXPECT_EQ(TZRGameInterface::LevelNumber("level3"), 3);
  EXPECT_EQ(TZRGameInterface::LevelNumber("level12"), 12);
  // A name without digits after "level" gives 0 rather than an error.
  EXPECT_EQ(TZRGameInterface::LevelNumber("levelx"), 0);
  EXPECT_EQ(TZRGameInterface::BaseHintRecharge(1), 60000);
  EXPECT_EQ(TZRGameInterface::BaseHintRecharge(4), 123000);
  EXPECT_EQ(TVLGameInterface::GameHintRecharge(1), 8000);
  EXPECT_EQ(TVLGameInterface::GameHintRecharge(2), 13000);
  // Level numbers far outside any real level neither overflow nor go negative.
  EXPECT_EQ(TZRGameInterface::BaseHintRecharge(2000000000), INT32_MAX);
  EXPECT_EQ(TVLGameInterface::GameHintRecharge(2000000000), INT32_MAX);
  EXPECT_EQ(TZRGameInterface::BaseHintRecharge(-2000000000), 0);
  EXPECT_EQ(TVLGameInterface::GameHintRecharge(-5), 0);
}

// The panel is built from the fixture's level, which exists by then because base classes are
// constructed before members. Its two loading steps run in order, 0 and then 1, before a test
// touches it.
class BasePanelTest : public ::testing::Test, public PanelFixture {
 protected:
  void SetUp() override {
    panel.Load(0);
    panel.Load(1);
  }
  TZRGameInterface panel{level};
};

TEST_F(BasePanelTest, SwitchFadesTheOldStateOutThenTheNewOneInAndTheLastRequestWins) {
  EXPECT_EQ(panel.CurrentState(), 0);
  panel.SelectState(0);  // the current state: nothing starts
  // Phase 0 means that no switch is under way.
  EXPECT_EQ(panel.SwitchPhase(), 0);
  panel.SelectState(2);
  EXPECT_EQ(panel.SwitchPhase(), 1);
  panel.Update(0.1f);
  // Fading runs at 3 a second, so 0.1 s leaves 0.7.
  EXPECT_NEAR(panel.StateAlpha(), 0.7f, 1e-5);
  panel.SelectState(1);  // a second request during the fade-out only changes the target
  EXPECT_EQ(panel.CurrentState(), 0);
  // Together with the first 0.1 s this makes 0.4 s, past the third of a second a fade-out takes.
  // State 1 comes up and state 2 is skipped.
  Step(panel, 0.3f);
  EXPECT_EQ(panel.CurrentState(), 1);
  EXPECT_EQ(panel.SwitchPhase(), 0);
  // The phase is back at 0 once the states have changed places, while the new one is still fading
  // in; these 0.4 s let it finish.
  Step(panel, 0.4f);
  EXPECT_FLOAT_EQ(panel.StateAlpha(), 1.0f);
}

TEST_F(BasePanelTest, ALockedPanelIgnoresRequestsUntilUnlocked) {
  // ShowState selects a state and locks the panel on it, unlike SelectState, which leaves it free
  // to change.
  panel.ShowState(2);
  EXPECT_TRUE(panel.Locked());
  Step(panel, 0.5f);
  EXPECT_EQ(panel.CurrentState(), 2);
  panel.SelectState(0);
  EXPECT_EQ(panel.RequestedState(), 2);
  // Passing -1 only lifts the lock; a new state has to be asked for separately.
  panel.ShowState(-1);
  EXPECT_FALSE(panel.Locked());
  panel.SelectState(0);
  EXPECT_EQ(panel.RequestedState(), 0);
  // Asking for an entry that holds no state leaves the earlier request standing.
  panel.SelectState(3);  // an empty entry
  EXPECT_EQ(panel.RequestedState(), 0);
}

TEST_F(BasePanelTest, CaseOpensOnlyInsideItsAreaAndNotDuringAConversation) {
  struct Case {
    int x, y;
    bool toggles;
  } cases[] = {{845, 582, true}, {844, 600, false}, {900, 581, false}, {900, 716, false}, {1000, 715, true}};
  // The limits themselves are outside: x must be greater than 844, and y lies between 581 and 716,
  // so 582 and 715 still count.
  for (const Case& c : cases) {
    // Each hit flips the case, so the result is compared with the state just before the click and
    // not with a fixed value.
    const bool before = panel.caseOpen;
    TPlatformEvent e;
    e.x = c.x;
    e.y = c.y;
    panel.OnMouseDown(e);
    EXPECT_EQ(panel.caseOpen != before, c.toggles) << c.x << "," << c.y;
  }
  dialogOpen = true;
  const bool before = panel.caseOpen;
  TPlatformEvent e;
  // The point 900, 600 lies well inside the area, so the open conversation is the sole reason for
  // the refusal.
  e.x = 900;
  e.y = 600;
  panel.OnMouseDown(e);
  EXPECT_EQ(panel.caseOpen, before);
}

TEST_F(BasePanelTest, MenuCaptionIsWellFormedAndTheHintIsReadyAtOnce) {
  ASSERT_NE(panel.MenuCaption(), nullptr);
  EXPECT_EQ(panel.HintRecharge(), 60000);
  // The last hint is dated back by a full recharge, which makes the first one available at once.
  // The subtraction is unsigned, so it gives 60000 even when the clock started below that.
  EXPECT_EQ(now - panel.LastHintTime(), 60000u);
}

// Unlike the base panel, the game's panel has no current state after loading. SetUp therefore
// selects the notebook and runs one frame, which brings it up.
class GamePanelTest : public ::testing::Test, public PanelFixture {
 protected:
  void SetUp() override {
    panel.Load(0);
    panel.Load(1);
    panel.SelectState(0);
    panel.Update(0.01f);
  }
  TVLGameInterface panel{level};
};

TEST_F(GamePanelTest, DialStartsWithTheNotebookOnTopAndButtonsWhereTheirAnglesPutThem) {
  EXPECT_EQ(panel.CurrentState(), 0);
  // The three buttons form a triangle: the notebook's at the top, the other two 74 pixels lower
  // and 43 pixels to either side of it.
  EXPECT_EQ(panel.Button(1).centreX, 939);
  EXPECT_EQ(panel.Button(1).centreY, 590);
  EXPECT_EQ(panel.Button(2).centreX, 896);
  EXPECT_EQ(panel.Button(2).centreY, 664);
  EXPECT_EQ(panel.Button(3).centreX, 982);
  EXPECT_EQ(panel.Button(3).centreY, 664);
}

TEST_F(GamePanelTest, DialTurnsForwardAtFourRadiansASecond) {
  const float pi = 3.14159265f;
  // One row per mode change, each starting from the mode the row before it ended in, so the order
  // of the rows matters.
  struct DialStep {
    int state;
    float turn;  // radians the dial turns for the step
  } steps[] = {{1, 4 * pi / 3}, {3, 4 * pi / 3}, {0, 4 * pi / 3}, {3, 2 * pi / 3}, {1, 2 * pi / 3}, {0, 2 * pi / 3}};
  float expected = 0.0f;
  for (const DialStep& s : steps) {
    // An angle past a full turn is brought back by one turn before the new target is set, and the
    // test has to measure from the same reduced angle.
    const float start = panel.DialAngle() > 2 * pi ? panel.DialAngle() - 2 * pi : panel.DialAngle();
    panel.SelectState(s.state);
    EXPECT_NEAR(panel.DialTarget() - start, s.turn, 1e-3) << "to state " << s.state;
    expected = panel.DialTarget();
    // At 4 radians a second a turn of 4 pi / 3 takes about 1.05 s, and one of 2 pi / 3 about 0.52
    // s.
    const float seconds = s.turn / 4.0f;
    // Stops 0.02 s early, when the dial must still be short of its target. The next 0.05 s would
    // carry it 0.03 s too far, so matching the target exactly shows that it stops there.
    Step(panel, seconds - 0.02f);
    EXPECT_LT(panel.DialAngle(), expected);
    Step(panel, 0.05f);
    EXPECT_FLOAT_EQ(panel.DialAngle(), expected);
    Step(panel, 0.5f);
    EXPECT_EQ(panel.CurrentState(), s.state);
  }
  const float angle = panel.DialAngle();
  panel.SelectState(panel.CurrentState());  // the current mode: no fade, and the dial stays
  Step(panel, 0.5f);
  // Compared without whole turns, because the stored angle may have been brought back by one in
  // between.
  EXPECT_NEAR(std::fmod(panel.DialAngle(), 2 * pi), std::fmod(angle, 2 * pi), 1e-4);
  EXPECT_EQ(panel.SwitchPhase(), 0);
}

TEST_F(GamePanelTest, SwitchResetsTheNewStateAndNothingIsAnsweredBeforeTheFirstState) {
  // A second panel, loaded but with no state selected, unlike the one SetUp has prepared.
  TVLGameInterface fresh(level);
  fresh.Load(0);
  fresh.Load(1);
  TPlatformEvent e;
  e.x = 900;
  e.y = 100;
  EXPECT_FALSE(fresh.OnMouseDown(e));
  fresh.SelectState(0);
  fresh.Update(0.01f);
  EXPECT_EQ(fresh.CurrentState(), 0);
  EXPECT_FLOAT_EQ(fresh.StateAlpha(), 0.0f);  // the first state appears without a fade-out
  // The same click is answered as soon as a state is current, although that state is still fully
  // transparent.
  EXPECT_TRUE(fresh.OnMouseDown(e));
}

// The rooms are loaded and updated once before the notebook starts, because the notebook adds no
// lines while the rooms are busy.
class NotebookTest : public ::testing::Test, public PanelFixture {
 protected:
  void SetUp() override {
    LoadRooms();
    rooms.Update(0.01f);
    notebook.Init();
  }
  TVL_GameInterfaceStateTask notebook{level};
};

TEST_F(NotebookTest, LinesComeOneAtATimeAndOnlyWithALabel) {
  strings["paneltest_Coins"] = "Find the coins";
  strings["paneltest_Key"] = "Find the key";
  const int coins = AddTask("Coins", kTaskNone, kTaskArmed);
  const int missing = AddTask("Ghost", kTaskNone, kTaskArmed);
  const int key = AddTask("Key", kTaskNone, kTaskArmed);
  AddObject("coin1", "hall", 10, 10, coins);
  AddObject("coin2", "hall", 20, 10, coins);
  // The third coin lies in another room and still counts, which makes the "x3" below. A task with
  // a single object gets no number.
  AddObject("coin3", "desk", 30, 10, coins);
  AddObject("key", "desk", 40, 10, key);
  // Each new line starts in its own slot, so the page is settled again at once.
  notebook.Update(0.01f);
  ASSERT_EQ(notebook.Lines().size(), 2u);
  EXPECT_EQ(notebook.Lines()[1].task, key);
  EXPECT_EQ(notebook.TaskMark(missing), 0) << "a task without a label is never listed";
  EXPECT_EQ(notebook.LineText(notebook.Lines()[0]), TString("Find the coins x3"));
  EXPECT_EQ(notebook.LineText(notebook.Lines()[1]), TString("Find the key"));
  // Key's object is in the close-up, not the current room: grey; the coins are partly here: black.
  EXPECT_FLOAT_EQ(notebook.LineColour(notebook.Lines()[0]).x, 0.0f);
  EXPECT_FLOAT_EQ(notebook.LineColour(notebook.Lines()[1]).x, 0.5f);
}

TEST_F(NotebookTest, NoLineWhileTheRoomsAreBusyAndDoneTasksLeave) {
  strings["paneltest_Door"] = "Open the door";
  const int door = AddTask("Door", kTaskSwitchRoom, kTaskArmed, "desk");
  AddObject("door", "hall", 10, 10, door);
  // Leaves the room manager in the middle of a change, the state in which the notebook has to hold
  // back its lines.
  rooms.SwitchTo(rooms.FindRoomIndex("desk"), false);  // a switch in progress
  notebook.Update(0.01f);
  EXPECT_TRUE(notebook.Lines().empty());
  // Gives the change at most 3 s, so a room switch that hangs fails at the assertion below instead
  // of looping for ever.
  for (int i = 0; i < 300 && rooms.Mode() != TZRGameRoomManager::kNormal; ++i) {
    now += 10;
    rooms.Update(0.01f);
  }
  ASSERT_EQ(rooms.Mode(), TZRGameRoomManager::kNormal);
  notebook.Update(0.01f);
  ASSERT_EQ(notebook.Lines().size(), 1u);
  // A task's mark is 0 before it is listed, 1 once it has a line and 2 when it is done. It
  // outlives the line, and this is what keeps a re-armed task off the page.
  EXPECT_EQ(notebook.TaskMark(door), 1);
  level.Logic().TaskAt(door).state = kTaskDone;
  notebook.Update(0.01f);
  // Phase 2 is a line on its way out; it stays in the list until it has faded.
  EXPECT_EQ(notebook.Lines()[0].phase, 2);
  EXPECT_EQ(notebook.TaskMark(door), 2);
  Step(notebook, 1.0f);
  EXPECT_TRUE(notebook.Lines().empty());
  // A re-armed task keeps its finished mark and is not listed again.
  level.Logic().TaskAt(door).state = kTaskArmed;
  Step(notebook, 0.2f);
  EXPECT_TRUE(notebook.Lines().empty());
}

TEST_F(NotebookTest, ANewLineWaitsWhileTheLinesAboveItSlide) {
  for (const char* n : {"A", "B", "C"}) strings[std::string("paneltest_") + n] = n;
  const int a = AddTask("A", kTaskNone, kTaskArmed);
  const int b = AddTask("B", kTaskNone, kTaskArmed);
  // C starts out waiting and so has no line until it is armed further down, while B is on the
  // move.
  const int c = AddTask("C", kTaskNone, kTaskWaiting);
  for (int t : {a, b, c}) AddObject(("o" + std::to_string(t)).c_str(), "hall", 10, 10, t);
  Step(notebook, 0.6f);
  ASSERT_EQ(notebook.Lines().size(), 2u);
  level.Logic().TaskAt(a).state = kTaskDone;
  Step(notebook, 0.6f);  // A fades out and goes; B starts sliding up
  ASSERT_EQ(notebook.Lines().size(), 1u);
  // Rows are 26 pixels apart and slide at 60 pixels a second, which takes about 0.43 s. That is
  // why B is still on its way when A has gone.
  ASSERT_GT(notebook.Lines()[0].y, 0.0f);
  level.Logic().TaskAt(c).state = kTaskArmed;
  notebook.Update(0.01f);
  EXPECT_EQ(notebook.Lines().size(), 1u) << "C waits for B to reach its place";
  Step(notebook, 0.5f);
  ASSERT_EQ(notebook.Lines().size(), 2u);
  EXPECT_EQ(notebook.Lines()[1].task, c);
  // C takes the second row, one row height below B.
  EXPECT_FLOAT_EQ(notebook.Lines()[1].y, 26.0f);
}

TEST_F(NotebookTest, ADoneLineIsErasedWhereItStandsAndTheLineBelowSlidesUpAtTheNotebooksPace) {
  for (const char* n : {"A", "B"}) strings[std::string("paneltest_") + n] = n;
  const int a = AddTask("A", kTaskNone, kTaskArmed);
  const int b = AddTask("B", kTaskNone, kTaskArmed);
  for (int t : {a, b}) AddObject(("o" + std::to_string(t)).c_str(), "hall", 10, 10, t);
  Step(notebook, 0.6f);
  ASSERT_EQ(notebook.Lines().size(), 2u);
  level.Logic().TaskAt(a).state = kTaskDone;
  notebook.Update(0.01f);
  EXPECT_EQ(notebook.EraserX(), 884);
  EXPECT_EQ(notebook.EraserY(), 124 + 40) << "below the first line's text";
  // Runs in single frames so that the loop stops on the very frame in which A disappears, before B
  // has had time to move.
  for (int i = 0; i < 100 && notebook.Lines().size() == 2; ++i) notebook.Update(0.01f);
  ASSERT_EQ(notebook.Lines().size(), 1u);
  const float y = notebook.Lines()[0].y;
  // B has kept its place in the second row for as long as A was being erased.
  ASSERT_FLOAT_EQ(y, 26.0f);
  Step(notebook, 0.1f);
  // 0.1 s at 60 pixels a second is 6 pixels.
  EXPECT_NEAR(y - notebook.Lines()[0].y, 6.0f, 1e-3) << "60 pixels a second, slower than the framework's list";
}

TEST_F(NotebookTest, ResetEmptiesThePageButKeepsTheMarks) {
  strings["paneltest_A"] = "A";
  const int a = AddTask("A", kTaskNone, kTaskArmed);
  AddObject("a", "hall", 10, 10, a);
  notebook.Update(0.01f);
  ASSERT_EQ(notebook.Lines().size(), 1u);
  EXPECT_EQ(notebook.HasEntries(), 1);
  notebook.Reset();
  // The task is still armed and labelled, but its mark of 1 says that it was already listed, so
  // the emptied page stays empty.
  notebook.Update(0.01f);
  EXPECT_TRUE(notebook.Lines().empty());
  EXPECT_EQ(notebook.TaskMark(a), 1);
}

// The shot task is the first task added, and Targets gives it objects from index 0 upwards. In
// tests that add no other object first, the number of a target is therefore also its object index.
class FilmTest : public ::testing::Test, public PanelFixture {
 protected:
  void SetUp() override {
    LoadRooms();
    shot = AddTask("Photos", kTaskShot, kTaskArmed);
    camera.Init();
  }
  void Targets(int n) {
    for (int i = 0; i < n; ++i) AddObject(("spot" + std::to_string(i)).c_str(), "hall", 100 + 10 * i, 200, shot);
  }
  // A taken photo shows in the level as its object becoming inactive, and this is what the film
  // looks for.
  void Photograph(int object) { level.Objects().Objects()[size_t(object)].active = 0; }
  int shot = -1;
  TVL_GameInterfaceStateCamera camera{level};
};

TEST_F(FilmTest, FiveTargetsFillFiveFramesAndTheFilmAdvancesWhenTheFirstFourAreDone) {
  Targets(5);
  camera.Update(0.01f);
  // Frame states run from 0 for empty through 1 for waiting to appear and 2 for shown to 3 for
  // done.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(camera.Frame(k).state, 1) << k;
  EXPECT_EQ(camera.Frame(5).state, 0);
  EXPECT_EQ(camera.TargetRoom(), TString("hall"));
  Step(camera, 0.5f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(camera.Frame(k).state, 2) << k;
  EXPECT_EQ(camera.Frame(4).state, 1) << "frames below the fourth wait appearing";
  for (int o = 0; o < 4; ++o) Photograph(o);
  camera.Update(0.01f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(camera.Frame(k).state, 3) << k;
  // The film starts to move on the frame after the one that marks the fourth photo done.
  camera.Update(0.01f);
  // Four frames go by in one advance, which is 110 pixels for each.
  EXPECT_FLOAT_EQ(camera.AdvanceLength(), 440.0f);
  // The 440 pixels are still on the move after 2.1 s and done by 2.3 s. Frame 0 keeps its old
  // content until the scroll is over.
  Step(camera, 2.1f);
  EXPECT_EQ(camera.Frame(0).state, 3) << "still scrolling";
  Step(camera, 0.2f);
  EXPECT_EQ(camera.Frame(0).state, 2);
  // The fifth target, object 4, has moved up from frame 4 to frame 0, and the frames behind it are
  // empty.
  EXPECT_EQ(camera.Frame(0).object, 4);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(camera.Frame(k).state, 0) << k;
  EXPECT_FLOAT_EQ(camera.FilmScroll(), 0.0f);
}

TEST_F(FilmTest, ANinthTargetWaitsAndResetRefillsOnlyFromActiveTargets) {
  // Nine targets against eight frames: objects 0 to 7 get a frame and object 8 has to wait.
  Targets(9);
  camera.Update(0.01f);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(camera.Frame(k).object, k);
  for (int k = 0; k < 8; ++k) EXPECT_NE(camera.Frame(k).object, 8);
  Photograph(0);
  Photograph(1);
  camera.Reset();
  camera.Update(0.01f);
  // Objects 2 to 8 are still active. These seven fill frames 0 to 6 in order and leave frame 7
  // empty.
  EXPECT_EQ(camera.Frame(0).object, 2) << "photos already taken get no frame again";
  EXPECT_EQ(camera.Frame(6).object, 8);
  EXPECT_EQ(camera.Frame(7).state, 0);
}

TEST_F(FilmTest, RestorePassMarksEarlierPhotosWithinTheFilmAndPutsTheirObjectsBack) {
  // A game restored with two photos taken: the pass finds the armed task's objects, wakes the two
  // inactive ones long enough to give them frames, marks those frames done and puts them back.
  Targets(12);
  Photograph(1);
  Photograph(10);  // its position is past the eight frames: passed over, never written
  // The one-time pass runs inside the first Update, together with the usual filling of the frames.
  camera.Update(0.01f);
  EXPECT_TRUE(camera.RestoreDone());
  EXPECT_EQ(camera.Frame(1).state, 3);
  EXPECT_EQ(level.Objects().Objects()[1].active, 0);
  EXPECT_EQ(level.Objects().Objects()[10].active, 0) << "a woken object without a frame sleeps again";
  EXPECT_EQ(camera.Frame(0).state, 1);
}

TEST_F(FilmTest, AnArmedInterfaceSwitchEmptiesTheFilm) {
  Targets(2);
  camera.Update(0.01f);
  ASSERT_EQ(camera.Frame(0).state, 1);
  AddTask("ToBugs", kTaskSwitchInterface, kTaskArmed, "Bugs");
  camera.Update(0.01f);
  // The switch comes after the shot task in the list: the film is emptied after the frames were
  // given, so nothing stays.
  EXPECT_EQ(camera.Frame(0).state, 0);
  EXPECT_EQ(camera.TargetRoom(), TString(""));
}

TEST_F(FilmTest, BugsFilmFollowsShowBugTasksArmedOrDone) {
  level.Logic().TaskAt(shot).state = kTaskDone;
  // The task is already done when the film first sees it, and it gets a frame all the same.
  const int bug = AddTask("Bug1", kTaskShowBug, kTaskDone, "bugmark");
  AddObject("lamp", "hall", 300, 300, bug);
  AddObject("bugmark", "hall", 318, 327, -1);
  TVL_GameInterfaceStateBugs bugs(level);
  bugs.Init();
  bugs.Update(0.01f);
  EXPECT_EQ(bugs.Frame(0).state, 1);
  // The frame belongs to the lamp, the object whose click carries the task, and not to bugmark,
  // which the task names.
  EXPECT_EQ(bugs.Frame(0).object, 0);
  cursors.clear();
  EXPECT_FALSE(bugs.OnMouseMove(TPlatformEvent{}));
  EXPECT_TRUE(cursors.empty()) << "the bugs mode asks for no cursor";
}

// A level whose first armed task is a find, not the photo: the camera's one-time pass must look
// at the photo task alone, or a coin found earlier passes for a photo.
class FilmRestoreTest : public ::testing::Test, public PanelFixture {
 protected:
  // No film is made here: each test adds its tasks and objects first, so that they are in place
  // when the one-time pass runs in the first Update.
  void SetUp() override { LoadRooms(); }
};

TEST_F(FilmRestoreTest, TheCameraPassTakesTheFirstArmedShotTaskOnly) {
  const int coins = AddTask("FindCoins", kTaskNone, kTaskArmed);
  const int photo = AddTask("PhotoPainting", kTaskShot, kTaskArmed);
  // The last argument makes the coin inactive from the start, as if it had been found in an
  // earlier game.
  const int coin1 = AddObject("coin1", "hall", 200, 640, coins, false);
  AddObject("coin2", "hall", 700, 180, coins);
  const int painting = AddObject("painting", "hall", 420, 150, photo);
  TVL_GameInterfaceStateCamera camera{level};
  camera.Init();
  camera.Update(0.01f);
  EXPECT_TRUE(camera.RestoreDone());
  EXPECT_EQ(camera.Frame(0).object, painting);
  EXPECT_EQ(camera.Frame(0).state, 1) << "no photo was taken";
  EXPECT_EQ(level.Objects().Objects()[size_t(painting)].active, 1);
  EXPECT_EQ(level.Objects().Objects()[size_t(coin1)].active, 0);
  // The logic takes an inactive target for a taken photo. Had the pass put the painting to sleep,
  // this update would complete the photo task.
  level.Logic().Update(0.01f);
  EXPECT_EQ(level.Logic().TaskAt(photo).state, kTaskArmed);
}

TEST_F(FilmRestoreTest, TheBugsPassTakesTheFirstArmedTrigBugTaskOnly) {
  const int coins = AddTask("FindCoins", kTaskNone, kTaskArmed);
  const int bug = AddTask("TrigBugVase", kTaskShowBug, kTaskArmed, "bug1");
  AddObject("coin1", "hall", 200, 640, coins, false);
  // The vase starts inactive and has the armed bug task, while the inactive coin belongs to a find
  // task listed earlier, which the pass has to step over.
  const int vase = AddObject("vase", "hall", 760, 600, bug, false);
  AddObject("bug1", "hall", 780, 560, -1);
  TVL_GameInterfaceStateBugs bugs{level};
  bugs.Init();
  bugs.Update(0.01f);
  // The vase was dealt with in an earlier game: it gets its frame back and goes back to sleep.
  EXPECT_EQ(bugs.Frame(0).object, vase);
  EXPECT_NE(bugs.Frame(0).state, 0);
  EXPECT_EQ(level.Objects().Objects()[size_t(vase)].active, 0);
}

TEST_F(FilmTest, AFrameJustDoneConfirmsTheFindForTwoSecondsButARestoredOneDoesNot) {
  Targets(2);
  Photograph(1);  // taken in an earlier game: brought back done by the first pass
  Step(camera, 0.5f);
  // The restored photo reaches state 3 just like a fresh one, so the state alone cannot tell
  // whether a find is being confirmed.
  ASSERT_EQ(camera.Frame(1).state, 3);
  EXPECT_FALSE(camera.IsConfirmingFind());
  Photograph(0);
  camera.Update(0.01f);
  ASSERT_EQ(camera.Frame(0).state, 3);
  EXPECT_TRUE(camera.IsConfirmingFind());
  // The confirmation follows the clock with no Update in between. It holds for one millisecond
  // less than its length and is over on reaching it.
  now += TVL_GameInterfaceStateCamera::kFindConfirmMs - 1;
  EXPECT_TRUE(camera.IsConfirmingFind());
  now += 1;
  EXPECT_FALSE(camera.IsConfirmingFind());
}

// The level's next task changes the mode at once after a photo; it waits while the film shows the
// photo done, so the player sees the find confirmed.
TEST_F(GamePanelTest, AModeChangeAfterAPhotoWaitsWhileTheFilmConfirmsIt) {
  LoadRooms();
  // Ties the panel to the level, so that the task of type kTaskSwitchInterface can change the mode
  // of this panel.
  BindInterfacePanel(level, &panel);
  const int photo = AddTask("PhotoPainting", kTaskShot, kTaskArmed);
  const int toBugs = AddTask("ToBugs", kTaskSwitchInterface, kTaskWaiting, "Bugs");
  // The reference makes the switch wait until the photo task is done.
  level.Logic().TaskAt(toBugs).references.push_back(STaskReference{"PhotoPainting", photo});
  const int painting = AddObject("painting", "hall", 420, 150, photo);
  panel.SelectState(1);
  auto run = [&](float seconds) {
    // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when a value such as
    // 1.9 is slightly off as a float.
    for (int i = 0; i < static_cast<int>(seconds * 100.0f + 0.5f); ++i) {
      now += 10;
      // The panel goes first, so the film has marked the photo done before the logic decides
      // whether the waiting switch may run.
      panel.Update(0.01f);
      level.Logic().Update(0.01f);
    }
  };
  run(1.0f);
  ASSERT_EQ(panel.CurrentState(), 1);
  auto camera = std::dynamic_pointer_cast<TVL_GameInterfaceStateCamera>(panel.GetState(1));
  ASSERT_EQ(camera->Frame(0).state, 2);
  level.Objects().Objects()[size_t(painting)].active = 0;  // photographed
  // 1.9 s stays just inside the two seconds of confirmation, and the 0.2 s further down pass their
  // end.
  run(1.9f);
  EXPECT_EQ(level.Logic().TaskAt(photo).state, kTaskDone);
  EXPECT_EQ(level.Logic().TaskAt(toBugs).state, kTaskWaiting) << "held while the done frame shows";
  EXPECT_EQ(camera->Frame(0).state, 3) << "the colour picture with its check mark";
  EXPECT_EQ(panel.CurrentState(), 1);
  run(0.2f);
  EXPECT_EQ(level.Logic().TaskAt(toBugs).state, kTaskDone);
  // The switch task is done as soon as it has asked for the new mode; the panel still needs its
  // fade-out before mode 3 is current.
  run(0.5f);
  EXPECT_EQ(panel.CurrentState(), 3);
  // The panel is a member of the test class and is destroyed before the level in its base class,
  // so the level must let go of it first.
  BindInterfacePanel(level, nullptr);
}

// Works on the framework's own task list rather than the game's notebook; its labels are looked up
// with the prefix level1_.
class TaskListTest : public ::testing::Test, public PanelFixture {
 protected:
  void SetUp() override {
    LoadRooms();
    list.Init();
  }
  TZRGameInterfaceStateTask list{level};
};

TEST_F(TaskListTest, MarksFollowTheTaskCountAndRowsWaitForRoom) {
  EXPECT_EQ(list.HasEntries(), 0);
  // Eleven tasks are one more than the list has rows for, so the last of them has to wait.
  for (int i = 0; i < 11; ++i) {
    const std::string name = "T" + std::to_string(i);
    strings["level1_" + name] = name;
    const int t = AddTask(name.c_str(), kTaskNone, kTaskArmed);
    AddObject(("o" + name).c_str(), "hall", 10 * i, 10, t);
  }
  // Ten seconds of frames, enough for the rows to come in one after another.
  for (int i = 0; i < 200; ++i) list.Update(0.05f);
  EXPECT_EQ(list.HasEntries(), 11);
  EXPECT_EQ(list.Rows().size(), 10u) << "ten rows at most";
  // Task 10 has no row yet, so its mark is still 0, although HasEntries already counts it.
  EXPECT_EQ(list.TaskMark(10), 0);
  // Finishing the first task frees a row. After its line has gone the waiting eleventh moves in,
  // and the number of rows is ten again.
  level.Logic().TaskAt(0).state = kTaskDone;
  for (int i = 0; i < 200; ++i) list.Update(0.05f);
  EXPECT_EQ(list.TaskMark(0), 2);
  EXPECT_EQ(list.TaskMark(10), 1);
  EXPECT_EQ(list.Rows().size(), 10u);
  list.SetTaskMark(3, 2);
  EXPECT_EQ(list.TaskMark(3), 2);
}

}  // namespace
}  // namespace paneltest
