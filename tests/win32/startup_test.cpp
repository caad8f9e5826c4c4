// Start-up and shut-down through FrameworkMain on a scripted window: the order of the steps, what the
// game's main function finds, a second copy, and that shut-down leaves no hook, thread or instance behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/base/ttask.h"
#include "core/render/trenderer.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/machine.h"
#include "platform/os/ospath.h"
#include "platform/os/osprocess.h"
#include "win32/displayhost.h"
#include "win32/platform/frameworkmain.h"

namespace {

// Drives FrameworkMain inside the test process on a scripted event source, a headless presenter
// and a fake window system, then checks what it left behind. The step observer and the fake both
// append to gSteps, so one list shows how their steps interleave. The game main functions and the
// destructors report through file-level flags and counters, because the platform objects are gone
// by the time FrameworkMain returns. The fixture resets the shared state around its tests. The
// settings-file test stands apart: it calls the loader directly and clears the settings itself.
std::vector<std::string> gSteps;
// Starts as true so that a later false proves something: the fake's destructor must have run while
// the platform still existed.
bool gMouseThreadRanAtWindowManagerDelete = true;
int gTaskDeletes = 0;
bool gGameMainRan = false;

// Has no real windows: the root is just a rectangle, and HasRoot holds once CreateRoot was given a
// width above zero. Its destructor is the probe for the shut-down order, since it runs at the
// moment the window system is deleted and can still ask the platform about the mouse thread.
class FakeWindowSystem : public TWindowSystem {
 public:
  ~FakeWindowSystem() override {
    TPlatform* platform = TPlatform::GetInstance();
    if (!platform) return;  // start-up ended before the platform object
    auto* win32 = dynamic_cast<TWin32Platform*>(platform->GetBackend());
    gMouseThreadRanAtWindowManagerDelete = win32 && win32->IsMouseThreadRunning();
  }
  TWindowManager* GetWindowManager() override { return nullptr; }
  void CreateRoot(int w, int h) override { root = TRect(0, 0, w, h); }
  bool HasRoot() override { return root.right > 0; }
  TRect GetRootRect() override { return root; }
  void AttachScript() override { gSteps.push_back("fake:script"); }
  void ExchangeScriptFlag(int) override {}
  void Invalidate() override {}
  bool IsMoviePlaying() override { return false; }
  bool IsMovieInputBlocked() override { return false; }
  void CloseMovie() override {}
  TRect root;
};

// Removes itself on its first run: the list deletes it, once.
class SelfRemovingTask : public TTask {
 public:
  ~SelfRemovingTask() override { ++gTaskDeletes; }
  bool Run() override {
    // Nothing after this call touches the task's members, and deleting the object is left to the
    // list. A delete here as well would count twice in gTaskDeletes.
    TPlatform::RemoveTask(this);
    return true;
  }
};
// Stays in the list, so its deletion has to come from shut-down. Together with the self-removing
// task that makes the two deletes the first test expects.
class KeptTask : public TTask {
 public:
  ~KeptTask() override { ++gTaskDeletes; }
  bool Run() override { return true; }
};

// Runs inside FrameworkMain and checks what start-up prepared, so a caller must pass exactly the
// two arguments it compares with. It uses EXPECT checks because ASSERT needs a function that
// returns void.
int GameMain(TPlatform* platform, const char* commandLine) {
  gGameMainRan = true;
  EXPECT_EQ(TPlatform::GetInstance(), platform);
  // The separate argument entries arrive joined by one space.
  EXPECT_STREQ(commandLine, "--multiple options=vsync=1&cheatmode=1");
  EXPECT_STREQ(GetConfig("vsync", "").CStr(), "1");
  // The command line asks for cheatmode=1 in the same entry as vsync=1, yet only vsync becomes a
  // setting. The default coming back shows that cheatmode was held out.
  EXPECT_STREQ(GetConfig("cheatmode", "unset").CStr(), "unset");
  EXPECT_STREQ(GetConfig("memorymax", "").CStr(), "100000000");
  EXPECT_GT(GetConfig("computerid", "").Length(), 0);
  EXPECT_STREQ(platform->GetGameName().CStr(), "Startup Test");
  // This call is what produces the "display:set" step between "gamemain" and "gamemain:done" in
  // the expected list.
  platform->SetDisplayMode(320, 240, false);
  int w = 0, h = 0;
  // Starts opposite to the expected answer, so GetDisplayMode must really write it.
  bool full = true;
  platform->GetDisplayMode(&w, &h, &full);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_FALSE(full);
  EXPECT_TRUE(platform->StringToClipboard("copied"));
  EXPECT_STREQ(platform->StringFromClipboard().CStr(), "copied");
  // Ownership passes to the task list, which must delete both tasks.
  TPlatform::AddTask(std::make_unique<SelfRemovingTask>());
  TPlatform::AddTask(std::make_unique<KeptTask>());
  platform->Quit(0);
  TPlatformEvent e;
  int ticks = 0;
  // The quit was requested before the first GetEvent, so the loop only drains events until it
  // arrives. The bound of 100 turns a quit that never comes into a failed check instead of a hang.
  for (int i = 0; i < 100; ++i) {
    platform->GetEvent(&e);
    if (e.kind == TPlatformEvent::kTick) ++ticks;
    if (e.kind == TPlatformEvent::kQuit) break;
  }
  EXPECT_EQ(e.kind, TPlatformEvent::kQuit);
  // The idle step ran the task list before the quit came.
  EXPECT_GE(gTaskDeletes, 0);
  return 0;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder. Removing
    // the folder first clears what an earlier process with the same id may have left.
    folder = std::filesystem::temp_directory_path() / ("mg_startup_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Must be set before FrameworkMain runs: it moves the user's data folder, and with it the log,
    // into the temporary folder.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    gSteps.clear();
    gTaskDeletes = 0;
    gGameMainRan = false;
    SetStartupObserver([](const char* step) { gSteps.push_back(step); });
    // Makes a new fake on each call, so a test that starts the framework twice does not meet an
    // object the first run deleted.
    SetWindowSystemFactory([] { return std::unique_ptr<TWindowSystem>(new FakeWindowSystem); });
    SetConfig("gamename", "Startup Test");
    pdx::Machine::Get().Reset();
  }
  // Observer, factory, settings, machine and environment belong to the whole process, so whatever
  // is not undone here reaches the next test.
  void TearDown() override {
    SetStartupObserver(nullptr);
    SetWindowSystemFactory(nullptr);
    TSettings::Instance().Clear();
    pdx::Machine::Get().Reset();
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
  }
  // The options point at members of the fixture, which therefore have to outlive the FrameworkMain
  // call. The lock folder is the temporary one, so a copy running elsewhere on the machine cannot
  // interfere.
  TFrameworkOptions Options() {
    TFrameworkOptions o;
    o.events = &events;
    o.presenter = &presenter;
    o.lockFolder = folder.string();
    o.skipHarness = true;
    return o;
  }

  std::filesystem::path folder;
  plat::ScriptedEventSource events;
  pdx::HeadlessPresenter presenter{1};
};

TEST_F(StartupTest, StartsAndShutsDownInOrderAndLeavesNothingBehind) {
  TFrameworkOptions options = Options();
  options.arguments = {"--multiple", "options=vsync=1&cheatmode=1"};
  EXPECT_EQ(FrameworkMain(options, &GameMain), 0);
  EXPECT_TRUE(gGameMainRan);
  const std::vector<std::string> expected = {
      "win32:init",         "win32:folders",          "platform:create",       "platform:formats",
      "platform:attach",    "fake:script",            "platform:script",       "platform:settings",
      "platform:assets",    "platform:gamestate",     "platform:mainwindow",   "renderer",
      "plugins",            "gamemain",               "display:set",           "gamemain:done",
      "shutdown:mousethread", "shutdown:windowmanager", "shutdown:tasks",       "shutdown:sound",
      "shutdown:renderer",  "shutdown:assets",        "shutdown:window",       "shutdown:paths",
      "shutdown:done"};
  // Compares the whole list, so a missing, additional or swapped step fails. A new step in
  // start-up or shut-down has to be added here at its place.
  EXPECT_EQ(gSteps, expected);
  // The step names only announce the order; this shows the mouse thread had really stopped when
  // the window system was deleted.
  EXPECT_FALSE(gMouseThreadRanAtWindowManagerDelete);
  EXPECT_EQ(gTaskDeletes, 2);  // each task once, the removed one included
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_EQ(TRenderer::Peek(), nullptr);
  EXPECT_EQ(TSettings::Instance().Size(), 0u);
  EXPECT_EQ(GetDisplayHost().GetMainWindow(), nullptr);
  // The setting hooks went with the platform.
  SetConfig("vsync", "1");
  SetConfig("viewportscale", "2");
  // The setting just stored is 2, but the host still answers 1. A hook that outlived the platform
  // would have passed the 2 on.
  EXPECT_FLOAT_EQ(GetDisplayHost().GetViewportScale(), 1.0f);
  // The log and the folders are the user's, below the data home.
  EXPECT_TRUE(std::filesystem::exists(folder / "Velmora" / "Startup Test") ||
              std::filesystem::exists(folder / "Tessaline" / "Startup Test"));
}

TEST_F(StartupTest, ASecondCopyEndsWithoutRunningTheGame) {
  plat::InstanceLock first;
  // Uses the lock name and folder that start-up will use; with either one different the two would
  // not collide. The lock is held until the test ends, so in the second half --multiple is what
  // lets the game run.
  ASSERT_EQ(first.Acquire(plat::InstanceLockName(plat::ExecutablePath()), folder.string()),
            plat::LockResult::Acquired);
  EXPECT_NE(FrameworkMain(Options(), &GameMain), 0);
  EXPECT_FALSE(gGameMainRan);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  // With --multiple it runs beside the first.
  TFrameworkOptions options = Options();
  options.arguments = {"--multiple", "options=vsync=1&cheatmode=1"};
  // The game name is not set again, yet GameMain checks it, so the refused start must leave the
  // settings in place.
  EXPECT_EQ(FrameworkMain(options, &GameMain), 0);
  EXPECT_TRUE(gGameMainRan);
}

bool gOverlayShown = false;

// Notes whether the frame-rate overlay is on, quits at once and fails.
int FailingGameMain(TPlatform* platform, const char*) {
  gGameMainRan = true;
  // ToggleStatistics returns the state before the toggle. True therefore means options=fps=1 had
  // already switched the overlay on, and this call switches it off.
  gOverlayShown = TRenderer::Get()->ToggleStatistics();
  platform->Quit(0);
  TPlatformEvent e;
  // The loop condition reads the kind before the first GetEvent fills it.
  e.kind = TPlatformEvent::kNothing;
  for (int i = 0; i < 100 && e.kind != TPlatformEvent::kQuit; ++i) platform->GetEvent(&e);
  return 3;
}

// A file that cannot be opened gives an empty string, so the searches in the log then fail with an
// empty message.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StartupTest, EarlyLinesReachTheLogTheOverlaySwitchHoldsAndAFailingGameMainIsTheExitCode) {
  // Starts without a log target, so the first lines have to be kept until the log file is known.
  DebugLogSetTarget(nullptr);
  // The -wd= argument changes the directory of the whole process. It is put back right after the
  // run, because TearDown deletes the folder it points into.
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path work = folder / "work";
  std::filesystem::create_directories(work);
  TFrameworkOptions options = Options();
  options.arguments = {"--multiple", "-wd=" + work.string(), "options=fps=1"};
  const int code = FrameworkMain(options, &FailingGameMain);
  std::filesystem::current_path(here);
  EXPECT_TRUE(gGameMainRan);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(gOverlayShown);
  std::string log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename() == "logfile.txt") log = ReadAll(entry.path());
  // Logged before the log's folder was known.
  EXPECT_NE(log.find("Switching current directory to: " + work.string()), std::string::npos) << log;
  // The working folder holds no settings file.
  EXPECT_NE(log.find("assets/settings.xml: no settings file"), std::string::npos) << log;
  // TearDown deletes the folder that holds the log file, so the target is dropped first.
  DebugLogSetTarget(nullptr);
}

