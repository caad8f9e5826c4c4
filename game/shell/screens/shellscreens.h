// The screens' side of the game's main function.
#pragma once

#include <memory>

class TZRScreenFlow;
struct TZRGameParts;

// The screens' hooks of the game's main function: window types, script functions, the quit and
// pause windows, the save when the session ends the game and the snapshots after a display change,
// all over one screen flow made here for the run and answered; the play fills its host.
std::shared_ptr<TZRScreenFlow> InstallShellScreens(TZRGameParts& parts);
