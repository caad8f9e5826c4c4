// The screens' side of the game's main function.
#include "game/shell/screens/shellscreens.h"

#include "game/shell/main/gamemain.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/screens/shellwindowtypes.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tzrnoticebanner.h"

// Makes the run's screen flow and wires it into the game's main function through the hooks in
// parts. Window types and script functions are chained behind hooks set earlier, while the other
// hooks are simply replaced. The lambdas that use the flow share its ownership, so it lives as
// long as one of them does.
std::shared_ptr<TZRScreenFlow> InstallShellScreens(TZRGameParts& parts) {
  auto flow = std::make_shared<TZRScreenFlow>();
  // Hooks set before (the play's) run first.
  auto types = parts.registerWindowTypes;
  // Holds a copy of the earlier hook; reading it from parts at call time would find this lambda
  // and recurse.
  parts.registerWindowTypes = [types, flow](TWindowManager& manager, const std::function<void()>& refresh) {
    if (types) types(manager, refresh);
    RegisterShellWindowTypes(manager, flow, refresh);
  };
  auto functions = parts.registerScriptFunctions;
  parts.registerScriptFunctions = [functions, flow] {
    if (functions) functions();
    lua_State* L = ShellScriptState();
    RegisterGameScriptFunctions(L, *flow);
    TZRGameSettings::RegisterScriptFunctions(L);
  };
  parts.showQuitGameWindow = [flow] { flow->ShowQuitGameWindow(); };
  parts.showPauseWindow = [flow] { flow->ShowPauseWindow(); };
  parts.saveBeforeEnd = [flow] { return flow->SaveBeforeQuit(); };
  parts.drawOverScreens = [] { DrawPlayerNotices(); };
  // Only fade windows keep a snapshot to retake; other windows are passed over.
  parts.retakeSnapshot = [](TWindow& window) {
    if (auto* fade = dynamic_cast<TGUI_FadeWindow*>(&window)) fade->TakeSnapshot();
  };
  return flow;
}
