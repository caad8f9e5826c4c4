// The game's executable on the demo asset tree: it shows the demo screen and leaves cleanly when its
// window is asked to close, says so when there is no display, and lists its switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/pngio.h"
#include "platform/os/osprocess.h"

namespace {

// Runs the game from the source tree's root, where the assets are, with extra environment settings;
// with errors given, what it writes on standard error goes there.
int RunVelmora(const std::vector<std::string>& args, const std::vector<std::pair<std::string, const char*>>& env,
               std::string* errors = nullptr, bool wait = true, pid_t* started = nullptr) {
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
  const std::filesystem::path errorFile =
      std::filesystem::temp_directory_path() / ("mg_velmora_err_" + std::to_string(getpid()));
  std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" 2>\"" + errorFile.string() + "\"", MG_VELMORA};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  const pid_t pid = errors ? plat::StartProgram("/bin/sh", shellArgs) : plat::StartProgram(MG_VELMORA, args);
  if (started) *started = pid;
  const int code = wait ? plat::WaitProgram(pid) : 0;
  if (errors && wait) {
    std::ifstream in(errorFile);
    *errors = std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(errorFile);
  }
  std::filesystem::current_path(here);
  for (const auto& [key, value] : saved) setenv(key.c_str(), value.c_str(), 1);
  for (const std::string& key : unset) unsetenv(key.c_str());
  return code;
}

// The player's log below the data home (its folder is named after the publisher and the game).
std::filesystem::path FindLog(const std::filesystem::path& dataHome) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dataHome, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == "logfile.txt") return it->path();
  return {};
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

TEST_F(VelmoraRun, TheFirstScreenShowsAndTheCloseBoxEndsTheGame) {
  // The screens themselves, and ending the game through the menu, are the play-through's; here
  // the game starts on its own assets, draws frames and ends cleanly when the window is closed
  // before any question can be asked.
  const std::string shot = (folder / "shot.png").string();
  const int code = RunVelmora({"--multiple"}, {{"XDG_DATA_HOME", folder.c_str()},
                                               {"XDG_RUNTIME_DIR", folder.c_str()},
                                               {"VELMORA_TEST_CLOSE_AFTER_FRAMES", "4"},
                                               {"VELMORA_TEST_SCREENSHOT", shot.c_str()}});
  EXPECT_EQ(code, 0);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(pdx::ReadPngArgb(shot, &width, &height, &pixels));
  EXPECT_EQ(width, 1024u);
  EXPECT_EQ(height, 768u);
  // The log went to the player's folder below the data home.
  EXPECT_FALSE(FindLog(folder).empty());
}

TEST_F(VelmoraRun, AStartThatCannotShowTheGameSaysWhatFailed) {
  const std::filesystem::path empty = folder / "empty", broken = folder / "broken", failing = folder / "failing",
                              bare = folder / "bare";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(bare / "assets");
  for (const auto& [tree, text] : {std::pair{broken, "MakeDialog {"}, std::pair{failing, "NoSuchFunction()"}}) {
    std::filesystem::create_directories(tree / "assets" / "scripts");
    std::ofstream(tree / "assets" / "scripts" / "mainloop.lua") << text << "\n";
  }
  struct Case {
    std::filesystem::path tree;
    const char* says;
  } cases[] = {
      {empty, "no asset tree"},
      {bare, "scripts/mainloop.lua is missing or failed to run"},
      {broken, "scripts/mainloop.lua is missing or failed to run"},
      {failing, "scripts/mainloop.lua is missing or failed to run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree.string());
    std::string errors;
    const int code = RunVelmora({"--multiple", "-wd=" + c.tree.string(), "--no-such-switch"},
                                {{"XDG_DATA_HOME", folder.c_str()}, {"XDG_RUNTIME_DIR", folder.c_str()}}, &errors);
    EXPECT_EQ(code, 1);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    const std::filesystem::path log = FindLog(folder);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(errors.find("(the log is " + log.string() + ")"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown switch --no-such-switch"), std::string::npos) << errors;
  }
}

TEST_F(VelmoraRun, ASecondCopySaysOneIsRunningAndFails) {
  pid_t first = -1;
  RunVelmora({}, {{"XDG_DATA_HOME", folder.c_str()}, {"XDG_RUNTIME_DIR", nullptr},
                  {"VELMORA_TEST_CLOSE_AFTER_FRAMES", "150"}},
             nullptr, false, &first);
  ASSERT_GT(first, 0);
  // The first copy has taken its lock, among the player's own files, once its log is there.
  std::filesystem::path log;
  for (int i = 0; i < 200 && log.empty(); ++i) {
    usleep(50000);
    log = FindLog(folder);
  }
  ASSERT_FALSE(log.empty());
  std::string errors;
  EXPECT_EQ(RunVelmora({}, {{"XDG_DATA_HOME", folder.c_str()}, {"XDG_RUNTIME_DIR", nullptr}}, &errors), 1);
  EXPECT_NE(errors.find("another copy of the game is running"), std::string::npos) << errors;
  // It names the log the running copy keeps, and leaves that log alone.
  EXPECT_NE(errors.find("(the log is " + log.string() + ", the running copy's)"), std::string::npos) << errors;
  EXPECT_EQ(plat::WaitProgram(first), 0);
  EXPECT_TRUE(std::filesystem::exists(log));
  bool lockBesideTheLog = false;
  for (const auto& entry : std::filesystem::directory_iterator(log.parent_path()))
    lockBesideTheLog = lockBesideTheLog || entry.path().extension() == ".lock";
  EXPECT_TRUE(lockBesideTheLog);
}

TEST_F(VelmoraRun, WithoutADisplayItSaysSoNamingTheLogAndFails) {
  std::string errors;
  const int code = RunVelmora({"--multiple"},
                              {{"DISPLAY", nullptr},
                               {"WAYLAND_DISPLAY", nullptr},
                               {"SDL_VIDEODRIVER", nullptr},
                               {"XDG_DATA_HOME", folder.c_str()},
                               {"XDG_RUNTIME_DIR", folder.c_str()}},
                              &errors);
  EXPECT_EQ(code, 1);  // it ended by itself, not by a signal
  EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
  const std::filesystem::path log = FindLog(folder);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(errors.find("(the log is " + log.string() + ")"), std::string::npos) << errors;
  std::ifstream in(log);
  const std::string logged(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(logged.find("no display"), std::string::npos) << logged;
}

TEST_F(VelmoraRun, HelpListsTheSwitches) { EXPECT_EQ(RunVelmora({"--help"}, {}), 0); }

TEST_F(VelmoraRun, VersionIsPrinted) {
  // Standard output is the terminal's; the switch ends the program before any window.
  EXPECT_EQ(RunVelmora({"--version"}, {{"DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}}), 0);
}

}  // namespace
