// The game's main function through the framework on a scripted window under SDL's dummy drivers:
// the order of start-up and shut-down, the profile chosen from the files, the loop's handling of a
// close request and of the session's end signal, full screen on a wide desktop with its side bars,
// Alt+Enter from there (a level pauses first), and the settings written at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindow.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/main/shellwindowsystem.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/machine.h"
#include "platform/os/durablefile.h"
#include "platform/os/ossignals.h"
#include "platform/window/eventsource.h"
#include "win32/platform/frameworkmain.h"

namespace {

std::vector<std::string> gSteps;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GameMainRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("mg_gamemain_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    user = folder / "Orvanta" / "Velmora";
    std::filesystem::create_directories(user);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    pdx::Machine::Get().Reset();
    gSteps.clear();
    parts = TZRGameParts();
    parts.observeStep = [](const char* step) { gSteps.push_back(step); };
    parts.startPlay = [] {
      gSteps.push_back("parts:start");
      return std::shared_ptr<void>(nullptr, [](void*) { gSteps.push_back("parts:destroyed"); });
    };
    parts.endPlay = [] { gSteps.push_back("parts:end"); };
    parts.releaseStatics = [] { gSteps.push_back("parts:statics"); };
    parts.registerWindowTypes = [](TWindowManager&, const std::function<void()>&) { gSteps.push_back("parts:types"); };
    parts.registerScriptFunctions = [] { gSteps.push_back("parts:functions"); };
    parts.showPauseWindow = [] { gSteps.push_back("parts:pause"); };
    InstallShellWindowSystem();
  }
  void TearDown() override {
    parts = TZRGameParts();
    SetWindowSystemFactory(nullptr);
    TSettings::Instance().Clear();
    TZRProfileManager::Get().Clear();
    pdx::Machine::Get().Reset();
    unsetenv("XDG_DATA_HOME");
    // The run's log is in the folder that goes now.
    DebugLogSetTarget(nullptr);
    std::filesystem::remove_all(folder);
  }
  // Runs from the folder, where a script stands in for the game's screens unless told otherwise.
  int Run(bool withScreens = true) {
    if (withScreens) {
      std::filesystem::create_directories(folder / "assets" / "scripts");
      std::ofstream(folder / "assets" / "scripts" / "mainloop.lua") << "gMainLoopRan = true\n";
    }
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const int code = RunFramework();
    std::filesystem::current_path(here);
    return code;
  }
  int RunFramework() {
    ConfigureFramework();
    TFrameworkOptions options;
    options.arguments = {"--multiple"};
    options.events = &events;
    options.presenter = &presenter;
    options.lockFolder = folder.string();
    options.skipHarness = true;
    return FrameworkMain(options, [this](TPlatform* platform, const char*) { return GameMain(platform, parts); });
  }

  // A desktop of that size that lists only its own mode, as a virtual screen does, and settings
  // that ask for full screen (no profile named, running time 0, volumes 10 and 20, not muted).
  void StartFullScreenOn(uint32_t width, uint32_t height) {
    pdx::DesktopModes desktop;
    desktop.width = width;
    desktop.height = height;
    desktop.frequency = 60;
    desktop.modes = {{width, height, 32}};
    pdx::UseDesktop(pdx::Machine::Get().profile(), desktop);
    std::ofstream(user / "settings.cfg", std::ios::binary) << std::string("\x00\x01\x01" "0" "\x0A\x14\x00", 7);
  }
  // The byte of settings.cfg that keeps full screen, as the run left it (-1 when there is none).
  int SavedFullScreenFlag() {
    const std::string settings = ReadFile(user / "settings.cfg");
    return settings.size() >= 2 ? settings[1] : -1;
  }
  // Between the cases of one test: the next run starts from the defaults.
  void ForgetTheRun() {
    TSettings::Instance().Clear();
    pdx::Machine::Get().Reset();
    presenter.Clear();
  }

  std::filesystem::path folder, user;
  // What the game's main function runs over; a test replaces them before its run.
  TZRGameParts parts;
  plat::ScriptedEventSource events;
  pdx::HeadlessPresenter presenter{1};
};

