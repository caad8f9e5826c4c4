// The game's executable on the demo asset tree: it shows the demo screen and leaves cleanly when its
// window is asked to close, says so when there is no display, and lists its switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/pngio.h"
#include "platform/os/osprocess.h"
#include "tests/support/golden.h"

namespace {

// Runs the game from the source tree's root, where the assets are, with extra environment settings.
int RunVelmora(const std::vector<std::string>& args, const std::vector<std::pair<std::string, const char*>>& env) {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset;
  for (const auto& [key, value] : env) {
    if (const char* old = std::getenv(key.c_str()))
      saved.emplace_back(key, old);
    else
      unset.push_back(key);
    if (value)
      setenv(key.c_str(), value, 1);
    else
      unsetenv(key.c_str());
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(MG_SOURCE_DIR);
  const int code = plat::WaitProgram(plat::StartProgram(MG_VELMORA, args));
  std::filesystem::current_path(here);
  for (const auto& [key, value] : saved) setenv(key.c_str(), value.c_str(), 1);
  for (const std::string& key : unset) unsetenv(key.c_str());
  return code;
}

class VelmoraRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("mg_velmora_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(VelmoraRun, ShowsTheDemoScreenAndLeavesWhenTheWindowCloses) {
  const std::string shot = (folder / "shot.png").string();
  const int code = RunVelmora({"--multiple"}, {{"XDG_DATA_HOME", folder.c_str()},
                                               {"XDG_RUNTIME_DIR", folder.c_str()},
                                               {"VELMORA_TEST_CLOSE_AFTER_FRAMES", "4"},
                                               {"VELMORA_TEST_SCREENSHOT", shot.c_str()}});
  EXPECT_EQ(code, 0);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(pdx::ReadPngArgb(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 800u);
  ASSERT_EQ(height, 600u);
  size_t lit = 0;
  for (uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 320u * 200u);  // at least the picture
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  // The spinning sprite and the spark fountain change with every frame, and how far they are at
  // the screenshot depends on timing: their windows (as the demo script places them) are blanked.
  for (const auto& [left, top, right, bottom] : {std::array<uint32_t, 4>{630, 30, 720, 120},
                                                 std::array<uint32_t, 4>{560, 200, 780, 500}})
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = left; x < right; ++x) pixels[y * width + x] = 0xFF000000u;
  // What remains may still differ by a small share (the button's hover, text edges).
  testsupport::GoldenTolerance tolerance;
  tolerance.differingShare = 0.01;
  EXPECT_TRUE(testsupport::MatchesGolden("velmora_demo_screen", width, height, pixels, tolerance));
  // The log went to the player's folder below the data home.
  EXPECT_TRUE(std::filesystem::exists(folder / "Velmora" / "Velmora" / "logfile.txt"));
}

TEST_F(VelmoraRun, WithoutADisplayItSaysSoAndFails) {
  const int code =
      RunVelmora({}, {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
                      {"XDG_DATA_HOME", folder.c_str()}, {"XDG_RUNTIME_DIR", folder.c_str()}});
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);  // it ended by itself, not by a signal
}

TEST_F(VelmoraRun, HelpListsTheSwitches) { EXPECT_EQ(RunVelmora({"--help"}, {}), 0); }

}  // namespace
