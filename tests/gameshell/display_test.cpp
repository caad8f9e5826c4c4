// Display modes: the wide mode chosen from a table of desktops, the switch on a recording platform,
// the root screen's place, and the screen-mode message after a failed switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/tplatform.h"
#include "game/shell/main/displaymodes.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/placementrecorder.h"

namespace {

TZRDisplayModeInfo Mode(int w, int h, int hz = 60, int bits = 32, int orientation = 0, int driver = 0) {
  return {w, h, hz, bits, orientation, driver};
}

TEST(DisplayModes, TheWideModeNeedsAWideDesktopAndAMatching1280By768Mode) {
  const std::vector<TZRDisplayModeInfo> usual = {Mode(1024, 768), Mode(1280, 768), Mode(1280, 800)};
  struct Case {
    const char* what;
    TZRDesktop desktop;
    bool wide;
  } cases[] = {
      {"16:10 with the mode", {true, Mode(1280, 800), usual}, true},
      {"16:9 with the mode", {true, Mode(1920, 1080), usual}, true},
      {"5:4 never", {true, Mode(1280, 1024), usual}, false},
      {"exactly 4:3", {true, Mode(1024, 768), usual}, false},
      {"barely wider than 4:3", {true, Mode(1367, 1025), usual}, true},
      {"no such mode", {true, Mode(1280, 800), {Mode(1024, 768), Mode(1280, 720)}}, false},
      {"mode at another frequency", {true, Mode(1280, 800, 75), usual}, false},
      {"mode at another depth", {true, Mode(1280, 800, 60, 16), usual}, false},
      {"mode of another orientation", {true, Mode(1280, 800, 60, 32, 1), usual}, false},
      {"mode of another driver version", {true, Mode(1280, 800, 60, 32, 0, 3), usual}, false},
      {"later matching mode", {true, Mode(1280, 800, 75), {Mode(1280, 768), Mode(1280, 768, 75)}}, true},
      {"no display", {false, Mode(1280, 800), usual}, false},
      {"no height", {true, Mode(1280, 0), usual}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TZRDisplayModeInfo* wide = ChooseWideMode(c.desktop);
    EXPECT_EQ(wide != nullptr, c.wide);
    if (wide) {
      EXPECT_EQ(wide->width, 1280);
      EXPECT_EQ(wide->frequency, c.desktop.current.frequency);
    }
  }
}

class TDisplayBackend : public testsupport::TFakePlatformBackend {
 public:
  std::vector<std::string> calls;
  int width = 800, height = 600;
  bool full = false, switchWorks = true;
  void SetDisplayMode(int w, int h, bool f) override {
    calls.push_back("mode " + std::to_string(w) + "x" + std::to_string(h) + (f ? " full" : " window"));
    width = w;
    height = h;
  }
  void GetDisplayMode(int* w, int* h, bool* f) override {
    *w = width;
    *h = height;
    *f = full;
  }
  bool SetFullScreen(bool f) override {
    calls.push_back(f ? "full" : "window");
    if (switchWorks) full = f;
    return switchWorks;
  }
  bool IsFullScreen() override { return full; }
};

class DisplaySwitch : public ::testing::Test {
 protected:
  DisplaySwitch() {
    auto b = std::make_unique<TDisplayBackend>();
    backend = b.get();
    platform = std::make_unique<TPlatform>(std::move(b), TString());
    host.queryDesktop = [this] { return desktop; };
    host.showScreenModeMessage = [this] { ++messages; };
  }
  ~DisplaySwitch() override { ApplyDisplayMode(false, host); }
  bool Apply(bool fullScreen) { return ApplyDisplayMode(fullScreen, host); }
  TDisplayBackend* backend = nullptr;
  std::unique_ptr<TPlatform> platform;
  TZRDisplayHost host;
  TZRDesktop desktop{true, Mode(1280, 800), {Mode(1280, 768)}};
  int messages = 0;
};

TEST_F(DisplaySwitch, WideFullScreenThenBackToAWindow) {
  EXPECT_TRUE(Apply(true));
  EXPECT_EQ(backend->calls, std::vector<std::string>{"mode 1280x768 full"});
  EXPECT_EQ(GetExtraScreenWidth(), 256);
  backend->calls.clear();
  EXPECT_TRUE(Apply(false));
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"mode 1024x768 window", "window"}));
  EXPECT_EQ(GetExtraScreenWidth(), 0);
  EXPECT_EQ(messages, 0);
}

TEST_F(DisplaySwitch, TheRootScreenSitsAtTheCentreOfTheWideDisplayAndComesBack) {
  testsupport::TPlacementRecorderScope renderer;
  TWindowManager manager;
  manager.SetRoot(std::make_unique<TScreen>());
  TScreen* root = manager.GetRoot();
  ASSERT_TRUE(Apply(true));
  EXPECT_EQ(root->GetRect(), TRect(128, 0, 128 + 1280, 768));
  ASSERT_TRUE(Apply(false));
  EXPECT_EQ(root->GetRect(), TRect(0, 0, 1024, 768));
}

TEST_F(DisplaySwitch, StandardFullScreenAndAFailedSwitchShowsTheMessage) {
  desktop = {true, Mode(1280, 1024), {Mode(1280, 768)}};
  backend->width = 1024;
  EXPECT_TRUE(Apply(true));
  EXPECT_EQ(backend->calls, std::vector<std::string>{"full"});  // already 1024 wide: no mode change
  EXPECT_EQ(GetExtraScreenWidth(), 0);
  backend->switchWorks = false;
  backend->full = false;
  desktop.attached = false;  // nothing to measure: the standard switch is still tried and reported
  EXPECT_FALSE(Apply(true));
  EXPECT_EQ(messages, 1);
  EXPECT_FALSE(backend->IsFullScreen());
}

}  // namespace
