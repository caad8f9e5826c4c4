// The game with its screens and play wired to the game's main function, for looking at the
// screens (and driving them from an event script) before the game's entry point takes them.
#include <string>
#include <vector>

#include "game/play/playparts.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/screens/shellscreens.h"
#include "game/shell/main/shellwindowsystem.h"
#include "win32/platform/frameworkmain.h"

int main(int argc, char** argv) {
  ConfigureFramework();
  InstallShellWindowSystem();
  TZRGameParts parts;
  InstallPlayParts(parts, InstallShellScreens(parts));
  TFrameworkOptions options;
  options.arguments = std::vector<std::string>(argv + 1, argv + argc);
  options.skipHarness = true;
  return FrameworkMain(options, [&parts](TPlatform* platform, const char*) { return GameMain(platform, parts); });
}
