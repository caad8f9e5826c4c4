// What the screen shows is what the primary surface holds, after every flip (full screen) and every copy
// to the primary (windowed), whoever changed the pixels: the device, a fill, a copy, a lock, a pixel
// write, a device-context copy or a restore; for the headless presenter and for the SDL one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "displaytest.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/sdlpresenter.h"

namespace pdxtest {
namespace {

constexpr uint32_t kWidth = 160, kHeight = 120;

// The picture a presenter shows, as RGB in the frame's pixels.
using ReadShown = std::function<std::vector<uint32_t>()>;

// A display as the game has it: full screen, a primary with a back buffer that flips; or windowed, a
// primary as large as the desktop with a window on it and a back buffer copied into the window.
struct Display {
  Display(bool fullScreen, Presenter* presenter) : fullScreen(fullScreen) {
    Machine::Get().Reset();
    Machine::Get().SetPresenter(presenter);
    Profile& p = Machine::Get().profile();
    p.desktopWidth = 320;
    p.desktopHeight = 240;
    p.modes.push_back({kWidth, kHeight, 32});
    Machine::Get().SetWindowRectQuery([this](WindowHandle, Rect* r) {
      *r = place;
      return true;
    });
    void* out = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
    dd = static_cast<DirectDraw*>(out);
    if (fullScreen) {
      EXPECT_EQ(dd->SetCooperativeLevel(&window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
      EXPECT_EQ(dd->SetDisplayMode(kWidth, kHeight, 32, 0, 0), DD_OK);
      EXPECT_TRUE(FlipChain(dd, &front, &back));
    } else {
      EXPECT_EQ(dd->SetCooperativeLevel(&window, DDSCL_NORMAL), DD_OK);
      front = WindowedPrimary(dd, &window);
      back = Plain(kWidth, kHeight, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    }
    source = Plain(kWidth, kHeight, DDSCAPS_OFFSCREENPLAIN);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) source->SetPixel(x, y, 0xFF000000u | (x * 1597u + y * 40503u));
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), DD_OK);
    d3d = static_cast<Direct3D*>(out);
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &dev), D3D_OK);
  }
  ~Display() {
    SafeRelease(dev);
    SafeRelease(d3d);
    SafeRelease(source);
    SafeRelease(back);
    SafeRelease(front);
    SafeRelease(dd);
    Machine::Get().Reset();
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Surface* Plain(uint32_t w, uint32_t h, uint32_t caps) {
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.width = w;
    d.height = h;
    d.caps.caps = caps;
    Surface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
  }
  // What the screen is to show: the visible area of the primary.
  std::vector<uint32_t> Expected() const {
    const Rect area = fullScreen ? front->Whole() : place;
    std::vector<uint32_t> out;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x)
        out.push_back(front->GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFF);
    return out;
  }
  // A flip, or the whole frame copied into the window, as the game presents.
  void Present() {
    if (fullScreen) {
      ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    } else {
      Rect to = place;
      ASSERT_EQ(front->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    }
  }
  // A copy to the primary of a corner only, which must still bring along what else changed there.
  void PresentCorner() {
    if (fullScreen) return;
    Rect from{0, 0, 4, 4};
    Rect to{place.left, place.top, place.left + 4, place.top + 4};
    ASSERT_EQ(front->Blt(&to, back, &from, DDBLT_WAIT, nullptr), DD_OK);
  }

  bool fullScreen;
  int window = 0;
  Rect place{40, 30, 40 + kWidth, 30 + kHeight};  // the window on the desktop
  DirectDraw* dd = nullptr;
  Direct3D* d3d = nullptr;
  Device* dev = nullptr;
  Surface* front = nullptr;
  Surface* back = nullptr;
  Surface* source = nullptr;
};

// Where on the target a change lands: inside the window's area on a windowed primary.
Rect On(const Display& d, const Surface* target, const Rect& r) {
  if (d.fullScreen || target != d.front) return r;
  const Rect& w = d.place;
  return Rect{r.left + w.left, r.top + w.top, r.right + w.left, r.bottom + w.top};
}

struct Change {
  const char* name;
  bool deviceOnly;   // the device draws into its own target, the back buffer
  bool showsAtOnce;  // on a primary, the screen follows without a present (pixel writes wait for one)
  std::function<void(Display&, Surface*, uint32_t)> apply;
};

const Change kChanges[] = {
    {"device draw", true, false,
     [](Display& d, Surface*, uint32_t colour) {
       Device* dev = d.dev;
       ASSERT_EQ(dev->BeginScene(), D3D_OK);
       dev->SetTexture(0, nullptr);
       dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
       dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
       D3DTLVERTEX q[4] = {{30, 20, 0.5f, 1, colour, 0, 0, 0},
                           {90, 20, 0.5f, 1, colour, 0, 0, 0},
                           {90, 70, 0.5f, 1, colour, 0, 0, 0},
                           {30, 70, 0.5f, 1, colour, 0, 0, 0}};
       ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
       ASSERT_EQ(dev->EndScene(), D3D_OK);
     }},
    {"device clear", true, false,
     [](Display& d, Surface*, uint32_t colour) {
       ASSERT_EQ(d.dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
     }},
    {"colour fill", false, true,
     [](Display& d, Surface* target, uint32_t colour) {
       BltFx fx;
       fx.fillColor = target->codec().Pack(colour);
       Rect r = On(d, target, Rect{50, 40, 66, 56});
       ASSERT_EQ(target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
     }},
    {"stretched copy", false, true,
     [](Display& d, Surface* target, uint32_t colour) {
       Rect from{static_cast<int32_t>(colour % 64), 0, static_cast<int32_t>(colour % 64) + 20, 20};
       Rect to = On(d, target, Rect{100, 60, 140, 100});
       ASSERT_EQ(target->Blt(&to, d.source, &from, DDBLT_WAIT, nullptr), DD_OK);
     }},
    {"fast copy", false, true,
     [](Display& d, Surface* target, uint32_t colour) {
       Rect from{static_cast<int32_t>(colour % 64), 10, static_cast<int32_t>(colour % 64) + 24, 30};
       const Rect at = On(d, target, Rect{8, 90, 32, 110});
       ASSERT_EQ(target->BltFast(static_cast<uint32_t>(at.left), static_cast<uint32_t>(at.top), d.source, &from,
                                 DDBLTFAST_WAIT),
                 DD_OK);
     }},
    {"lock and write", false, true,
     [](Display& d, Surface* target, uint32_t colour) {
       Rect r = On(d, target, Rect{120, 10, 150, 30});
       SurfaceDesc desc;
       ASSERT_EQ(target->Lock(&r, &desc, DDLOCK_WAIT, nullptr), DD_OK);
       for (int32_t y = 0; y < r.Height(); ++y) {
         auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(desc.surface) + y * desc.pitch);
         for (int32_t x = y % 3; x < r.Width(); x += 3) row[x] = colour;
       }
       ASSERT_EQ(target->Unlock(nullptr), DD_OK);
     }},
    {"pixel writes", false, false,
     [](Display& d, Surface* target, uint32_t colour) {
       const Rect r = On(d, target, Rect{70, 80, 80, 90});
       for (int32_t y = r.top; y < r.bottom; ++y)
         for (int32_t x = r.left; x < r.right; ++x)
           target->SetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour);
     }},
    {"scattered pixels", false, false,
     [](Display& d, Surface* target, uint32_t colour) {
       // Pairs far apart on the same rows and more places than a present lists rectangles for: each
       // must still reach the screen.
       for (uint32_t i = 0; i < 70; ++i) {
         const uint32_t y = (i * 37u) % kHeight, x = (i * 53u + colour) % (kWidth / 2);
         for (uint32_t px : {x, kWidth - 1 - x}) {
           const Rect at = On(d, target, Rect{static_cast<int32_t>(px), static_cast<int32_t>(y), 0, 0});
           target->SetPixel(static_cast<uint32_t>(at.left), static_cast<uint32_t>(at.top), colour ^ (i * 0x010203u));
         }
       }
     }},
    {"device-context copy", false, true,
     [](Display& d, Surface* target, uint32_t colour) {
       DeviceContext* to = nullptr;
       DeviceContext* from = nullptr;
       ASSERT_EQ(target->GetDC(&to), DD_OK);
       ASSERT_EQ(d.source->GetDC(&from), DD_OK);
       const Rect at = On(d, target, Rect{10, 10, 40, 30});
       EXPECT_TRUE(BitBlt(to, at.left, at.top, 30, 20, from, static_cast<int>(colour % 50), 40, SRCCOPY));
       d.source->ReleaseDC(from);
       target->ReleaseDC(to);
     }},
    {"restore after loss", false, true,
     [](Display&, Surface* target, uint32_t colour) {
       Machine::Get().faults().lostMarkerColor = colour;
       target->MarkLost();
       ASSERT_EQ(target->Restore(), DD_OK);
     }},
};

void ExpectShown(const Display& d, const ReadShown& shown, const char* when) {
  const std::vector<uint32_t> want = d.Expected(), got = shown();
  ASSERT_EQ(got.size(), want.size()) << when;
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << when << ": the screen differs first at " << i % kWidth << "," << i / kWidth;
}

// Every change on every surface it can land on, each followed by presents that must show the primary.
void RunChanges(bool fullScreen, Presenter* presenter, const std::function<ReadShown(const Display&)>& reader) {
  Display d(fullScreen, presenter);
  const ReadShown shown = reader(d);
  d.Present();
  d.Present();
  ExpectShown(d, shown, "at the start");
  uint32_t colour = 0xFF306090;
  for (const Change& c : kChanges) {
    for (Surface* target : {d.back, d.front}) {
      if (c.deviceOnly && target != d.back) continue;
      SCOPED_TRACE(std::string(c.name) + (target == d.back ? " into the frame" : " on the primary"));
      colour = 0xFF000000u | ((colour * 2654435761u) >> 8);
      const std::vector<uint32_t> before = target == d.back ? Pixels(d.back) : d.Expected();
      // On the primary, the frame gets the same change first: the present then finds the two alike
      // there, and only what is known of the primary's own changes can bring them to the screen.
      if (target == d.front) c.apply(d, d.back, colour);
      c.apply(d, target, colour);
      ASSERT_NE(target == d.back ? Pixels(d.back) : d.Expected(), before) << "the case changes nothing";
      if (target == d.front && c.showsAtOnce) ExpectShown(d, shown, "at once");
      if (target == d.front && !fullScreen) {
        d.PresentCorner();
        ExpectShown(d, shown, "after a copy of a corner");
      }
      d.Present();
      ExpectShown(d, shown, "after the present");
      // Full screen, the second flip shows the frame before: the screen must follow back as well.
      d.Present();
      ExpectShown(d, shown, "after the next present");
    }
  }
  if (fullScreen) return;
  // The window moves onto a part of the desktop-sized primary that already holds what the next frame
  // shows there: nothing is copied there, and the screen must still show it.
  auto fill = [](Surface* s, uint32_t argb) {
    SurfaceDesc desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (uint32_t y = 0; y < s->height(); ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(desc.surface) + y * desc.pitch), s->width(), argb);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  };
  fill(d.front, 0xFF8040C0);
  fill(d.back, 0xFF10A010);
  d.Present();
  ExpectShown(d, shown, "before the window moved");
  d.place = Rect{d.place.left + 7, d.place.top + 3, d.place.right + 7, d.place.bottom + 3};
  fill(d.back, 0xFF8040C0);
  d.Present();
  ExpectShown(d, shown, "after the window moved");
}

