// The game's entry point: stores the settings that name the game, then hands the process to the
// framework with the game's main function and its message loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/shellwindowsystem.h"
#include "game/shell/testclosehook.h"
#include "game/shell/tzrgamecursors.h"
#include "win32/platform/frameworkmain.h"

namespace {

void ConfigureFramework() {
  SetConfig("gamename", "Velmora");
  SetConfig("publisher", "Velmora");
  SetConfig("utf8mode", "1");
  // The cheat-code key is the build's to give; a build without one has no cheat codes.
  if (const char* key = std::getenv("VELMORA_ENCRYPTION_KEY")) SetConfig("encryptionkey", key);
  InstallShellWindowSystem();
}

int GameMain(TPlatform* platform, const char*) {
  platform->SetDisplayMode(800, 600, IsEnabled("fullscreen"));
  TZRGameCursors::Instance().Want(-1);
  TZRGameCursors::Instance().Apply();
  TWindowManager* wm = platform->GetWindowManager();
  TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
  if (!script || !script->RunScript("scripts/mainloop.lua")) {
    // Without its screen the game would show an empty window for ever.
    const TString log = DebugLogGetPath();
    DebugLog("GameMain: scripts/mainloop.lua did not run");
    std::fprintf(stderr, "velmora: scripts/mainloop.lua is missing or failed to run (%s%s)\n",
                 log.Length() ? "the log is " : "no log is kept", log.CStr());
    return 1;
  }
  TTestCloseHook testClose;
  // One record across the loop: the pump fills every field, only y and the modifiers start clear.
  TPlatformEvent event;
  for (;;) {
    event.y = 0;
    event.modifiers = 0;
    platform->GetEvent(&event);
    if (event.kind == TPlatformEvent::kQuit) break;
    if (event.kind == TPlatformEvent::kCloseRequested) {
      // The game's quit window belongs to the game shell; until it exists, closing ends the game.
      platform->Quit(0);
    }
    if (event.kind == TPlatformEvent::kFullScreenToggled) SetConfig("fullscreen", platform->IsFullScreen() ? "1" : "0");
    if (wm) wm->HandleEvent(event);
    testClose.AfterEvent(*platform, wm);
  }
  return testClose.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      std::fputs(CommandLineHelp(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("Velmora %s\n", FrameworkVersion());
      return 0;
    }
  }
  ConfigureFramework();
  TFrameworkOptions options;
  options.arguments = arguments;
  return FrameworkMain(options, &GameMain);
}
