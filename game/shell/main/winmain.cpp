// The game's entry point: stores the settings that name the game, then hands the process to the
// framework with the game's main function, the screens and the play plugged into it.
#include <cstdio>
#include <string>
#include <vector>

#include "game/testhooks/teststateprobe.h"
#include "game/play/playparts.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/screens/shellscreens.h"
#include "game/shell/main/shellwindowsystem.h"
#include "win32/platform/frameworkmain.h"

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
  InstallShellWindowSystem();
  TZRGameParts parts;
  auto flow = InstallShellScreens(parts);
  InstallTestStateProbe(InstallPlayParts(parts, flow));
  TFrameworkOptions options;
  options.arguments = arguments;
  return FrameworkMain(options, [&parts](TPlatform* platform, const char*) { return GameMain(platform, parts); });
}
