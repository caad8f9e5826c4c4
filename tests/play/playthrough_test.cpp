// A fixture level played headless from its first task to its end by scripted clicks, and a
// mid-level save restored into a freshly loaded copy of the level.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgamewindow.h"
#include "playfixture.h"

namespace {

std::string Fixture(const std::string& file)
{
  std::ifstream in(std::string(MG_TEST_DATA_DIR) + "/fixtures/fix/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PlayThrough : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rig_.WriteLevel(Fixture("level.cfg"), Fixture("objects.cfg"), Fixture("logic.cfg"));
    ASSERT_EQ(rig_.Load(), 19);
    window_ = std::make_unique<TZRGameWindow>(rig_.level);
  }
  void Tick(uint32_t ms = 50)
  {
    rig_.now += ms;
    clock_ += ms;
    window_->Tick(clock_);
  }
  void Ticks(uint32_t total)
  {
    for (uint32_t t = 0; t < total; t += 50) Tick();
  }
  void Click(int x, int y)
  {
    window_->OnMouseMove(TPoint{x, y});
    window_->OnMouseDown(TPoint{x, y});
    Tick();
  }
  // Clicks a door and waits out the zoom and the cross-fade.
  void Walk(int x, int y, const char* room)
  {
    Click(x, y);
    Ticks(1900);
    ASSERT_TRUE(rig_.Current()) << room;
    ASSERT_EQ(std::string(rig_.Current()->Name().CStr()), room);
    ASSERT_EQ(rig_.rooms.Mode(), 0);
  }
  // Plays up to the key being in the inventory (the mid-level point).
  void PlayToKey()
  {
    Tick();
    Tick();
    EXPECT_TRUE(rig_.Saw("minigame:Intro"));
    EXPECT_TRUE(rig_.Saw("tutorial:levels/fix/tut1.txt"));
    EXPECT_TRUE(rig_.caseShown) << "a case task with no objects shows the case";
    Click(300, 300);  // coin1
    EXPECT_EQ(rig_.level.GetStat("CorrectClicks"), "1");
    Walk(100, 100, "cellar");
    EXPECT_EQ(rig_.Current()->Darkness(), 1);
    Click(300, 300);  // coin2
    Tick();
    EXPECT_EQ(rig_.TaskState("FindCoins"), 2);
    Walk(100, 100, "hall");
    Click(200, 200);  // the desk close-up: no zoom, a 700 ms cross-fade
    EXPECT_EQ(rig_.rooms.Mode(), 2);
    Ticks(800);
    ASSERT_EQ(std::string(rig_.Current()->Name().CStr()), "desk");
    Click(400, 400);  // key
    Tick();
    ASSERT_EQ(rig_.inventory.GetItemCount(), 1);
    EXPECT_TRUE(rig_.caseOpen);
  }

  play_test::TPlayRig rig_;
  std::unique_ptr<TZRGameWindow> window_;
  uint32_t clock_ = 0;
};

TEST_F(PlayThrough, FromTheFirstTaskToQuitLevel)
{
  EXPECT_FALSE(rig_.Saw("music:m_hall.ogg")) << "a level starting with the intro does not enter its first room";
  PlayToKey();
  // Out of the close-up through its close button.
  window_->OnMouseMove(TPoint{682, 114});
  EXPECT_TRUE(rig_.Current()->CloseButtonLit());
  rig_.events.clear();
  Click(682, 114);
  EXPECT_TRUE(rig_.Saw("notify:5")) << "the tutorial hears that the close-up was closed";
  Ticks(1900);
  ASSERT_EQ(std::string(rig_.Current()->Name().CStr()), "hall");
  Walk(100, 100, "cellar");

  // The chest wants the key in hand: without it the click is wrong.
  rig_.events.clear();
  Click(500, 500);
  EXPECT_TRUE(rig_.Saw("effect:audio/sfx/error.ogg"));
  Click(190, 718);  // select the key in slot 0
  EXPECT_EQ(rig_.inventory.Selected(), 0);
  Click(500, 500);
  Tick();
  EXPECT_EQ(rig_.TaskState("OpenChest"), 2);
  EXPECT_EQ(rig_.inventory.GetItemCount(), 0);
  EXPECT_FALSE(rig_.caseOpen);
  Tick();
  EXPECT_EQ(rig_.TaskState("ChestAnim"), 2);

  // A Use task re-arms after its delay.
  Click(150, 600);
  Tick();
  EXPECT_EQ(rig_.TaskState("PullLever"), 2);
  Ticks(2900);
  EXPECT_EQ(rig_.TaskState("PullLever"), 2);
  Ticks(200);
  EXPECT_EQ(rig_.TaskState("PullLever"), 1);

  Walk(100, 100, "hall");
  rig_.events.clear();
  Click(700, 300);  // butler
  Tick();
  EXPECT_TRUE(rig_.Saw("dialog:levels/fix/butler.xml@0"));
  Tick();
  EXPECT_EQ(rig_.panelState, 1) << "camera";
  rig_.events.clear();
  Click(100, 100);  // a door in camera mode is wrong
  EXPECT_TRUE(rig_.Saw("effect:audio/sfx/error.ogg"));
  Ticks(1200);      // clear the wrong-click count
  Click(600, 600);  // painting
  EXPECT_TRUE(rig_.Saw("effect:audio/sfx/photoclick.ogg"));
  Tick();
  Tick();
  EXPECT_EQ(rig_.panelState, 3) << "bugs";
  Click(250, 650);  // vase shows the bug
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(rig_.panelState, 0);
  Tick();
  const SSceneObject* bug = rig_.level.Objects().Find("bug1");
  ASSERT_TRUE(bug);
  EXPECT_TRUE(bug->visible);
  ASSERT_EQ(bug->mouseClick.size(), 1u);
  rig_.events.clear();
  Click(50, 700);
  Tick();
  EXPECT_EQ(rig_.TaskState("Finish"), 2);
  EXPECT_TRUE(rig_.Saw("mainmenu"));
  EXPECT_TRUE(rig_.Saw("profilelevel:level1"));
  EXPECT_EQ(rig_.used, 0);
  EXPECT_EQ(rig_.level.GetStat("CompletedYN"), "Y");

  // A finished level is never stored again, however long the play field keeps ticking.
  Ticks(6000);
  EXPECT_EQ(rig_.used, 0);
  EXPECT_FALSE(StoreProgress(rig_.level, rig_.block, &rig_.used));
}

TEST_F(PlayThrough, MidLevelSaveRestoresTheSameState)
{
  PlayToKey();
  ASSERT_TRUE(StoreProgress(rig_.level, rig_.block, &rig_.used));
  ASSERT_GT(rig_.used, 0);

  play_test::TPlayRig again;
  again.WriteLevel(Fixture("level.cfg"), Fixture("objects.cfg"), Fixture("logic.cfg"));
  std::copy(std::begin(rig_.block), std::end(rig_.block), again.block);
  again.used = rig_.used;
  again.Load();
  ASSERT_EQ(again.level.Logic().GetTaskCount(), rig_.level.Logic().GetTaskCount());
  for (int k = 0; k < rig_.level.Logic().GetTaskCount(); ++k)
    EXPECT_EQ(again.level.Logic().TaskAt(k).state, rig_.level.Logic().TaskAt(k).state)
        << rig_.level.Logic().TaskAt(k).name.CStr();
  const auto& before = rig_.level.Objects().Objects();
  const auto& after = again.level.Objects().Objects();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].visible, before[i].visible) << before[i].name.CStr();
    EXPECT_EQ(after[i].active, before[i].active) << before[i].name.CStr();
  }
  ASSERT_TRUE(again.Current());
  EXPECT_EQ(std::string(again.Current()->Name().CStr()), "desk");
  EXPECT_EQ(again.rooms.FindRoom("cellar")->Darkness(), 1);
  ASSERT_EQ(again.inventory.GetItemCount(), 1);
  EXPECT_EQ(std::string(again.inventory.Items()[0]->name.CStr()), "key");
  EXPECT_TRUE(again.caseOpen);
  EXPECT_FALSE(again.Saw("minigame:Intro")) << "a done intro is not started again";
}

}  // namespace
