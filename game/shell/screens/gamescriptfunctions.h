// The game's global script functions, which the screens' scripts call: the transitions of the
// screen flow, the menu's questions about the player and the last level, and two helpers.
#pragma once

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"

class TZRScreenFlow;

// CloseFade, EnableButton, CloseGameToMenu, PlaySfx, QuitGame and ShowQuitGameWindow as script
// globals of the state (the window script's when null), over the flow given, and the screens' own
// helpers: HasCurrentPlayer (a stored profile is current), ProgressSaved (whether the last return
// from a level to the menu wrote the progress), GameFinished (the last level has just ended; once)
// and PlainText (a text as mark-up that shows it as it is). The flow must outlive the state.
void RegisterGameScriptFunctions(lua_State* L, TZRScreenFlow& flow);

// A fade window by name closes (with its fade unless atOnce is "true"), then runs the script.
void CloseFade(const TString& name, const TString& script, const TString& atOnce);
void EnableButton(const TString& name, bool enabled);
