// The SDL2 presenter in a real X server: its own executable, run once by CTest under Xvfb with a fixed screen.
#include "platform/display/sdlpresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "displaytest.h"
#include "platform/display/sdlwindowops.h"

namespace pdxtest {
namespace {

bool HaveX() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("DISPLAY") && !(driver && std::string(driver) == "dummy");
}

void FillSurface(Surface* s, uint32_t argb) {
  BltFx fx;
  fx.fillColor = s->codec().Pack(argb);
  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
}

// A windowed frame at the client size, then a full-screen mode letterboxed inside the desktop; the renderer the
// presenter settled on is returned through rendererName.
void ShowWindowedAndFullScreen(std::string* rendererName) {
  // SDL video stays up between the tests: starting it again in one process does not always reach the server.
  static SdlPresenter keeper("video keeper");
  ASSERT_TRUE(keeper.Open());
  Machine::Get().Reset();
  SdlPresenter presenter("display test");
  ASSERT_TRUE(presenter.Open());
  // Full screen covers whatever desktop the server has; nothing below assumes its size.
  const SdlWindowOps::Desktop desktop = SdlWindowOps().GetDesktop();
  ASSERT_GT(desktop.width, 0);
  ASSERT_GT(desktop.height, 0);
  Machine::Get().SetPresenter(&presenter);
  Machine::Get().profile().desktopWidth = static_cast<uint32_t>(desktop.width);
  Machine::Get().profile().desktopHeight = static_cast<uint32_t>(desktop.height);
  Machine::Get().SetWindowRectQuery([](WindowHandle, Rect* r) {
    *r = Rect{40, 30, 360, 270};
    return true;
  });
  void* p = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &p, IID_IDirectDraw7, nullptr), DD_OK);
  DirectDraw* dd = static_cast<DirectDraw*>(p);
  int window = 0;
  {
    ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_NORMAL), DD_OK);
    Surface* front = WindowedPrimary(dd, &window);
    ASSERT_TRUE(front);
    SurfaceDesc bd;
    bd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    bd.width = 320;
    bd.height = 240;
    bd.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    Surface* back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&bd, &back, nullptr), DD_OK);
    FillSurface(back, 0xFF2060A0);
    Rect area{40, 30, 360, 270};
    ASSERT_EQ(front->Blt(&area, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    int w = 0, h = 0;
    ASSERT_TRUE(presenter.WindowSize(&w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    uint32_t px = 0;
    ASSERT_TRUE(presenter.ReadWindowPixel(100, 100, &px));
    EXPECT_EQ(px & 0xFFFFFF, 0x2060A0u);
    // A small change shows where it was made, and only there.
    BltFx fx;
    fx.fillColor = back->codec().Pack(0xFFC03010);
    const Rect dot{101, 100, 104, 101};
    ASSERT_EQ(back->Blt(&dot, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    ASSERT_EQ(front->Blt(&area, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    for (const auto& [x, colour] : {std::pair{100, 0x2060A0u}, {101, 0xC03010u}, {103, 0xC03010u}, {104, 0x2060A0u}}) {
      ASSERT_TRUE(presenter.ReadWindowPixel(x, 100, &px));
      EXPECT_EQ(px & 0xFFFFFF, colour) << "at " << x << ",100";
    }
    back->Release();
    front->Release();
  }
  {
    constexpr int kModeW = 1280, kModeH = 720;
    ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(kModeW, kModeH, 32, 0, 0), DD_OK);
    Surface* front = nullptr;
    Surface* back = nullptr;
    ASSERT_TRUE(FlipChain(dd, &front, &back));
    FillSurface(back, 0xFF00C000);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    int w = 0, h = 0;
    ASSERT_TRUE(presenter.WindowSize(&w, &h));
    EXPECT_EQ(w, desktop.width) << "a desktop-sized window, not a mode change";
    EXPECT_EQ(h, desktop.height);
    // The mode keeps its aspect inside the desktop; the rest are black bars.
    const double scale = std::min(double(w) / kModeW, double(h) / kModeH);
    const int shownW = static_cast<int>(kModeW * scale + 0.5), shownH = static_cast<int>(kModeH * scale + 0.5);
    const int barTop = (h - shownH) / 2, barLeft = (w - shownW) / 2;
    uint32_t centre = 0;
    ASSERT_TRUE(presenter.ReadWindowPixel(w / 2, h / 2, &centre));
    EXPECT_EQ(centre & 0xFFFFFF, 0x00C000u);
    if (barTop >= 2) {
      uint32_t bar = 0;
      ASSERT_TRUE(presenter.ReadWindowPixel(w / 2, barTop / 2, &bar));
      EXPECT_EQ(bar & 0xFFFFFF, 0u) << "bars of " << barTop << " above and below";
    }
    if (barLeft >= 2) {
      uint32_t bar = 0;
      ASSERT_TRUE(presenter.ReadWindowPixel(barLeft / 2, h / 2, &bar));
      EXPECT_EQ(bar & 0xFFFFFF, 0u) << "bars of " << barLeft << " left and right";
    }
    EXPECT_GE(presenter.presentedCount(), 2u);
    *rendererName = presenter.RendererName();
    back->Release();
    front->Release();
  }
  dd->Release();
  Machine::Get().Reset();
}

TEST(SdlPresenterXvfb, ShowsFramesWindowedAndFullScreen) {
  if (!HaveX()) GTEST_SKIP() << "needs an X display; CTest runs this under Xvfb";
  std::string renderer;
  ShowWindowedAndFullScreen(&renderer);
  EXPECT_FALSE(renderer.empty());
}

TEST(SdlPresenterXvfb, LeavesAGlEmulatedOnTheProcessorForTheWindowSurface) {
  if (!HaveX()) GTEST_SKIP() << "needs an X display; CTest runs this under Xvfb";
  // Xvfb has no graphics card: whatever GL it offers runs on the processor, so with no renderer asked
  // for, the presenter must end on the software one and still show the same pixels and bars.
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  const std::string saved = asked ? asked : "";
  unsetenv("SDL_RENDER_DRIVER");
  std::string renderer;
  ShowWindowedAndFullScreen(&renderer);
  if (asked) setenv("SDL_RENDER_DRIVER", saved.c_str(), 1);
  EXPECT_EQ(renderer, "software");
}

// Frames shown at their own size in the window's surface go into it straight, without a copy of their
// own: when the window is uncovered or its surface goes with a change of size, and when the cursor's
// thread leaves a frame, the window is drawn again from a copy that holds what went straight in.
TEST(SdlPresenterXvfb, WhatWentStraightIntoTheWindowIsThereWhenItIsDrawnAgain) {
  if (!HaveX()) GTEST_SKIP() << "needs an X display; CTest runs this under Xvfb";
  static SdlPresenter keeper("video keeper");
  ASSERT_TRUE(keeper.Open());
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  const std::string saved = asked ? asked : "";
  setenv("SDL_RENDER_DRIVER", "software", 1);  // the window's own surface, as on a machine without GL
  Machine::Get().Reset();
  SdlPresenter presenter("display test");
  ASSERT_TRUE(presenter.Open());
  presenter.SetMode(160, 120, false);
  std::vector<uint32_t> pixels(160 * 120, 0xFF2060A0u);
  // A view of a 160 x 120 frame: all of it when nothing is listed.
  auto viewOf = [](const std::vector<uint32_t>& frame, const std::vector<Rect>& changed) {
    FrameView view;
    view.pixels = reinterpret_cast<const uint8_t*>(frame.data());
    view.pitch = 160 * 4;
    view.width = 160;
    view.height = 120;
    view.format = MakeFormat(FormatKind::X8R8G8B8);
    view.everything = changed.empty();
    view.changed = changed.data();
    view.changedCount = changed.size();
    return view;
  };
  auto show = [&](const std::vector<Rect>& changed) { presenter.Show(viewOf(pixels, changed)); };
  auto at = [&](int x, int y) {
    uint32_t px = 0;
    EXPECT_TRUE(presenter.ReadWindowPixel(x, y, &px));
    return px & 0xFFFFFF;
  };
  show({});
  ASSERT_EQ(presenter.RendererName(), "software");
  ASSERT_EQ(at(10, 10), 0x2060A0u);
  // Small changes, each where it was made.
  std::fill_n(pixels.begin() + 20 * 160 + 30, 4, 0xFFC03010u);
  show({Rect{30, 20, 34, 21}});
  std::fill_n(pixels.begin() + 90 * 160 + 100, 2, 0xFF10F020u);
  show({Rect{100, 90, 102, 91}});
  EXPECT_EQ(at(31, 20), 0xC03010u);
  EXPECT_EQ(at(101, 90), 0x10F020u);
  EXPECT_EQ(at(34, 20), 0x2060A0u);
  auto windowEvent = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(presenter.window());
    e.window.event = what;
    SDL_PushEvent(&e);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
  };
  const uint64_t drawn = presenter.pixelsDrawn();
  windowEvent(SDL_WINDOWEVENT_EXPOSED);
  presenter.Pump();
  EXPECT_GE(presenter.pixelsDrawn(), drawn + 160 * 120) << "drawn whole again";
  EXPECT_EQ(at(31, 20), 0xC03010u);
  EXPECT_EQ(at(101, 90), 0x10F020u);
  // Another change, then the cursor's thread leaves a frame of its own elsewhere: both show.
  std::fill_n(pixels.begin() + 50 * 160 + 10, 3, 0xFFFFFF00u);
  show({Rect{10, 50, 13, 51}});
  std::vector<uint32_t> cursorFrame = pixels;
  cursorFrame[5 * 160 + 5] = 0xFF0000FFu;
  const std::vector<Rect> dot{Rect{5, 5, 6, 6}};
  std::thread([&] { presenter.Show(viewOf(cursorFrame, dot)); }).join();
  presenter.Pump();
  EXPECT_EQ(at(5, 5), 0x0000FFu);
  EXPECT_EQ(at(11, 50), 0xFFFF00u);
  windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  presenter.Pump();
  EXPECT_EQ(at(5, 5), 0x0000FFu);
  EXPECT_EQ(at(11, 50), 0xFFFF00u);
  EXPECT_EQ(at(31, 20), 0xC03010u);
  // A window made again for another mode starts from all of it.
  std::fill_n(pixels.begin() + 60 * 160 + 60, 2, 0xFF804020u);
  show({Rect{60, 60, 62, 61}});
  presenter.SetMode(160, 120, false);
  show({Rect{0, 0, 1, 1}});
  EXPECT_EQ(at(61, 60), 0x804020u);
  EXPECT_EQ(at(101, 90), 0x10F020u);
  if (asked)
    setenv("SDL_RENDER_DRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_RENDER_DRIVER");
  Machine::Get().Reset();
}

}  // namespace
}  // namespace pdxtest
