// Scene objects: the "objects.cfg" records, sprite kinds, hit order and areas, links and the flourish.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "core/sprite/tsprite.h"
#include "game/play/text/leveltext.h"
#include "playfixture.h"

namespace {

// Builds object records as text, loads them into a test level and checks what comes out: parsed
// fields, sprite kinds, hit tests, task links and the fade of a found object. Tests join records
// and pass them to Load, which installs a sprite hook, writes the level and loads it; they then
// read or change the objects through At. A record is seven lines closed by a lone dash, and the
// scale goes into its fourth line although it is the last argument, where it can default to 1,1.
std::string Record(const std::string& name, const std::string& placement, const std::string& sprite,
                   const std::string& actions, const std::string& flags, const std::string& scale = "1,1")
{
  return name + "\n" + placement + "\n" + sprite + "\n" + scale + "\n" + actions + "\n" + flags + "\n-\n";
}

class SceneObjects : public ::testing::Test {
 protected:
  void Load(const std::string& objects, const std::string& logic = "")
  {
    // The hook must be in place before the rig loads, since loading the records is what asks for
    // sprites. It notes each request as kind and file, such as "3:a.png", and returns a sprite
    // made on the spot, so the named files need not exist.
    rig_.level.Host().makeSprite = [this](int kind, const TString& file) {
      made_.push_back(std::to_string(kind) + ":" + file.CStr());
      return TSprite::Create(0);
    };
    rig_.WriteLevel("hall\nbg\n\n\n\n-\n", objects, logic);
    rig_.Load();
  }
  // Gives a reference into the level's own list, so a write through it changes the state that the
  // next HitTest, count or Update sees. The index follows the order of the records.
  SSceneObject& At(size_t i) { return rig_.level.Objects().Objects()[i]; }
  play_test::TPlayRig rig_;
  std::vector<std::string> made_;
};

TEST_F(SceneObjects, RecordsAreReadAsWritten)
{
  // Placements are triples of x, y and angle. Record b gives two full ones, 1,2,0.5 and 3,4,0,
  // while record a stops after 200, which then fills its angle and the later placements too. A
  // dash in MouseClick=T1-T2 separates two task names.
  Load(Record("a", "100,200", "", "MouseOn=X", "Location=hall,HideByClick=0,SiluetMode=1", "2.5,0.5") +
       Record("b", "1,2,0.5,3,4,0", "", "MouseClick=T1-T2,AnimEnd=T3,Other=T4", "HideByClick=2") +
       Record("c", "0,0,0", "", "MouseClick", "Location"));
  ASSERT_EQ(rig_.level.Objects().Objects().size(), 3u);
  const SSceneObject& a = At(0);
  EXPECT_EQ(a.placements[0].x, 100);
  EXPECT_EQ(a.placements[0].y, 200);
  EXPECT_FLOAT_EQ(a.placements[0].angle, 200.0f) << "missing fields repeat the last one";
  EXPECT_EQ(a.placements[4].x, 200);
  EXPECT_FLOAT_EQ(a.scale, 2.5f);
  EXPECT_FLOAT_EQ(a.alpha, 0.5f);
  EXPECT_TRUE(a.mouseClick.empty() && a.animEnd.empty()) << "MouseOn adds nothing";
  EXPECT_EQ(a.hideByClick, 0);
  EXPECT_EQ(a.silhouetteMode, 1);
  EXPECT_EQ(std::string(a.location.CStr()), "hall");
  const SSceneObject& b = At(1);
  ASSERT_EQ(b.mouseClick.size(), 2u);
  EXPECT_EQ(std::string(b.mouseClick[1].taskName.CStr()), "T2");
  ASSERT_EQ(b.animEnd.size(), 1u);
  EXPECT_EQ(b.hideByClick, 0) << "any number but 1 is off";
  EXPECT_FLOAT_EQ(b.placements[1].angle, 0.0f);
  EXPECT_EQ(b.placements[1].x, 3);
  EXPECT_TRUE(At(2).mouseClick.empty()) << "a piece without '=' is ignored";
  // The flag piece "Location" has no '=' either and is dropped, so this is the value HideByClick
  // has when a record does not set it.
  EXPECT_EQ(At(2).hideByClick, 1);
}

TEST_F(SceneObjects, SpriteKindFollowsTheWholeExtension)
{
  play_test::TPlayFiles unused;
  // The capture has to exist before Load, because the message about the sprite file is written
  // while the records are read.
  TDebugLogCapture log;
  Load(Record("png", "0,0,0", "a.png", "", "") + Record("xml", "0,0,0", "a.xml", "", "") +
       Record("lua", "0,0,0", "fx/a.lua", "", "") + Record("none", "0,0,0", "", "", "") +
       Record("twodots", "0,0,0", "a.b.png", "", "") + Record("upper", "0,0,0", "a.PNG", "", ""));
  const int kinds[] = {kSpriteImage, kSpriteAnimation, kSpriteEffect, kSpriteNone, kSpriteOther, kSpriteOther};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(At(i).spriteKind, kinds[i]) << At(i).name.CStr();
  ASSERT_GE(made_.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(made_.begin(), made_.begin() + 3),
            (std::vector<std::string>{"3:a.png", "1:a.xml", "2:fx/a.lua"}));
  EXPECT_FALSE(At(4).sprite);
  EXPECT_TRUE(log.Contains("objects.cfg(31): sprite file 'a.b.png' of object 'twodots' is not .lua, .xml or .png"));
}

TEST_F(SceneObjects, LaterObjectsLieOnTopAndEffectsHitASquare)
{
  // None of the three has a sprite, so the hit area comes from position and scale alone. With
  // scale 2 around 100,100 it reaches 20 to each side with the edges included: 80 and 120 hit, 79
  // and 121 miss.
  Load(Record("under", "100,100,0", "", "", "Location=hall", "2,1") +
       Record("over", "100,100,0", "", "", "Location=hall", "2,1") +
       Record("elsewhere", "300,300,0", "", "", "Location=nowhere"));
  TZRSceneObjects& objects = rig_.level.Objects();
  ASSERT_TRUE(objects.HitTest(100, 100, "hall"));
  EXPECT_EQ(std::string(objects.HitTest(100, 100, "hall")->name.CStr()), "over");
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{80, 80, true}, {120, 120, true}, {121, 100, false}, {100, 79, false}, {80, 120, true}};
  for (const auto& c : cases) EXPECT_EQ(objects.HitTest(c.x, c.y, "hall") != nullptr, c.hit) << c.x << "," << c.y;
  // Switching off the top object must uncover the one below instead of blocking the click; hiding
  // that one as well leaves nothing to hit. Both active and visible are needed for a hit.
  At(1).active = 0;
  EXPECT_EQ(std::string(objects.HitTest(100, 100, "hall")->name.CStr()), "under");
  At(0).visible = 0;
  EXPECT_FALSE(objects.HitTest(100, 100, "hall"));
  EXPECT_FALSE(objects.HitTest(300, 300, "hall")) << "an object of no room is never hit";
}

