// Drawing of rooms and objects through a recording renderer: the room's pan and zoom, the found
// flourish above the room's other objects, darkness squares, an object placed far off.
#include <gtest/gtest.h>

#include "core/base/tasset.h"
#include "core/base/tplatform.h"
#include "core/base/ttask.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/sprite/tsprite.h"
#include "game/play/level/tzrgameroom.h"
#include "playfixture.h"
#include "tests/sprite/animfixture.h"
#include "tests/support/drawrecorder.h"

namespace {

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override
  {
    image_ = TTexture::CreateRenderTarget(20, 20, true);
    rig_.level.Host().makeSprite = [this](int, const TString&) { return TSprite::Create(0, image_); };
    rig_.WriteLevel("hall\nbg\n\n\n\n-\n",
                    "found\n100,100,0\na.png\n1,1\nMouseClick=T\nLocation=hall\n-\n"
                    "plain\n300,300,0\nb.png\n1,1\n\nLocation=hall\n-\n",
                    "T\n\n\n\n\n-\n");
    rig_.Load();
  }
  drawrecorder::TDrawRecorderScope renderer_;
  std::shared_ptr<TTexture> image_;
  play_test::TPlayRig rig_;
};

TEST_F(Drawing, AFoundObjectFlourishesAboveTheOthers)
{
  SSceneObject& found = rig_.level.Objects().Objects()[0];
  found.active = 0;
  found.visible = 0;
  found.foundFade = 0.25f;
  const auto draws = renderer_.Frame([&] { rig_.level.Objects().Draw("hall", 1.0f); });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NEAR((draws[0].MinX() + draws[0].MaxX()) / 2, 300.0f, 0.5f) << "the plain object first";
  EXPECT_NEAR((draws[1].MinX() + draws[1].MaxX()) / 2, 100.0f, 0.5f);
  EXPECT_NEAR(draws[1].Alpha(), 191, 1) << "fading out";
  // Grown by the fade and turned by a quarter of 3.14 radians: a 25 x 25 square on its corner.
  EXPECT_NEAR(draws[1].MaxX() - draws[1].MinX(), 25.0f * 1.4142f, 0.5f);
}

TEST_F(Drawing, ObjectsFollowTheRoomsPanAndZoom)
{
  TZRGameRoom* hall = rig_.rooms.FindRoom("hall");
  hall->SetZoom(2.0f);
  hall->SetPan(-50, 10);
  const auto draws = renderer_.Frame([&] { rig_.level.Objects().Draw("hall", 1.0f); });
  ASSERT_EQ(draws.size(), 2u);
  // (100 - 422) * 2 - 50 + 422 = -272; (100 - 384) * 2 + 10 + 384 = -174.
  EXPECT_NEAR((draws[0].MinX() + draws[0].MaxX()) / 2, -272.0f, 0.5f);
  EXPECT_NEAR((draws[0].MinY() + draws[0].MaxY()) / 2, -174.0f, 0.5f);
  EXPECT_NEAR(draws[0].MaxX() - draws[0].MinX(), 40.0f, 0.5f);
}

TEST(DrawingFarOff, APlacementBeyondAnyRoomIsReadBoundedThenDrawnAndHitTested)
{
  drawrecorder::TDrawRecorderScope renderer;
  std::shared_ptr<TTexture> image = TTexture::CreateRenderTarget(20, 20, true);
  play_test::TPlayRig rig;
  rig.level.Host().makeSprite = [image](int, const TString&) { return TSprite::Create(0, image); };
  rig.WriteLevel("hall\nbg\n\n\n\n-\n", "far\n2147483648,-2147483649,nan\na.png\n1,1\n\nLocation=hall\n-\n",
                 "T\n\n\n\n\n-\n");
  rig.Load();
  TZRGameRoom* hall = rig.rooms.FindRoom("hall");
  hall->SetZoom(2.0f);
  hall->SetPan(-50, 10);
  const auto draws = renderer.Frame([&] { rig.level.Objects().Draw("hall", 1.0f); });
  ASSERT_EQ(draws.size(), 1u);
  // (100000 - 422) * 2 - 50 + 422 and (-100000 - 384) * 2 + 10 + 384.
  EXPECT_NEAR((draws[0].MinX() + draws[0].MaxX()) / 2, 199528.0f, 1.0f);
  EXPECT_NEAR((draws[0].MinY() + draws[0].MaxY()) / 2, -200374.0f, 1.0f);
  EXPECT_EQ(rig.level.Objects().HitTest(422, 384, "hall"), nullptr);
}

TEST_F(Drawing, ADarkRoomShadesAroundThePointer)
{
  TZRGameRoom* hall = rig_.rooms.FindRoom("hall");
  hall->lightMask = TTexture::CreateRenderTarget(100, 100, true);
  hall->glowMask = TTexture::CreateRenderTarget(100, 100, true);
  hall->SetDarkness(1);
  hall->SetPointer(400, 384);
  rig_.level.Objects().Objects().clear();
  const auto draws = renderer_.Frame([&] { hall->Draw(1.0f); });
  // No black image in the test tree: only the glow (additive) and the light itself.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].blendMode, 2);
  EXPECT_EQ(draws[1].blendMode, 0);
  const int d = ComputeDarkness(400, 384, 100).lightSize;
  EXPECT_NEAR(draws[1].MaxX() - draws[1].MinX(), float(d), 0.5f);
}

