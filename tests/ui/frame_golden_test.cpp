// A screen of layered and image windows built from C++ and drawn by the window manager through the
// renderer and the display handler on the headless device, against a golden frame.
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/tasset.h"
#include "core/render/ttexture.h"
#include "core/ui/timage.h"
#include "core/ui/tlayeredwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "platform/display/pngio.h"
#include "tests/support/golden.h"
#include "tests/win32/display_fixture.h"  // the display machine, headless presenter and fake clock
#include "win32/dxtexturedata.h"

namespace displaytest {
namespace {

constexpr int kWidth = 320, kHeight = 240;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

class WindowFrameTest : public DisplayTest {
 protected:
  void SetUp() override
  {
    DisplayTest::SetUp();
    SetAssetManager(&assets);
    InstallDxTextureData();
    ClearTextureAlphaFormat();
  }
  void TearDown() override
  {
    windows.reset();
    TTexture::SetTextureDataFactory(nullptr);
    SetRenderTargetFactory(nullptr);
    SetAssetManager(nullptr);
    DisplayTest::TearDown();
  }

  std::string Picture(const std::string& file, int w, int h, uint32_t (*pixel)(int x, int y))
  {
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) argb[static_cast<size_t>(y) * w + x] = pixel(x, y);
    const std::filesystem::path path = folder / file;
    EXPECT_TRUE(pdx::WritePngArgb(path.string(), w, h, argb.data()));
    return "::" + path.string();
  }

  TImage* Image(TWindow* parent, const std::string& name, int bits, float scale, int x, int y)
  {
    auto* image = new TImage();
    EXPECT_TRUE(parent->AddChild(image, true));
    TTextureRef texture = TTexture::Get(name.c_str(), bits);
    EXPECT_TRUE(texture) << name;
    image->SetImage(texture, scale);
    image->MoveTo(x, y);
    return image;
  }

  pdx::Frame Screen()
  {
    const pdx::Frame desktop = presenter.LastFrame();
    const TPoint origin = Handler()->GetDisplayOrigin();
    pdx::Frame screen;
    screen.width = kWidth;
    screen.height = kHeight;
    if (origin.x < 0 || origin.y < 0 || uint32_t(origin.x) + kWidth > desktop.width ||
        uint32_t(origin.y) + kHeight > desktop.height) {
      ADD_FAILURE() << "the window lies outside the presented frame";
      return screen;
    }
    for (uint32_t y = 0; y < uint32_t(kHeight); ++y)
      for (uint32_t x = 0; x < uint32_t(kWidth); ++x)
        screen.pixels.push_back(desktop.At(uint32_t(origin.x) + x, uint32_t(origin.y) + y));
    return screen;
  }

  TAssetManager assets;
  std::unique_ptr<TWindowManager> windows;
};

uint32_t Backdrop(int x, int y) { return Argb(255, 20 + x * 4, 30 + y * 5, 90); }
uint32_t Quadrants(int x, int y)
{
  if (y < 8) return x < 8 ? Argb(255, 230, 40, 40) : Argb(255, 40, 200, 60);
  return x < 8 ? Argb(255, 50, 70, 230) : Argb(255, 240, 230, 60);
}
uint32_t Arrow(int x, int y)  // a wedge pointing right: shows turns and mirrors
{
  const bool inside = x >= 2 && y >= 2 + x / 2 && y < 22 - x / 2;
  return inside ? Argb(255, 250, 250, 250) : Argb(255, 60, 20, 20);
}
uint32_t Glass(int x, int y) { return Argb(x < 12 ? 128 : 255, 255, 255, 255 - y * 8); }

TEST_F(WindowFrameTest, LayeredScreenOfImageWindows)
{
  ASSERT_TRUE(Display(kWidth, kHeight, false));
  windows = std::make_unique<TWindowManager>();
  windows->SetRoot(std::make_unique<TScreen>());
  TScreen* screen = windows->GetRoot();
  ASSERT_EQ(screen->GetWidth(), kWidth);

  const std::string backdrop = Picture("backdrop.png", 40, 30, &Backdrop);
  const std::string quads = Picture("quads.png", 16, 16, &Quadrants);
  const std::string arrow = Picture("arrow.png", 24, 24, &Arrow);
  const std::string glass = Picture("glass.png", 24, 24, &Glass);

  Image(screen, backdrop, 0, 8.0f, 0, 0);  // scaled to the whole screen
  auto* pages = new TLayeredWindow(2);
  ASSERT_TRUE(screen->AddChild(pages, true));
  pages->MoveTo(20, 20);
  pages->SetSize(280, 200);
  Image(pages, quads, 0, 3.0f, 10, 10);
  TImage* turned = Image(pages, arrow, 0, 2.0f, 80, 10);
  turned->SetRotated(true);
  TImage* mirrored = Image(pages, arrow, 0, 2.0f, 140, 10);
  mirrored->SetMirror(1);
  TImage* faded = Image(pages, quads, 0, 2.0f, 200, 10);
  faded->SetAlpha(0.5f);
  Image(pages, glass, 2, 3.0f, 20, 100);
  Image(pages, quads, 0, 5.0f, 240, 150);  // runs past the page: clipped at its edge
  pages->SelectLayer(1);
  Image(pages, quads, 0, 4.0f, 100, 100);  // on the other page only
  pages->SelectLayer(0);
  EXPECT_EQ(turned->GetWidth(), 48);

  TPlatformEvent tick;
  tick.kind = TPlatformEvent::kTick;
  now += 1000;
  windows->HandleEvent(tick);
  ASSERT_GE(presenter.frameCount(), 1u);
  const pdx::Frame frame = Screen();
  EXPECT_TRUE(testsupport::MatchesGolden("ui_layered_screen", frame.width, frame.height, frame.pixels));
}

} // namespace
} // namespace displaytest