TEST_F(SceneObjects, LinksCountOnlyActiveObjectsOfTheRoom)
{
  // Record a names T twice and so holds two links to it. The third argument of Load defines T as
  // the only task, which gives it index 0.
  Load(Record("a", "0,0,0", "", "MouseClick=T-T", "Location=hall") +
       Record("b", "50,0,0", "", "MouseClick=T", "Location=cellar,HideByClick=0") +
       Record("c", "90,0,0", "", "AnimEnd=T", "Location=hall"),
       "T\n\n\n\n\n-\n");
  TZRSceneObjects& objects = rig_.level.Objects();
  // The count for all tasks at once agrees with the one task's, and leaves tasks without links at 0.
  const auto all = [&] {
    std::vector<int> counts;
    objects.CountActiveForAllTasks(2, counts);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], 0);
    return counts.empty() ? -1 : counts[0];
  };
  // Links are counted, not objects: two from a and one from b. An empty room name takes in every
  // room, while "hall" leaves out b in the cellar.
  EXPECT_EQ(objects.CountActiveForTask(0, ""), 3);
  EXPECT_EQ(all(), 3);
  EXPECT_EQ(objects.CountActiveForTask(0, "hall"), 2);
  EXPECT_FALSE(objects.IsLinkedToTask(2, 0)) << "AnimEnd counts only for animations";
  At(0).active = 0;
  At(1).active = 0;
  At(1).visible = 0;
  EXPECT_EQ(objects.CountActiveForTask(0, ""), 0);
  EXPECT_EQ(all(), 0);
  // Only b was hidden by hand, yet a is the one that comes back invisible: its HideByClick was
  // left on, while b turned it off. Both are active again, which is what the counts go by.
  objects.ReactivateForTask(0);
  EXPECT_TRUE(At(0).active && At(1).active);
  EXPECT_FALSE(At(0).visible) << "HideByClick keeps it hidden";
  EXPECT_TRUE(At(1).visible);
  // The new click link makes c count although its AnimEnd link did not: two from a, hidden as it
  // is, plus one from c.
  objects.AddClickAction("c", "T", 0);
  EXPECT_EQ(objects.CountActiveForTask(0, "hall"), 3);
  int x = 0, y = 0;
  objects.GetObjectPosition("b", x, y);
  EXPECT_EQ(x, 50);
  // An unknown name overwrites x with a far-off value instead of leaving the 50 from the call
  // before.
  objects.GetObjectPosition("missing", x, y);
  EXPECT_EQ(x, -5000);
}

