// The options screen's script functions: saving, the full-screen toggle and mute.
#include "game/shell/screens/tmodoptions.h"

#include "core/script/lua/lua.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/screens/shellscript.h"

namespace {

int ScriptSaveOptions(lua_State*) {
  TMOD_Options::SaveOptions();
  return 0;
}
// The options window the function was bound to is its upvalue; it unbinds as it goes.
int ScriptToggleFullScreen(lua_State* L) {
  auto* options = BoundOwner<TMOD_Options>(L);
  lua_pushboolean(L, !options || options->ToggleFullScreen() ? 1 : 0);
  return 1;
}
int ScriptToggleSoundMute(lua_State*) {
  if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->ToggleMute();
  return 0;
}

}  // namespace

void TMOD_Options::BindScriptFunctions() {
  BindWindowFunctions(this, {{"SaveOptions", ScriptSaveOptions},
                             {"ToggleFullScreen", ScriptToggleFullScreen},
                             {"ToggleSoundMute", ScriptToggleSoundMute}});
}