TEST_F(GameMainRun, StartsInOrderChoosesAProfileAndShutsDownCleanly) {
  {
    TZRProfileManager profiles;
    ASSERT_TRUE(profiles.Add("Ann"));
    ASSERT_TRUE(profiles.Add("Ben"));
    profiles.GetProfile(0)->cursorFlag = 0;
    std::ofstream(user / "profiles.dat", std::ios::binary) << profiles.Serialise();
    // The settings name a profile that is gone.
    std::ofstream(user / "settings.cfg", std::ios::binary) << std::string("\x03" "Zed" "\x00\x03" "500" "\x0A\x14\x00", 12);
  }
  for (plat::WindowEvent::Type type :
       {plat::WindowEvent::kFocusLost, plat::WindowEvent::kFocusGained, plat::WindowEvent::kClose}) {
    plat::WindowEvent e;
    e.type = type;
    events.Push(e);
  }
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> expected = {
      "options",         "profiles",       "settings",         "profile",         "cursors:mode",
      "display",         "cursors:loaded", "parts:start",      "play",            "sound",
      "parts:types",     "parts:functions", "registered",      "mainloop",        "loop:end",
      "settings:saved",  "parts:end",      "play:ended",       "settings:destroyed", "parts:destroyed",
      "play:destroyed",  "parts:statics",  "statics:released"};
  EXPECT_EQ(gSteps, expected);
  EXPECT_EQ(TZRGameSettings::Get(), nullptr);
  // The first profile was chosen, its system-cursor choice taken, and both files name it now.
  EXPECT_EQ(TZRProfileManager::Get().GetCurrentIndex(), 0);
  EXPECT_FALSE(TZRGameCursors::Get().GetDrawnCursors());
  TZRGameCursors::Get().SetDrawnCursors(true);
  const std::string settings = ReadFile(user / "settings.cfg");
  ASSERT_GE(settings.size(), 8u);
  EXPECT_EQ(settings.substr(0, 4), "\x03" "Ann");
  // Windowed: the state the display reached. The running time grew from its base of 500.
  EXPECT_EQ(settings[4], 0);
  const int length = static_cast<unsigned char>(settings[5]);
  EXPECT_GE(std::stoll(settings.substr(6, size_t(length))), 500);
  EXPECT_EQ(settings.substr(6 + size_t(length)), std::string("\x0A\x14\x00", 3));
  TZRProfileManager again;
  ASSERT_EQ(again.Load(), TZRProfileManager::ELoad::kLoaded);
  EXPECT_EQ(again.GetCount(), 2);
}

TEST_F(GameMainRun, SettingsRewrittenAtStartCarryTheStoredRunningTime) {
  {
    TZRProfileManager profiles;
    ASSERT_TRUE(profiles.Add("Ann"));
    std::ofstream(user / "profiles.dat", std::ios::binary) << profiles.Serialise();
    // Two hours played, and a current profile that is gone: choosing Ann rewrites the settings.
    std::ofstream(user / "settings.cfg", std::ios::binary) << std::string("\x03" "Zed" "\x01\x07" "7200000" "\x0A\x14\x00", 16);
  }
  // What a kill right after the profile is chosen would leave.
  static std::string atStart;
  atStart.clear();
  const std::filesystem::path file = user / "settings.cfg";
  static std::filesystem::path watched;
  watched = file;
  parts = TZRGameParts();
  parts.observeStep = [](const char* step) {
    if (std::string(step) == "profile") atStart = ReadFile(watched);
  };
  plat::WindowEvent close;
  close.type = plat::WindowEvent::kClose;
  events.Push(close);
  EXPECT_EQ(Run(), 0);
  ASSERT_GE(atStart.size(), 13u);
  EXPECT_EQ(atStart.substr(0, 4), "\x03" "Ann");
  const int length = static_cast<unsigned char>(atStart[5]);
  EXPECT_GE(std::stoll(atStart.substr(6, size_t(length))), 7200000);
}

