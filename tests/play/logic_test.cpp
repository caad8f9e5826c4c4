// Level logic: "logic.cfg" records, click judgement, arming, running and re-arming of tasks.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"

namespace {

std::string Obj(const std::string& name, int x, const std::string& actions, const std::string& flags = "")
{
  return name + "\n" + std::to_string(x) + ",100,0\n\n1,1\n" + actions + "\nLocation=hall" + flags + "\n-\n";
}

std::string Task(const std::string& header, const std::string& keyword, const std::string& refs = "",
                 const std::string& click = "", const std::string& run = "")
{
  return header + "\n" + refs + "\n" + keyword + "\n" + click + "\n" + run + "\n-\n";
}

class Logic : public ::testing::Test {
 protected:
  void Load(const std::string& objects, const std::string& tasks)
  {
    rig_.WriteLevel("hall\nbg\n\n\n\n-\ncellar\nbg\n\n\n\n-\n", objects, tasks);
    rig_.Load();
    rig_.TakeEvents();
  }
  int Click(int x)
  {
    return rig_.level.Logic().EvaluateClick(rig_.level.Objects().HitTest(x, 100, "hall"));
  }
  STask& T(const char* name) { return rig_.level.Logic().TaskAt(rig_.level.Logic().FindTask(name)); }
  play_test::TPlayRig rig_;
};

TEST_F(Logic, RecordsAreReadAsWritten)
{
  TDebugLogCapture log;
  Load("", Task("A,Interface=0,ShowItemCount=0,Other=1", "Use:3000:ignored", "", "c.ogg", "r.ogg") +
               Task("B", "Bogus:x", "A,Missing") + Task("C", "CloseTutorial:t.txt") + Task("D", ""));
  TZRLevelLogic& logic = rig_.level.Logic();
  ASSERT_EQ(logic.GetTaskCount(), 4);
  const STask& a = logic.TaskAt(0);
  EXPECT_EQ(a.type, kTaskUse);
  EXPECT_EQ(std::string(a.argument.CStr()), "3000");
  EXPECT_EQ(a.interfaceFlag, 0);
  EXPECT_EQ(a.showItemCount, 0);
  EXPECT_EQ(std::string(a.clickSound.CStr()), "c.ogg");
  EXPECT_EQ(std::string(a.executionSound.CStr()), "r.ogg");
  EXPECT_EQ(std::string(a.label.CStr()), "fix_A");
  EXPECT_EQ(a.state, kTaskArmed);
  const STask& b = logic.TaskAt(1);
  EXPECT_EQ(b.type, kTaskNone);
  EXPECT_EQ(b.state, kTaskWaiting);
  ASSERT_EQ(b.references.size(), 2u);
  EXPECT_EQ(b.references[0].index, 0);
  EXPECT_EQ(b.references[1].index, -1);
  EXPECT_EQ(logic.TaskAt(2).type, kTaskShowTutorial);
  EXPECT_EQ(logic.FindTask(""), -1);
  EXPECT_TRUE(log.Contains("logic.cfg(9): unknown keyword 'Bogus' in task 'B'; taken as a plain task that its objects finish"));
  EXPECT_TRUE(log.Contains("'B' names the task 'Missing', which does not exist"));
}

TEST_F(Logic, AMissingReferenceKeepsItsTaskWaitingAndIsLoggedOnce)
{
  TDebugLogCapture log;
  Load(Obj("x", 100, "MouseClick=Nope"), Task("W", "SetVisible:x", "Nope"));
  rig_.Frames(500);
  EXPECT_EQ(T("W").state, kTaskWaiting);
  int reports = 0;
  for (const std::string& line : log.Lines()) reports += line.find("'Nope'") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(Click(100), kClickWrong) << "an action naming no task answers nothing";
}

TEST_F(Logic, ClicksOnEmptyFieldAndDoors)
{
  Load(Obj("door", 100, "MouseClick=Go", ",HideByClick=0"), Task("Go", "SwitchRoom:cellar"));
  EXPECT_EQ(Click(700), kClickWrong);
  EXPECT_TRUE(rig_.Saw("notify:13"));
  EXPECT_EQ(Click(100), kClickIgnored);
  rig_.Frame();
  EXPECT_EQ(T("Go").state, kTaskDone);
  EXPECT_EQ(T("Go").timer, 1) << "the door's object is active again";
  rig_.Frames(2000);  // the switch holds the logic until it is done
  EXPECT_EQ(T("Go").state, kTaskArmed);
  rig_.panelState = 1;
  EXPECT_EQ(Click(100), kClickWrong) << "in the camera only shots answer";
}

TEST_F(Logic, SelectedItemsDecideWhatAClickMeans)
{
  Load(Obj("lock", 100, "MouseClick=Open") + Obj("coin", 200, "MouseClick=Find"),
       Task("Take", "AddInventory:key,key.png") + Task("Open", "UseInventory:key") + Task("Find", ""));
  rig_.Frame();
  ASSERT_EQ(rig_.inventory.GetItemCount(), 1);
  EXPECT_TRUE(rig_.caseOpen);
  rig_.Frame();
  EXPECT_EQ(Click(100), kClickWrong) << "no item in hand";
  rig_.inventory.OnMouseDown(190, 718);
  ASSERT_TRUE(rig_.inventory.GetSelectedItem());
  EXPECT_EQ(Click(200), kClickWrong) << "an item in hand on a plain find";
  rig_.caseOpen = false;
  rig_.inventory.SetOpen(false);
  EXPECT_EQ(Click(100), kClickWrong) << "a closed case hides the selection";
  rig_.caseOpen = true;
  rig_.inventory.SetOpen(true);
  EXPECT_EQ(Click(100), kClickCorrect);
  EXPECT_EQ(rig_.inventory.GetItemCount(), 1) << "removed on the next frame";
  rig_.Frame();
  EXPECT_EQ(rig_.inventory.GetItemCount(), 0);
  EXPECT_FALSE(rig_.caseOpen);
}

TEST_F(Logic, PassiveTasksWaitForTheObjectsOpenUse)
{
  Load(Obj("chest", 100, "MouseClick=Open-Show"), Task("Open", "UseInventory:key") + Task("Show", "SetVisible:chest"));
  EXPECT_EQ(Click(100), kClickWrong);
  EXPECT_EQ(T("Show").state, kTaskArmed);
}

TEST_F(Logic, AClickOnABugIsReportedToTheTutorial) {
  Load(Obj("vase", 100, "MouseClick=Bug"), Task("Bug", "ShowBug:vase"));
  EXPECT_EQ(Click(100), kClickCorrect);
  EXPECT_TRUE(rig_.Saw("notify:12"));
}

TEST_F(Logic, ShotsFlashAndSoundInTheCamera)
{
  Load(Obj("painting", 100, "MouseClick=Photo", ",HideByClick=0"), Task("Photo", "Shot:x", "", "snap.ogg"));
  EXPECT_EQ(Click(100), kClickWrong) << "a shot needs the camera";
  rig_.panelState = 1;
  EXPECT_EQ(Click(100), kClickCorrect);
  EXPECT_TRUE(rig_.Saw("effect:audio/sfx/photoclick.ogg"));
  EXPECT_TRUE(rig_.Saw("effect:snap.ogg"));
  EXPECT_TRUE(rig_.Saw("notify:10"));
  EXPECT_TRUE(rig_.Saw("notify:1:painting"));
  EXPECT_TRUE(rig_.Saw("notify:6")) << "a correct click also ends a hint step";
  EXPECT_TRUE(rig_.Saw("notify:9")) << "and a silhouette step";
  const SSceneObject& painting = rig_.level.Objects().Objects()[0];
  EXPECT_TRUE(painting.visible);
  EXPECT_FALSE(painting.active);
  EXPECT_FLOAT_EQ(painting.foundFade, 0.0f) << "no flourish for an object that stays";
}

TEST_F(Logic, ReferencesArmAndUseTasksReArm)
{
  Load(Obj("lever", 100, "MouseClick=Pull", ",HideByClick=0"),
       Task("First", "") + Task("Then", "SetUnvisible:lever", "First") + Task("Pull", "Use:3000"));
  rig_.Frame();
  EXPECT_EQ(T("First").state, kTaskDone);
  EXPECT_EQ(T("Then").state, kTaskArmed) << "armed the frame its references are done";
  rig_.Frame();
  EXPECT_EQ(T("Then").state, kTaskDone);
  EXPECT_FALSE(rig_.level.Objects().Objects()[0].visible);
  rig_.level.Objects().Objects()[0].visible = 1;
  EXPECT_EQ(Click(100), kClickCorrect);
  rig_.Frame();
  EXPECT_EQ(T("Pull").state, kTaskDone);
  EXPECT_TRUE(rig_.level.Objects().Objects()[0].active);
  rig_.Frames(2900);
  EXPECT_EQ(T("Pull").state, kTaskDone);
  rig_.Frames(200);
  EXPECT_EQ(T("Pull").state, kTaskArmed);
}

TEST_F(Logic, TaskActionsTable)
{
  Load(Obj("bug", 100, "") + Obj("hidden", 200, ""),
       Task("Dark", "SetDarkness:cellar=2") + Task("Bad", "SetDarkness:cellar") + Task("Trig", "SetTrigMClick:bug=Dark") +
           Task("NoTrig", "SetTrigMClick:bug") + Task("Tut", "ShowTutorial:t.txt") + Task("Game", "StartGame:Intro=1") +
           Task("Phone", "SwitchInterface:Phone") + Task("Bugs", "SwitchInterface:Bugs", "Phone") +
           Task("Odd", "SwitchInterface:Nothing", "Bugs") + Task("Hide", "SetUnvisible:hidden") +
           Task("Talk", "StartDialog:d.xml", "", "", "talk.ogg") + Task("Silent", "StartDialog", "", "", "never.ogg"));
  rig_.tutorialOn = false;
  rig_.Frames(300);
  EXPECT_EQ(rig_.rooms.FindRoom("cellar")->Darkness(), 2);
  ASSERT_EQ(rig_.level.Objects().Objects()[0].mouseClick.size(), 1u);
  EXPECT_EQ(rig_.level.Objects().Objects()[0].mouseClick[0].taskIndex, 0);
  EXPECT_FALSE(rig_.Saw("tutorial:t.txt")) << "the profile's tutorial is off";
  EXPECT_TRUE(rig_.Saw("minigame:Intro=1"));
  EXPECT_TRUE(rig_.Saw("state:2"));
  EXPECT_TRUE(rig_.Saw("state:3"));
  EXPECT_EQ(rig_.panelState, 3);
  EXPECT_FALSE(rig_.level.Objects().Objects()[1].visible);
  EXPECT_TRUE(rig_.Saw("effect:talk.ogg"));
  EXPECT_TRUE(rig_.Saw("dialog:d.xml@0"));
  EXPECT_FALSE(rig_.Saw("effect:never.ogg")) << "an empty argument runs nothing";
}

// The level reads its conversations' pictures ahead while it loads, each conversation once it is named.
TEST_F(Logic, LoadingReadsEveryConversationAhead)
{
  rig_.WriteLevel("hall\nbg\n\n\n\n-\n", "",
                  Task("Talk", "StartDialog:d.xml") + Task("Thanks", "StartDialog:t.cfg") + Task("Silent", "StartDialog") +
                      Task("Tut", "ShowTutorial:t.txt"));
  rig_.Load();
  const std::vector<std::string> events = rig_.TakeEvents();
  std::vector<std::string> preloads;
  for (const std::string& e : events)
    if (e.rfind("preload:", 0) == 0) preloads.push_back(e);
  EXPECT_EQ(preloads, (std::vector<std::string>{"preload:d.xml", "preload:t.cfg"})) << "an empty name reads nothing";
  for (const std::string& e : events) EXPECT_NE(e.rfind("dialog:", 0), 0u) << "nothing is opened: " << e;
}

TEST_F(Logic, QuitLevelWithANextLevel)
{
  Load("", Task("End", "QuitLevel:level2"));
  rig_.used = 77;
  rig_.Frame();
  EXPECT_TRUE(rig_.Saw("profilelevel:level2"));
  EXPECT_TRUE(rig_.Saw("save"));
  EXPECT_TRUE(rig_.Saw("nextlevel"));
  EXPECT_EQ(rig_.used, 0);
  EXPECT_TRUE(rig_.level.IsCompleted());
}

TEST_F(Logic, ListedTasks)
{
  Load("", Task("Find", "") + Task("Go", "SwitchRoom:x") + Task("Labelled", "SwitchRoom:x") +
               Task("Final", "StartGame:Final") + Task("Game", "StartGame:Intro") + Task("Off,Interface=0", ""));
  rig_.strings["fix_Labelled"] = "Go somewhere";
  const bool listed[] = {true, false, true, false, true, false};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(rig_.level.Logic().IsTaskListed(rig_.level.Logic().TaskAt(k)), listed[k]) << k;
}

TEST_F(Logic, NothingRunsWhileATutorialStepIsActive)
{
  Load("", Task("A", "SetVisible:x"));
  rig_.tutorialActive = true;
  rig_.Frames(200);
  EXPECT_EQ(T("A").state, kTaskArmed);
  rig_.tutorialActive = false;
  rig_.dialogOpen = true;
  rig_.Frames(200);
  EXPECT_EQ(T("A").state, kTaskArmed) << "the room manager holds the logic during a conversation";
  rig_.dialogOpen = false;
  rig_.Frame();
  EXPECT_EQ(T("A").state, kTaskDone);
}

}  // namespace