// The records' reader takes its line size from the file it is given: a file opened for longer lines
// is read whole into a buffer of that size, not into one of the level files' own.
TEST_F(SceneObjects, AFileWithLongerLinesIsReadWhole)
{
  const int size = 4 * TLevelTextFile::kLineSize;
  // The numbers stand behind size - 100 spaces, so a reader that cut the line early would lose
  // them, while the whole line still fits the size given to the file.
  const std::string placement = std::string(size - 100, ' ') + "120,80,0";
  rig_.files.AddMemory("long/objects.cfg", Record("a", placement, "", "", "Location=hall", "1,0.5") +
                                               Record("b", "7,8,0", "", "", "Location=hall"));
  TLevelTextFile file(size);
  ASSERT_TRUE(file.Open("long/objects.cfg"));
  TZRSceneObjects& objects = rig_.level.Objects();
  objects.LoadFrom(file);
  ASSERT_EQ(objects.Objects().size(), 2u);
  EXPECT_EQ(At(0).placements[0].x, 120);
  EXPECT_EQ(At(0).placements[0].y, 80);
  EXPECT_FLOAT_EQ(At(0).alpha, 0.5f);
  // The second record shows that reading stayed in step after the long line; a remainder taken for
  // a new line would have shifted every field after it.
  EXPECT_EQ(At(1).placements[0].x, 7);
}

TEST_F(SceneObjects, FoundFlourishEndsAfterOnePointTwoFiveSeconds)
{
  Load(Record("coin", "0,0,0", "coin.png", "MouseClick=T", "Location=hall"), "T\n\n\n\n\n-\n");
  SSceneObject& coin = At(0);
  coin.active = 0;
  // Any value above zero starts the fade, and it is over once the value is back at zero or below.
  // The 5 second limit keeps a fade that never ends from hanging the test.
  coin.foundFade = 0.001f;
  float t = 0;
  while (coin.foundFade > 0.0f && t < 5.0f) {
    rig_.level.Objects().Update(0.05f);
    t += 0.05f;
  }
  // 1.25 s is 25 updates of 0.05 s; the tolerance allows for one update more or less.
  EXPECT_NEAR(t, 1.25f, 0.06f);
  coin.foundFade = 0.5f;
  coin.active = 1;
  rig_.level.Objects().Update(0.1f);
  EXPECT_FLOAT_EQ(coin.foundFade, 0.5f) << "only inactive objects play it";
}

}  // namespace
