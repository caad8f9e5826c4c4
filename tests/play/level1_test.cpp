// The shipped demo levels read and played headless: their files load without a complaint, the
// first opens with the intro and the tutorial, and each plays by its objects through every find,
// clue before find, to its closing conversation and on to the next level or the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgamewindow.h"
#include "playfixture.h"

namespace {

// The shipped asset tree in the path map while a test runs, so that the level's pictures are
// found where the game finds them.
struct TShippedAssets {
  TShippedAssets()
  {
    const std::filesystem::path root = std::filesystem::path(MG_SOURCE_DIR) / "assets";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      TString key(std::filesystem::relative(entry.path(), root).generic_string().c_str());
      key.ToLower();
      SetAssetPath(key, TString(entry.path().c_str()));
    }
  }
  ~TShippedAssets() { ClearAssetPaths(); }
};

std::string Shipped(const std::string& file, const std::string& level = "level1")
{
  std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/levels/" + level + "/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShippedLevel1, LoadsCleanAndOpensWithTheIntroThenTheTutorial)
{
  TShippedAssets assets;
  play_test::TPlayRig rig("level1");
  const std::string level = Shipped("level.cfg"), objects = Shipped("objects.cfg"), logic = Shipped("logic.cfg");
  ASSERT_FALSE(level.empty());
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(logic.empty());
  rig.WriteLevel(level, objects, logic);
  TDebugLogCapture log;
  ASSERT_EQ(rig.Load(), 19);
  // The one kind of line the level means: its find tasks name no keyword, so they stay plain find
  // tasks, and their arguments let their finishing sounds play.
  for (const std::string& line : log.Lines()) {
    if (line.find("unknown keyword 'Find' in task 'Find") != std::string::npos) continue;
    EXPECT_EQ(line.find("levels/level1/"), std::string::npos) << line;
  }
  // The real intro is shown from the moment it is started; the level holds its tasks meanwhile.
  auto activate = rig.level.Host().overlays.activateMiniGame;
  rig.level.Host().overlays.activateMiniGame = [&rig, activate](const TString& text, bool instant) {
    activate(text, instant);
    rig.miniGameFade = 0.001f;
  };

  TZRGameWindow window(rig.level);
  uint32_t clock = 0;
  auto tick = [&] {
    rig.now += 50;
    clock += 50;
    window.Tick(clock);
  };
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(rig.Saw("minigame:Intro"));
  EXPECT_FALSE(rig.Saw("tutorial:levels/level1/tut_start.txt")) << "the tutorial waits for the intro";
  ASSERT_TRUE(rig.Current());
  EXPECT_EQ(std::string(rig.Current()->Name().CStr()), "hall");
  EXPECT_EQ(rig.TaskState("DarkDesk"), 2);
  EXPECT_EQ(rig.TaskState("HideCoin3"), 2);
  EXPECT_EQ(rig.TaskState("HideBug"), 2);
  EXPECT_EQ(rig.TaskState("FindCoins"), 0) << "nothing to find before the intro ends";
  for (const char* name : {"key", "ring", "stamp"})
    EXPECT_FALSE(rig.level.Objects().Find(name)->visible) << name << " cannot be seen in the dark";

  // The intro's end (its activation cleared and faded out) releases AfterIntro and what hangs on it.
  rig.activation.clear();
  rig.miniGameFade = 0.0f;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(rig.TaskState("AfterIntro"), 2);
  EXPECT_TRUE(rig.Saw("tutorial:levels/level1/tut_start.txt"));
  EXPECT_EQ(rig.TaskState("FindCoins"), 1);
  EXPECT_EQ(rig.TaskState("TalkButler"), 1);
  EXPECT_EQ(rig.TaskState("GoDesk"), 1);
  EXPECT_EQ(rig.TaskState("LightDesk"), 0) << "the lamp waits for the butler's clue";
  EXPECT_EQ(rig.TaskState("FindKey"), 0) << "the key waits for the lamp";
  EXPECT_EQ(rig.TaskState("OpenChest"), 0) << "the chest waits for the key";
}

}  // namespace

