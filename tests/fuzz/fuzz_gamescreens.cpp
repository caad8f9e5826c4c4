// Fuzz target: arbitrary bytes as a window script of the game: the framework's window types and
// functions and the game's own (the play field, fade, loading, logo, menu, chooser, options,
// credits and about windows, the game's widgets, its global script functions and the settings'
// script functions), run as the screen script and as a dialog and driven by input and frames.
// The player's files live in memory for the run; nothing is written to the disk.
#include <cstddef>
#include <cerrno>
#include <cstdint>

#include "core/ui/twindowmanager.h"
#include "fuzz_windowdriver.h"
#include "game/play/level/tzrlevel.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "game/play/playparts.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellwindowtypes.h"
#include "platform/os/durablefile.h"
#include "tests/support/memoryuserfiles.h"

using testsupport::TMemoryUserFiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  // Screens that reach the game's own profiles or settings file find the disk closed.
  plat::DurableFile::SetFaultHook([](plat::DurableFile::Step, const std::string&) { return EACCES; });
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  TZRGameSettingsHost host;
  host.files = &files;
  host.profiles = &profiles;
  TZRGameSettings::Create(host);
  // A bare level for the play field (no panel, rooms or overlays), and the screens' flow over it.
  auto level = std::make_shared<TZRLevel>();
  auto flow = std::make_shared<TZRScreenFlow>(PlayFlowHost(level));
  fuzzwindows::RunWindowScript(data, size, [flow](TWindowManager& manager, lua_State* L) {
    RegisterShellWindowTypes(manager, flow);
    RegisterGameScriptFunctions(L, *flow);
    TZRGameSettings::RegisterScriptFunctions(L);
  });
  TZRGameSettings::Destroy();
  level.reset();
  TZRProfileManager::Get().Clear();
  return 0;
}