ReadShown HeadlessReader(HeadlessPresenter& p) {
  return [&p] {
    const Frame f = p.LastFrame();
    std::vector<uint32_t> out;
    for (uint32_t px : f.pixels) out.push_back(px & 0xFFFFFF);
    return out;
  };
}

TEST(Presented, AFramePacedToTheRefreshTellsWhenTheRefreshThatShowsItComes) {
  Machine& m = Machine::Get();
  m.Reset();
  Profile& p = m.profile();
  p.paceToRefresh = true;
  p.monitorFrequency = 100;  // a refresh every 10 ms
  EXPECT_EQ(m.PresentDueInUs(), 0);  // nothing presented
  int64_t due = 0;
  for (int tries = 0; tries < 3 && due == 0; ++tries) {  // a refresh may fall between the two calls
    m.NotePresent();
    due = m.PresentDueInUs();
  }
  EXPECT_GT(due, 0);
  EXPECT_LE(due, 10000);
  EXPECT_TRUE(m.PresentPending());
  std::this_thread::sleep_for(std::chrono::microseconds(due + 1000));
  EXPECT_EQ(m.PresentDueInUs(), 0);
  EXPECT_FALSE(m.PresentPending());
  p.paceToRefresh = false;  // unpaced: a present waits for nothing
  m.NotePresent();
  EXPECT_EQ(m.PresentDueInUs(), 0);
  m.Reset();
}