namespace {

// A shipped level played headless by clicks on its objects, found by name (the test has no images
// to hit); conversations and tutorial steps are recorded and let the level run on at once.
class ShippedRun {
 public:
  explicit ShippedRun(const std::string& name) : rig_(name)
  {
    rig_.WriteLevel(Shipped("level.cfg", name), Shipped("objects.cfg", name), Shipped("logic.cfg", name));
    EXPECT_EQ(rig_.Load(), 19);
    window_ = std::make_unique<TZRGameWindow>(rig_.level);
    Ticks(2);
    rig_.activation.clear();
    Ticks(4);
  }
  void Ticks(int count)
  {
    for (int i = 0; i < count; ++i) {
      rig_.now += 50;
      clock_ += 50;
      window_->Tick(clock_);
    }
  }
  SSceneObject& Object(const char* name)
  {
    SSceneObject* object = rig_.level.Objects().Find(name);
    if (!object) ADD_FAILURE() << "no object " << name;
    static SSceneObject none;
    return object ? *object : none;
  }
  int Click(const char* name)
  {
    const int result = rig_.level.Logic().EvaluateClick(&Object(name));
    Ticks(2);
    return result;
  }
  // Every find still to take in the current room, each a correct click that leaves the scene.
  int FindEverythingHere()
  {
    int found = 0;
    const std::string room = Room();
    for (SSceneObject& o : rig_.level.Objects().Objects()) {
      if (std::string(o.location.CStr()) != room || !o.visible || !o.active || o.mouseClick.empty()) continue;
      if (std::string(o.mouseClick[0].taskName.CStr()).rfind("Find", 0) != 0) continue;
      EXPECT_EQ(rig_.level.Logic().EvaluateClick(&o), kClickCorrect) << o.name.CStr();
      EXPECT_FALSE(o.active) << o.name.CStr() << " leaves the hunt";
      EXPECT_FALSE(o.visible) << o.name.CStr() << " leaves the scene";
      Ticks(2);
      ++found;
    }
    return found;
  }
  void Walk(const char* door, const char* room)
  {
    EXPECT_EQ(Click(door), kClickIgnored) << door;
    Ticks(40);
    EXPECT_EQ(Room(), room);
  }
  std::string Room() { return rig_.Current() ? std::string(rig_.Current()->Name().CStr()) : std::string(); }
  void TakeItem(int x = 190, int y = 718)
  {
    window_->OnMouseDown(TPoint{x, y});
    Ticks(1);
    EXPECT_EQ(rig_.inventory.Selected(), 0);
  }