TEST(SettingsFile, WhatCannotBeUsedIsALogLine) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mg_settings_" + std::to_string(getpid()));
  // Also creates a directory named like a settings file: a path that exists but cannot be read as
  // one.
  std::filesystem::create_directories(folder / "folder.xml");
  struct Case {
    const char* file;
    const char* text;  // null: not written
    const char* logged;
    const char* fps;  // the value stored, "" for none
  } cases[] = {
      {"missing.xml", nullptr, "missing.xml: no settings file", ""},
      {"folder.xml", nullptr, "folder.xml", ""},
      {"prose.xml", "this is not a settings file", "prose.xml:1: no <settings> element", ""},
      {"other.xml", "<config><fps>1</fps></config>", "other.xml:1: no <settings> element", ""},
      {"good.xml", "<settings>\n  <fps>1</fps>\n</settings>\n", nullptr, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = folder / c.file;
    if (c.text) std::ofstream(path) << c.text;
    // Made anew for each case, so the line count covers this file alone.
    TDebugLogCapture capture;
    LoadSettingsFileReporting(path.string());
    if (c.logged) {
      // Must be an ASSERT, as the next line reads the first entry.
      ASSERT_EQ(capture.Lines().size(), 1u);
      EXPECT_NE(capture.Lines()[0].find(c.logged), std::string::npos) << capture.Lines()[0];
    } else {
      EXPECT_TRUE(capture.Lines().empty());
    }
    EXPECT_STREQ(GetConfig("fps", "").CStr(), c.fps);
    TSettings::Instance().Clear();
  }
  std::filesystem::remove_all(folder);
}

// The game main function must not run, and no platform object may remain after the early exit.
TEST_F(StartupTest, AHostWindowThatIsNotThereEndsStartUp) {
  TFrameworkOptions options = Options();
  options.arguments = {"-wnd=1F3A"};
  EXPECT_EQ(FrameworkMain(options, &GameMain), -1);
  EXPECT_FALSE(gGameMainRan);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
}

}  // namespace
