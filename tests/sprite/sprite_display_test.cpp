// An animated sprite tree on the headless display device: one golden frame after its script has
// played a while, and pixel-exact hit tests through a real render target.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animfixture.h"
#include "core/base/tasset.h"
#include "core/base/ttask.h"
#include "core/render/ttexture.h"
#include "core/script/tscript.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/window/tspritewindow.h"
#include "core/base/tplatformevent.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "tests/support/golden.h"
#include "tests/win32/display_fixture.h"
#include "win32/dxtexturedata.h"

namespace displaytest {
namespace {

using namespace animfixture;

constexpr uint32_t kPaper = 0xFF302820u;
constexpr int kCropWidth = 200, kCropHeight = 150;
const uint32_t kFrameColours[4] = {0xFFE04040u, 0xFF40C040u, 0xFF4060E0u, 0xFFE0C040u};

// Four 20 x 20 frames side by side, each opaque on and above its diagonal and clear below it.
Bytes Sheet()
{
  std::vector<uint32_t> pixels(80 * 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x)
      pixels[size_t(y) * 80 + size_t(x)] = (x % 20) >= y ? kFrameColours[x / 20] : 0x00000000u;
  return MakePng(80, 20, pixels);
}

std::vector<Frame> Frames()
{
  std::vector<Frame> frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back(Frame{10, 10, 20 * i, 0, 20, 20, 1.0f, {-10000000.0f, 0, 0, 0, 0, 0}, "", {}});
  return frames;
}

class SpriteDisplayTest : public DisplayTest {
 protected:
  void SetUp() override
  {
    DisplayTest::SetUp();
    SetAssetManager(&manager);
    InstallDxTextureData();
    ClearTextureAlphaFormat();
    files.Add("anims/sheet.png", Sheet());
    files.Add("anims/blocks.anm",
              MakeAnm(2, Frames(), "function DoAnim() delay(30); loop(3, {1, 2, 3, 4}) end", "sheet.png"));
    ASSERT_TRUE(Display(640, 480, false));
  }
  void TearDown() override
  {
    windows.reset();
    TPlatform::GetTaskList().DeleteAll();
    TTexture::SetTextureDataFactory(nullptr);
    SetRenderTargetFactory(nullptr);
    SetAssetManager(nullptr);
    DisplayTest::TearDown();
  }

  void Pass(uint32_t ms)
  {
    now += ms;
    TPlatform::GetTaskList().Run(0);
  }

  // The top-left crop of one presented frame with the tree drawn on paper.
  // The crop of the last presented frame.
  std::vector<uint32_t> Crop()
  {
    const pdx::Frame desktop = presenter.LastFrame();
    const TPoint origin = Handler()->GetDisplayOrigin();
    std::vector<uint32_t> crop(size_t(kCropWidth) * kCropHeight);
    for (int y = 0; y < kCropHeight; ++y)
      for (int x = 0; x < kCropWidth; ++x)
        crop[size_t(y) * kCropWidth + size_t(x)] = desktop.At(uint32_t(origin.x + x), uint32_t(origin.y + y)) | 0xFF000000u;
    return crop;
  }

  std::vector<uint32_t> DrawFrame(const TSpriteRef& root)
  {
    TRenderer* r = Renderer();
    EXPECT_TRUE(r->BeginDraw(false));
    EXPECT_TRUE(r->Begin2d());
    r->FillRect(TRect(0, 0, 640, 480),
                TVec4(((kPaper >> 16) & 0xFF) / 255.0f, ((kPaper >> 8) & 0xFF) / 255.0f, (kPaper & 0xFF) / 255.0f, 1),
                TRenderTextureRef());
    root->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0));
    r->End2d();
    r->EndDraw(true);
    return Crop();
  }

  TAssetManager manager;
  MemoryFiles files;
  std::unique_ptr<TWindowManager> windows;
};

} // namespace