  play_test::TPlayRig rig_;
  std::unique_ptr<TZRGameWindow> window_;
  uint32_t clock_ = 0;
};

// The whole first level by its objects: the butler's clue before the lamp, every find of the
// hall and the lit desk, the key on the chest, the clue before the photograph, the bug, the
// closing conversation and the last notice before the level leads on.
TEST(ShippedLevel1, PlaysThroughEveryFindToTheNextLevel)
{
  ShippedRun run("level1");
  play_test::TPlayRig& rig = run.rig_;
  ASSERT_EQ(rig.TaskState("AfterIntro"), 2);
  rig.tutorialActive = false;

  auto glints = [&rig, &run](const char* spot) { return rig.level.Objects().WantsPlaceMarker(run.Object(spot)); };
  EXPECT_TRUE(glints("desk_spot"));
  // In the dark desk before the clue: the lamp does not answer and nothing can be taken.
  run.Walk("desk_spot", "desk");
  EXPECT_EQ(rig.Current()->Darkness(), 1);
  EXPECT_EQ(run.Click("lamp"), kClickWrong);
  EXPECT_EQ(run.FindEverythingHere(), 0);
  run.Walk("desk_back", "hall");

  // The hint leads to what is still to do here: first the butler, then a find; with the hall's
  // finds done and the key still in the desk, nothing here (the bell waits for the end).
  ASSERT_TRUE(rig.rooms.UseHint());
  EXPECT_EQ(rig.Current()->HintX(), run.Object("butler").placements[0].x);
  EXPECT_EQ(run.Click("butler"), kClickCorrect);
  EXPECT_TRUE(rig.Saw("dialog:levels/level1/butler.xml@0"));
  EXPECT_EQ(rig.TaskState("LightDesk"), 1);
  ASSERT_TRUE(rig.rooms.UseHint());
  EXPECT_EQ(rig.Current()->HintX(), run.Object("coin1").placements[0].x);
  EXPECT_EQ(run.FindEverythingHere(), 16 - 1) << "every find of the hall but the coin in the chest";
  EXPECT_EQ(rig.TaskState("FindCoins"), 1) << "the third coin waits in the chest";
  EXPECT_FALSE(rig.rooms.UseHint());
  EXPECT_TRUE(rig.Saw("dialog:assets/levels/dialogs/dialog_hint.cfg@0"));
  EXPECT_TRUE(glints("desk_spot")) << "the hint conversation sends the player where it sparkles";

  run.Walk("desk_spot", "desk");
  EXPECT_EQ(run.Click("lamp"), kClickCorrect);
  run.Ticks(2);
  EXPECT_EQ(rig.Current()->Darkness(), 0);
  EXPECT_EQ(run.FindEverythingHere(), 3) << "the key, the ring and the stamp, once lit";
  EXPECT_EQ(rig.inventory.GetItemCount(), 1);
  run.Walk("desk_back", "hall");
  EXPECT_FALSE(glints("desk_spot")) << "the desk holds nothing more";
  EXPECT_EQ(rig.TaskState("GoDesk"), 1) << "and can still be looked into";

  run.TakeItem();
  EXPECT_EQ(run.Click("chest"), kClickCorrect);
  run.Ticks(4);
  // The rig loads no animations: the lid is told to open, and the end of its animation (which
  // releases the third coin) is stood in for by taking the lid out of the count.
  EXPECT_EQ(std::string(run.Object("chestlid").animationName.CStr()), "Open");
  EXPECT_EQ(rig.TaskState("ShowCoin3"), 1) << "the coin waits for the lid";
  run.Object("chestlid").active = 0;
  run.Ticks(4);
  EXPECT_EQ(rig.TaskState("ShowCoin3"), 2);
  EXPECT_TRUE(run.Object("coin3").visible);
  EXPECT_FALSE(rig.Saw("dialog:levels/level1/photo.cfg@0"));
  EXPECT_EQ(run.FindEverythingHere(), 1);
  run.Ticks(2);
  EXPECT_EQ(rig.TaskState("AllFound"), 2);
  EXPECT_TRUE(rig.Saw("dialog:levels/level1/photo.cfg@0")) << "the clue to the painting before the camera";
  run.Ticks(2);
  EXPECT_EQ(rig.panelState, 1) << "camera";
  EXPECT_EQ(run.Click("painting"), kClickCorrect);
  // While the photograph's tutorial step shows, no mode switch is even armed (an armed one already
  // empties the film and its check mark).
  EXPECT_TRUE(rig.Saw("tutorial:levels/level1/tut_photo.txt"));
  rig.tutorialActive = true;
  run.Ticks(10);
  EXPECT_EQ(rig.TaskState("ToBugs"), 0);
  rig.tutorialActive = false;
  run.Ticks(6);
  EXPECT_EQ(rig.panelState, 3) << "bugs";
  EXPECT_EQ(run.Click("vase"), kClickCorrect);
  EXPECT_TRUE(rig.Saw("tutorial:levels/level1/tut_bug.txt"));
  rig.tutorialActive = true;
  run.Ticks(10);
  EXPECT_EQ(rig.TaskState("ToTask"), 0);
  rig.tutorialActive = false;
  run.Ticks(8);
  EXPECT_EQ(rig.panelState, 0);
  run.Ticks(2);
  EXPECT_EQ(rig.TaskState("ThankButler"), 1) << "the butler wants the report";
  EXPECT_FALSE(rig.Saw("profilelevel:level2"));
  EXPECT_EQ(run.Click("butler"), kClickCorrect);
  run.Ticks(4);
  EXPECT_TRUE(rig.Saw("dialog:levels/level1/thanks.cfg@0"));
  EXPECT_TRUE(rig.Saw("dialog:levels/level1/end.cfg@0")) << "a last notice before the level ends";
  EXPECT_EQ(rig.TaskState("Finish"), 2);
  EXPECT_TRUE(rig.Saw("profilelevel:level2"));
}

// The second level: its arrival notice, every find of the lodge and the bench, the crowbar on
// the crate, the journal inside, the closing conversation and the way back to the menu.
TEST(ShippedLevel2, PlaysThroughEveryFindToTheMenu)
{
  ShippedRun run("level2");
  play_test::TPlayRig& rig = run.rig_;
  EXPECT_TRUE(rig.Saw("dialog:levels/level2/arrival.cfg@0"));
  ASSERT_EQ(run.Room(), "lodge");
  EXPECT_FALSE(run.Object("journal").visible) << "the journal waits in the nailed crate";
  EXPECT_EQ(run.FindEverythingHere(), 9);
  EXPECT_EQ(run.Click("crate"), kClickWrong) << "the crate wants the crowbar";
  run.Ticks(30);
  EXPECT_TRUE(rig.level.Objects().WantsPlaceMarker(run.Object("bench_spot")));
  run.Walk("bench_spot", "bench");
  EXPECT_EQ(run.FindEverythingHere(), 4);
  EXPECT_EQ(rig.inventory.GetItemCount(), 1);
  run.Walk("bench_back", "lodge");
  EXPECT_FALSE(rig.level.Objects().WantsPlaceMarker(run.Object("bench_spot"))) << "the bench holds nothing more";
  run.TakeItem();
  EXPECT_EQ(run.Click("crate"), kClickCorrect);
  run.Ticks(4);
  EXPECT_TRUE(run.Object("journal").visible);
  EXPECT_FALSE(rig.Saw("dialog:levels/level2/end.cfg@0"));
  EXPECT_EQ(run.FindEverythingHere(), 1);
  run.Ticks(4);
  EXPECT_TRUE(rig.Saw("dialog:levels/level2/end.cfg@0"));
  EXPECT_EQ(rig.TaskState("End"), 2);
  EXPECT_TRUE(rig.Saw("mainmenu"));
  EXPECT_TRUE(rig.Saw("profilelevel:level1"));
}

// The second level is the one the first leads to: it must load as cleanly.
TEST(ShippedLevel2, LoadsWithoutAComplaint)
{
  TShippedAssets assets;
  play_test::TPlayRig rig("level2");
  rig.WriteLevel(Shipped("level.cfg", "level2"), Shipped("objects.cfg", "level2"), Shipped("logic.cfg", "level2"));
  TDebugLogCapture log;
  ASSERT_EQ(rig.Load(), 19);
  for (const std::string& line : log.Lines())
    if (line.find("unknown keyword 'Find' in task 'Find") == std::string::npos) ADD_FAILURE() << line;
  EXPECT_GT(rig.level.Logic().GetTaskCount(), 0);
}

}  // namespace