// A window that paints itself white all over: where it reaches past the play area, the side bars
// must cover it.
class TWhiteWindow : public TWindow {
 public:
  void Draw() override {
    TRenderer::Get()->FillRect(TRect(0, 0, GetWidth(), GetHeight()), TVec4(1, 1, 1, 1), TRenderTextureRef());
  }
};

TEST_F(GameMainRun, FullScreenOnAWideDesktopIsTheWideModeWithBlackSideBars) {
  struct Case {
    const char* what;
    uint32_t desktopWidth, desktopHeight;
    uint32_t frameWidth;
  } cases[] = {
      // The desktop lists only its own mode, as a virtual screen does: 1280 x 768 is shown scaled.
      {"16:10", 1280, 800, 1280},
      {"5:4", 1280, 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartFullScreenOn(c.desktopWidth, c.desktopHeight);
    parts = TZRGameParts();
    parts.registerWindowTypes = [](TWindowManager& manager, const std::function<void()>&) {
      auto* white = new TWhiteWindow;
      ASSERT_TRUE(manager.GetRoot()->AddChild(white, false));
      white->SetFlags(kWindowVisible);
      white->SetSize(manager.GetRoot()->GetWidth(), manager.GetRoot()->GetHeight());
    };
      setenv("VELMORA_TEST_CLOSE_AFTER_FRAMES", "3", 1);
    EXPECT_EQ(Run(), 0);
    unsetenv("VELMORA_TEST_CLOSE_AFTER_FRAMES");
    const pdx::Frame frame = presenter.LastFrame();
    ASSERT_EQ(frame.width, c.frameWidth);
    ASSERT_EQ(frame.height, 768u);
    // Full screen was reached, and so the settings keep it.
    EXPECT_EQ(SavedFullScreenFlag(), 1);
    const uint32_t bar = (c.frameWidth - 1024) / 2;
    for (uint32_t y : {0u, 400u, 767u}) {
      EXPECT_EQ(frame.At(bar, y) & 0xFFFFFF, 0xFFFFFFu) << "the play area's left edge, row " << y;
      EXPECT_EQ(frame.At(bar + 1023, y) & 0xFFFFFF, 0xFFFFFFu) << "the play area's right edge, row " << y;
      if (bar) {
        EXPECT_EQ(frame.At(0, y) & 0xFFFFFF, 0u) << "left bar, row " << y;
        EXPECT_EQ(frame.At(bar - 1, y) & 0xFFFFFF, 0u) << "left bar, row " << y;
        EXPECT_EQ(frame.At(bar + 1024, y) & 0xFFFFFF, 0u) << "right bar, row " << y;
        EXPECT_EQ(frame.At(c.frameWidth - 1, y) & 0xFFFFFF, 0u) << "right bar, row " << y;
      }
    }
    ForgetTheRun();
  }
}

TEST_F(GameMainRun, AltEnterPausesALevelAndSwitchesTheWideFullScreenToTheStandardWindow) {
  // On the 1280-wide desktop no window of the wide width fits, so the display stays full screen
  // at first; on the larger one it makes that window, and the game then its standard one. With a
  // level on the screen the pause window opens first; without one nothing pauses.
  struct Case {
    uint32_t desktopWidth, desktopHeight;
    bool level;
  };
  for (const Case& c : {Case{1280, 800, true}, Case{1920, 1080, true}, Case{1280, 800, false}}) {
    SCOPED_TRACE(testing::Message() << c.desktopWidth << (c.level ? " in a level" : " in the menu"));
    StartFullScreenOn(c.desktopWidth, c.desktopHeight);
    int pauses = 0;
    parts = TZRGameParts();
    if (c.level)
      parts.registerWindowTypes = [](TWindowManager& manager, const std::function<void()>&) {
        auto* game = new TWindow;
        game->SetName("GameWindow");
        ASSERT_TRUE(manager.GetRoot()->AddChild(game, false));
      };
    parts.showPauseWindow = [&pauses] { ++pauses; };
      plat::WindowEvent altEnter;
    altEnter.type = plat::WindowEvent::kKeyDown;
    altEnter.key = plat::vk::kReturn;
    altEnter.modifiers = plat::WindowEvent::kAlt;
    events.Push(altEnter);
    setenv("VELMORA_TEST_CLOSE_AFTER_FRAMES", "3", 1);
    EXPECT_EQ(Run(), 0);
    unsetenv("VELMORA_TEST_CLOSE_AFTER_FRAMES");
    EXPECT_EQ(pauses, c.level ? 1 : 0);
    EXPECT_EQ(presenter.LastFrame().width, 1024u);
    EXPECT_EQ(SavedFullScreenFlag(), 0);  // windowed, and so it starts next time
    ForgetTheRun();
  }
}

// A session's end saves without asking; where the progress or the settings could not be saved,
// the log and standard error say so and the exit status is not 0.
TEST_F(GameMainRun, AnEndSignalSavesAndEndsTheGameWithoutAsking) {
  struct Case {
    bool saves, settingsWritten;
    const char* says;
    int exit;
  } cases[] = {
      {true, true, "The session asks the game to end; the progress is saved and the game ends", 0},
      {false, true, "ended at the session's request, but the progress and profiles could not be saved", 1},
      {true, false, "ended at the session's request, but the settings could not be saved", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    int asked = 0, saved = 0;
    parts = TZRGameParts();
    parts.showQuitGameWindow = [&asked] { ++asked; };
    parts.saveBeforeEnd = [&saved, &c] {
      ++saved;
      // From here on the disk takes nothing, where the case says so.
      if (!c.settingsWritten)
        plat::DurableFile::SetFaultHook([](plat::DurableFile::Step, const std::string&) { return ENOSPC; });
      return c.saves;
    };
      // The signal came before the loop, and a close request with it: neither may ask the player.
    plat::InstallEndSignals();
    raise(SIGTERM);
    plat::WindowEvent close;
    close.type = plat::WindowEvent::kClose;
    events.Push(close);
    TDebugLogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), c.exit);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    plat::DurableFile::SetFaultHook(nullptr);
    plat::ResetEndSignals();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(log.Contains(c.says));
    EXPECT_EQ(stderrText.find(c.says) != std::string::npos, c.exit != 0) << stderrText;
    // The settings are written at shut-down, as after a player's Quit.
    EXPECT_EQ(std::filesystem::exists(user / "settings.cfg"), c.settingsWritten);
    std::filesystem::remove(user / "settings.cfg");
    TSettings::Instance().Clear();
  }
}