TEST_F(SpriteDisplayTest, AnAnimatedTreeDrawsItsPlayedFramesUnderAndOverTheParent)
{
  // A parent without image at (100, 75): an animation at its place, a mirrored, half-clear copy
  // under it (layer -1) moved left and scaled up, and a plain sprite of the sheet on top.
  auto root = TSprite::Create(0);
  root->drawParams = TDrawParams(TVec2(100, 75), 1, 1, 0);
  auto front = TAnimatedSprite::Create(0);
  ASSERT_TRUE(front->Load("anims/blocks", "", ""));
  auto back = TAnimatedSprite::Create(-1);
  ASSERT_TRUE(back->Load("anims/blocks", "", ""));
  back->drawParams = TDrawParams(TVec2(-50, 0), 0.5f, 2.0f, TDrawParams::kMirrorHorizontal);
  auto sheet = TSprite::Create(1, TTexture::Get("anims/sheet.png"));
  sheet->drawParams = TDrawParams(TVec2(0, 50), 1, 1, 0);
  root->AddChild(front);
  root->AddChild(back);
  root->AddChild(sheet);

  front->Play("DoAnim");
  back->Play("DoAnim");
  Pass(30);
  Pass(30);
  back->Pause(true, 0);
  Pass(30);
  EXPECT_EQ(front->GetCurrentFrame(), 3);
  EXPECT_EQ(back->GetCurrentFrame(), 2);
  EXPECT_TRUE(testsupport::MatchesGolden("sprite_animated_tree", kCropWidth, kCropHeight, DrawFrame(root)));

  // The script plays to its end: three loops of four frames.
  for (int i = 0; i < 12; ++i)
    Pass(30);
  EXPECT_FALSE(front->IsPlaying(0));
  EXPECT_TRUE(root->GetChildren().size() == 3 && back->GetCoroutine()->IsSuspended());
}

TEST_F(SpriteDisplayTest, PixelHitTestsReadWhatTheSpriteDrawsAtThePoint)
{
  auto sprite = TAnimatedSprite::Create(0);
  ASSERT_TRUE(sprite->Load("anims/blocks", "", ""));
  const TDrawParams place(TVec2(100, 100), 1, 1, 0);
  // Registration point (10, 10) at (100, 100): frame pixel (15, 2) is opaque, (2, 15) clear.
  EXPECT_TRUE(sprite->HitTest(TPoint(105, 92), place, 128));
  EXPECT_FALSE(sprite->HitTest(TPoint(92, 105), place, 128));
  EXPECT_TRUE(sprite->HitTest(TPoint(92, 105), place, -1)) << "the rectangle alone";
  EXPECT_FALSE(sprite->HitTest(TPoint(111, 100), place, -1));
  // Mirrored, the clear half moves to the other side: (105, 100) is frame pixel (15, 10) plain and
  // (4, 10) mirrored.
  EXPECT_TRUE(sprite->HitTest(TPoint(105, 100), place, 128));
  EXPECT_FALSE(sprite->HitTest(TPoint(94, 100), place, 128));
  sprite->drawParams.flags = TDrawParams::kMirrorHorizontal;
  EXPECT_FALSE(sprite->HitTest(TPoint(105, 100), place, 128));
  EXPECT_TRUE(sprite->HitTest(TPoint(94, 100), place, 128));
}

TEST_F(SpriteDisplayTest, AWindowScriptShowsAnAnimatedSpriteThatKeepsTheScreenRedrawing)
{
  windows = std::make_unique<TWindowManager>();
  windows->SetRoot(std::make_unique<TScreen>());
  TScript script;
  RegisterSpriteWindowFunctions(script.GetState());
  script.DoLuaString("ShowAnimatedSprite(\"anims/blocks\", 40, 30)");
  ASSERT_EQ(windows->GetRoot()->GetChildren().size(), 1u);
  auto* window = static_cast<TSpriteWindow*>(windows->GetRoot()->GetChildren().front());
  EXPECT_EQ(window->GetRect(), TRect(40, 30, 60, 50));
  auto sprite = CastToAnimatedSprite(window->GetSprite());
  ASSERT_TRUE(sprite);

  TPlatformEvent tick;
  tick.kind = TPlatformEvent::kTick;
  std::vector<std::vector<uint32_t>> frames;
  for (int i = 0; i < 3; ++i) {
    windows->HandleEvent(tick);
    frames.push_back(Crop());
    // The event pump's idle step runs the sprite's script; the window asks for the next frame.
    now += 30;
    TPlatform::GetTaskList().Run(0);
  }
  EXPECT_EQ(sprite->GetCurrentFrame(), 3);
  EXPECT_EQ(frames[0][size_t(32) * kCropWidth + 55], 0xFF000000u | kFrameColours[0]);
  EXPECT_EQ(frames[2][size_t(32) * kCropWidth + 55], 0xFF000000u | kFrameColours[2]);
  EXPECT_TRUE(testsupport::MatchesGolden("sprite_window_frame", kCropWidth, kCropHeight, frames[2]));
}

}  // namespace displaytest
