// Start-up without a screen: SDL's silent fallback to a headless driver is refused unless one was asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display/sdlpresenter.h"
#include "platform/display/sdlwindowops.h"

namespace {

TEST(NoDisplay, HeadlessDriversCountOnlyWhenAskedForByName) {
  struct Case {
    const char* driver;     // what SDL settled on
    const char* requested;  // SDL_VIDEODRIVER, null when unset
    bool display;
  };
  const Case cases[] = {
      {"x11", nullptr, true},           {"wayland", "wayland", true},   {"x11", "wayland,x11", true},
      {"offscreen", nullptr, false},    {"offscreen", "x11", false},    {"dummy", nullptr, false},
      {"offscreen", "offscreen", true}, {"dummy", "dummy", true},       {"dummy", "DUMMY", true},
      {"offscreen", "x11, offscreen", true}, {"offscreen", "offscreenx", false}, {nullptr, nullptr, false},
      {"", "dummy", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdx::DriverReachesDisplay(c.driver, c.requested), c.display)
        << (c.driver ? c.driver : "(none)") << " / " << (c.requested ? c.requested : "(unset)");
}

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(NoDisplay, ThePresenterSaysNoDisplayInOneLineAndFails) {
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr), x("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  pdx::SdlPresenter presenter("no display");
  testing::internal::CaptureStderr();
  const bool opened = presenter.Open();
  const std::string said = testing::internal::GetCapturedStderr();
  if (opened) {
    // A machine that reaches a screen some other way (a console driver) really has one.
    EXPECT_TRUE(pdx::SdlVideoHasDisplay());
    GTEST_SKIP() << "SDL found a screen without X or Wayland";
  }
  // One line of ours (the libraries SDL probes may add their own complaints).
  const size_t at = said.find("SdlPresenter: no display");
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find("SdlPresenter", at + 1), std::string::npos) << said;
  EXPECT_FALSE(pdx::SdlVideoHasDisplay()) << "video is not left running";
}

TEST(NoDisplay, TheDummyDriverAskedForIsAcceptedForTests) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  pdx::SdlPresenter presenter("headless");
  EXPECT_TRUE(presenter.Open());
  EXPECT_TRUE(pdx::SdlVideoHasDisplay());
}

}  // namespace