TEST_F(GameMainRun, WithoutItsScreensTheGameEndsSayingWhyAndStillShutsDown) {
  TDebugLogCapture log;
  EXPECT_EQ(Run(false), 1);
  EXPECT_TRUE(log.Contains("scripts/mainloop.lua did not run"));
  ASSERT_GE(gSteps.size(), 3u);
  EXPECT_EQ(std::find(gSteps.begin(), gSteps.end(), "mainloop")[1], "loop:end");
  EXPECT_EQ(gSteps.back(), "statics:released");
  EXPECT_EQ(TZRGameSettings::Get(), nullptr);
}

TEST_F(GameMainRun, ConfigureFrameworkNamesTheGame) {
  ConfigureFramework();
  struct Case {
    const char *key, *value;
  } cases[] = {{"gamename", "Velmora"},
               {"publisher", "Orvanta"},
               {"utf8mode", "1"},
               {"automergemask", "1"},
               {"verbosedebug", "1"},
               {"hittestchildren", "1"},
               {"tsgamehandle", "Velmora Game"},
               {"tsgamemodename1", "marrowgate_gamemode1"},
               {"tsgamemodename2", "marrowgate_gamemode2"},
               {"tsgamemedalname1", "marrowgate_medal1"},
               {"tsgamemedalname2", "marrowgate_medal2"}};
  for (const Case& c : cases) EXPECT_STREQ(GetConfig(c.key, "(unset)").CStr(), c.value) << c.key;
  // The key is the asset tree's setting, not the program's.
  EXPECT_STREQ(GetConfig("encryptionkey", "(unset)").CStr(), "(unset)");
}

}  // namespace