// What a presenter is told changed, frame by frame.
class ChangeRecorder : public Presenter {
 public:
  void SetMode(uint32_t, uint32_t, bool) override {}
  void Show(const FrameView& frame) override {
    everything = frame.everything;
    area = 0;
    for (size_t i = 0; i < frame.changedCount; ++i)
      area += int64_t{frame.changed[i].Width()} * frame.changed[i].Height();
  }
  bool everything = true;
  int64_t area = 0;
};

TEST(Presented, ChangesAtEitherEndOfTheSameRowsAreComparedAndShownApart) {
  // Two small squares at the far ends of the same rows (particles on either side of a screen) change in
  // every frame: what is compared and shown is their tiles, not the rows between them.
  ChangeRecorder recorder;
  Display d(true, &recorder);
  auto frame = [&](uint32_t colour) {
    ASSERT_EQ(d.dev->BeginScene(), D3D_OK);
    d.dev->SetTexture(0, nullptr);
    d.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    d.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    for (float left : {2.0f, 150.0f}) {
      const D3DTLVERTEX q[4] = {{left, 50, 0.5f, 1, colour, 0, 0, 0},
                                {left + 8, 50, 0.5f, 1, colour, 0, 0, 0},
                                {left + 8, 58, 0.5f, 1, colour, 0, 0, 0},
                                {left, 58, 0.5f, 1, colour, 0, 0, 0}};
      ASSERT_EQ(d.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    }
    ASSERT_EQ(d.dev->EndScene(), D3D_OK);
    d.Present();
  };
  for (uint32_t i = 0; i < 6; ++i) frame(0xFF000000u | (0x203040u * (i + 1)));
  EXPECT_FALSE(recorder.everything);
  EXPECT_GT(recorder.area, 0);
  // Each square and what it changed the frame before: at most two 16-pixel tiles of rows a side.
  EXPECT_LE(recorder.area, 2 * 16 * 16) << recorder.area << " pixels shown as changed";
}

TEST(Presented, ACopyIntoTheWindowPutsBackWhatOnlyThePrimaryChanged) {
  // The frame copied into the window again and again, while the primary alone changes under it (as the
  // mouse thread's cursor does): each copy leaves the window holding the frame.
  HeadlessPresenter presenter;
  Display d(false, &presenter);
  const ReadShown shown = HeadlessReader(presenter);
  auto window = [&] {
    std::vector<uint32_t> out;
    for (int32_t y = d.place.top; y < d.place.bottom; ++y)
      for (int32_t x = d.place.left; x < d.place.right; ++x)
        out.push_back(d.front->GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    return out;
  };
  d.Present();
  d.Present();
  uint32_t colour = 0xFF70A030;
  for (const Change& c : kChanges) {
    if (c.deviceOnly) continue;
    SCOPED_TRACE(c.name);
    colour = 0xFF000000u | ((colour * 2654435761u) >> 8);
    const std::vector<uint32_t> frame = Pixels(d.back);
    c.apply(d, d.front, colour);
    ASSERT_NE(window(), frame) << "the case changes nothing";
    d.Present();
    ASSERT_EQ(window(), frame);
    ExpectShown(d, shown, "after the present");
    d.Present();
    ASSERT_EQ(window(), frame);
  }
}

// The window's pixels at the centre of each frame pixel's place (full screen letterboxes a scaled frame).
ReadShown SdlReader(SdlPresenter& p) {
  return [&p] {
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    if (!p.WindowSize(&w, &h)) return out;
    const double scale = std::min(double(w) / kWidth, double(h) / kHeight);
    const int aw = static_cast<int>(kWidth * scale + 0.5), ah = static_cast<int>(kHeight * scale + 0.5);
    const int ax = (w - aw) / 2, ay = (h - ah) / 2;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint32_t px = 0;
        if (!p.ReadWindowPixel(ax + static_cast<int>((2 * x + 1) * aw / (2 * kWidth)),
                               ay + static_cast<int>((2 * y + 1) * ah / (2 * kHeight)), &px))
          return std::vector<uint32_t>{};
        out.push_back(px & 0xFFFFFF);
      }
    return out;
  };
}

TEST(Presented, TheScreenShowsThePrimaryWhoeverChangedIt) {
  for (bool fullScreen : {true, false}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    {
      SCOPED_TRACE("headless presenter");
      HeadlessPresenter presenter;
      RunChanges(fullScreen, &presenter, [&](const Display&) { return HeadlessReader(presenter); });
    }
    {
      SCOPED_TRACE("SDL presenter");
      // The test runner asks for SDL's dummy driver; run alone, the test asks for it itself.
      setenv("SDL_VIDEODRIVER", "dummy", 0);
      SdlPresenter presenter("presented");
      ASSERT_TRUE(presenter.Open());
      RunChanges(fullScreen, &presenter, [&](const Display&) { return SdlReader(presenter); });
      EXPECT_EQ(presenter.RendererName(), "software") << "the window's pixels are read as they were drawn";
    }
  }
}

}  // namespace
}  // namespace pdxtest