// A close-up that leaves by a zoom grows with its objects and stays inside its frame's opening;
// at rest it is drawn unclipped.
TEST(CloseUpDrawing, AZoomingCloseUpStaysInsideItsFrame)
{
  drawrecorder::TDrawRecorderScope renderer;
  play_test::TPlayRig rig;
  const std::shared_ptr<TTexture> picture = TTexture::CreateRenderTarget(100, 80, true);
  rig.level.Host().loadTexture = [&](const TString& name) {
    return name == "deskbg" ? picture : std::shared_ptr<TTexture>();
  };
  rig.WriteLevel("hall\nbg\n\n\n\n-\ndesk\ndeskbg\nhall\n\n\n-\n", "", "");
  rig.Load();
  TZRGameRoom* desk = rig.rooms.FindRoom("desk");
  ASSERT_NE(desk, nullptr);
  const TRect screen(0, 0, 1024, 768);
  auto draw = [&] {
    return renderer.Frame([&] {
      renderer.Renderer().PushClipRect(screen);
      desk->Draw(1.0f);
    });
  };
  std::vector<drawrecorder::TRecordedDraw> draws = draw();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].clip, screen);
  EXPECT_NEAR(draws[0].MaxX() - draws[0].MinX(), 100.0f, 0.5f);

  desk->SetPan(-50, 20);
  desk->SetZoom(1.5f);
  draws = draw();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].clip, TRect(414 - 50, 384 - 40, 414 + 50, 384 + 40)) << "the frame's opening";
  EXPECT_NEAR(draws[0].MaxX() - draws[0].MinX(), 150.0f, 0.5f) << "the picture grows with its objects";
  EXPECT_NEAR((draws[0].MinX() + draws[0].MaxX()) / 2, 414.0f - 50.0f, 0.5f);
  EXPECT_EQ(renderer.Renderer().GetClipRect(), screen) << "the clip is given back";
}

// The hint's ring (an animation of eight frames, 60 ms each with the default script) stays on show
// fully for more than two seconds after the hint, though its animation is over in half a second;
// clicks are held only while the animation plays its first half.
TEST(HintDrawing, TheRingIsHeldForTwoSecondsWhileClicksAreHeldAsBefore)
{
  drawrecorder::TDrawRecorderScope renderer;
  TAssetManager assets;
  SetAssetManager(&assets);
  animfixture::MemoryFiles files;
  std::string frames;
  for (int i = 0; i < 8; ++i)
    frames += "<frame name=\"f" + std::to_string(i) + "\" x=\"" + std::to_string(16 * i) +
              "\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>";
  files.Add("interface/hint.xml", "<sequence name=\"hint\"><img w=\"128\" h=\"16\" name=\"hint.png\"/><framelist>" +
                                      frames + "</framelist></sequence>");
  files.Add("interface/hint.png", animfixture::MakePng(128, 16, 0xFFFFE080u));
  play_test::TPlayRig rig;
  TPlatform::SetTimeSource([&rig] { return rig.now; });
  rig.level.Host().makeSprite = [](int kind, const TString& file) -> std::shared_ptr<TSprite> {
    if (kind != kSpriteAnimation || !(file == "interface/hint.xml")) return nullptr;
    auto sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(TAnimatedTexture::Get(file));
    return sprite;
  };
  rig.WriteLevel("hall\nbg\n\n\n\n-\n", "coin\n100,100,0\n\n1,1\nMouseClick=Find\nLocation=hall\n-\n",
                 "Find\n\n\n\n\n-\n");
  rig.Load();
  TZRGameRoom* hall = rig.rooms.FindRoom("hall");
  ASSERT_NE(hall, nullptr);
  hall->ShowHint(300, 200);
  for (uint32_t t = 0; t <= TZRGameRoom::kHintShownMs + 200; t += 40) {
    TPlatform::GetTaskList().Run(0);
    // A click on the coin reaches it only once the ring no longer holds clicks.
    rig.level.Objects().Update(0.0f);
    if (t < 200 || t >= 320) {
      EXPECT_EQ(rig.level.Objects().HitTest(100, 100, "hall") == nullptr, t < 200) << t;
    }
    const auto draws = renderer.Frame([&] { hall->DrawWithEffects(); });
    EXPECT_EQ(draws.size(), t < TZRGameRoom::kHintShownMs ? 1u : 0u) << t;
    if (!draws.empty() && t <= 2000) {
      EXPECT_EQ(draws[0].Alpha(), 255) << t << ": fully on show for the first two seconds";
    }
    // The first half of its frames takes about a quarter of a second.
    if (t < 200 || t >= 320) {
      EXPECT_EQ(hall->IsHintBlocking(), t < 200) << t;
    }
    if (!draws.empty()) {
      EXPECT_NEAR((draws[0].MinX() + draws[0].MaxX()) / 2, 300.0f, 0.5f);
    }
    rig.now += 40;
  }
  hall->Release();
  TPlatform::GetTaskList().DeleteAll();
  TPlatform::SetTimeSource(nullptr);
  SetAssetManager(nullptr);
}

}  // namespace
