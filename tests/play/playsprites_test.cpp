// The game's own sprites by kind, as the play host makes them once the shell binds it.
#include <gtest/gtest.h>

#include "core/base/tasset.h"
#include "core/base/tclock.h"
#include "core/base/tplatform.h"
#include "core/base/ttask.h"
#include "core/particles/tfxsprite.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/playsprites.h"
#include "game/play/level/tzrsceneobjects.h"
#include "playfixture.h"
#include "tests/sprite/animfixture.h"
#include "tests/support/drawrecorder.h"

namespace {

class GameSprites : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SetAssetManager(&assets_);
    files_.Add("items/coin.xml", "<sequence name=\"coin\"><img w=\"32\" h=\"16\" name=\"coin.png\"/><framelist>"
                                 "<frame name=\"a\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
                                 "<frame name=\"b\" x=\"16\" y=\"0\" w=\"16\" h=\"16\"/></framelist></sequence>");
    files_.Add("items/coin.png", animfixture::MakePng(32, 16, 0xFFFFE080u));
    files_.Add("items/key.png", animfixture::MakePng(6, 4, 0xFF80E0FFu));
  }
  void TearDown() override { SetAssetManager(nullptr); }

  drawrecorder::TDrawRecorderScope renderer_;
  TAssetManager assets_;
  animfixture::MemoryFiles files_;
  play_test::TPlayRig rig_;
};

// An inventory item is an animation that plays when its file is one, else a still image; a scene
// object's animation waits for the object to start it.
TEST_F(GameSprites, AnItemPlaysItsAnimationOrShowsItsImage)
{
  auto item = std::dynamic_pointer_cast<TAnimatedSprite>(MakeGameSprite(kSpriteItem, "items/coin.xml"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsPlaying(0));
  auto object = std::dynamic_pointer_cast<TAnimatedSprite>(MakeGameSprite(kSpriteAnimation, "items/coin.xml"));
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(object->IsPlaying(0));

  std::shared_ptr<TSprite> still = MakeGameSprite(kSpriteItem, "items/key.png");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(dynamic_cast<TAnimatedSprite*>(still.get()), nullptr);
  ASSERT_NE(still->GetTexture(), nullptr);
  EXPECT_EQ(still->GetTexture()->GetWidth(), 6);

  EXPECT_EQ(MakeGameSprite(kSpriteItem, ""), nullptr);
  EXPECT_EQ(MakeGameSprite(kSpriteOther, "items/key.png"), nullptr);
  EXPECT_EQ(MakeGameSprite(kSpriteNone, ""), nullptr);
  if (item) item->Die();
}

// The place marker of an object that switches the place steps on the room's clock from the start,
// like the objects' own effects.
TEST_F(GameSprites, ThePlaceMarkerRunsOnTheRoomsClock)
{
  BindGameImages(rig_.level.Host());
  rig_.WriteLevel("hall\nbg\n\n\n\n-\n", "door\n100,100,0\n\n1,1\nMouseClick=Go\nLocation=hall\n-\n",
                  "Go\n\nSwitchPlace:hall\n\n\n-\n");
  rig_.Load();
  TClock clock;
  rig_.level.Objects().StartPlaceEffects(&clock);
  ASSERT_FALSE(rig_.level.Objects().Objects().empty());
  auto* marker = dynamic_cast<TFxSprite*>(rig_.level.Objects().Objects()[0].placeMarker.get());
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(marker->GetAnimTask(), nullptr);
  EXPECT_EQ(marker->GetAnimTask()->GetClock(), &clock);
  rig_.level.Objects().DetachClock();
}

}  // namespace
