// The main menu's script functions: the lamp, the welcome line, pausing, a new player and the
// menu music.
#include "game/shell/screens/tmodmainmenu.h"

#include "core/script/scriptbind.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/sound/tzrgamesound.h"

namespace {

int ScriptSwitchLight(lua_State* L) {
  BoundOwner<TMOD_MainMenu>(L)->SwitchLight();
  return 0;
}
int ScriptSetWelcomeName(lua_State* L) {
  BoundOwner<TMOD_MainMenu>(L)->SetWelcomeName();
  return 0;
}
int ScriptPause(lua_State* L) {
  BoundOwner<TMOD_MainMenu>(L)->SetPaused(true);
  return 0;
}
int ScriptResume(lua_State* L) {
  BoundOwner<TMOD_MainMenu>(L)->SetPaused(false);
  return 0;
}
int ScriptCreateNewUser(lua_State* L) {
  const TString name = ScriptArgToStr(L, 1);
  if (TZRProfileManager::Get().Add(name))
    if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->SetCurrProfile(name);
  return 0;
}
int ScriptPlayMenuMusic(lua_State*) {
  GetGameSound().PlayMusic(TMOD_MainMenu::kMenuMusic, true);
  return 0;
}

}  // namespace

void TMOD_MainMenu::BindScriptFunctions() {
  BindWindowFunctions(this, {{"SwitchLight", ScriptSwitchLight},
                             {"SetWelcomeName", ScriptSetWelcomeName},
                             {"Pause", ScriptPause},
                             {"Resume", ScriptResume},
                             {"CreateNewUser", ScriptCreateNewUser},
                             {"PlayMenuMusic", ScriptPlayMenuMusic}});
}
