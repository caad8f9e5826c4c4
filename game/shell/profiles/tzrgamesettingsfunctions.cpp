// The settings' script functions for the menus: the current player, the players' count and names,
// and saving.
#include "game/shell/profiles/tzrgamesettings.h"

#include "core/base/debuglog.h"
#include "core/script/scriptbind.h"
#include "game/shell/profiles/tzrprofilemanager.h"

namespace {

// Each goes through the settings of the moment, so that it outlives any one settings object.
void ScriptSetCurrProfile(const TString& name) {
  if (TZRGameSettings* s = TZRGameSettings::Get())
    s->SetCurrProfile(name);
  else
    DebugLog("SetCurrProfile(\"%s\"): there are no settings now; ignored", name.CStr());
}
TZRProfileManager& ScriptProfiles() {
  TZRGameSettings* s = TZRGameSettings::Get();
  return s ? s->Profiles() : TZRProfileManager::Get();
}
int ScriptGetNumUsers() { return ScriptProfiles().GetCount(); }
bool ScriptIsNameInUse(const TString& name) { return ScriptProfiles().IsNameInUse(name); }
void ScriptSaveSettings() {
  if (TZRGameSettings* s = TZRGameSettings::Get()) s->Save();
}
bool ScriptSettingsInited() {
  const TZRGameSettings* s = TZRGameSettings::Get();
  return s && s->IsInited();
}

}  // namespace

void TZRGameSettings::RegisterScriptFunctions(lua_State* L) {
  if (!L) return;
  ScriptBindFunction(L, "SetCurrProfile", &ScriptSetCurrProfile);
  ScriptBindFunction(L, "GetNumUsers", &ScriptGetNumUsers);
  ScriptBindFunction(L, "IsNameInUse", &ScriptIsNameInUse);
  ScriptBindFunction(L, "SaveSettings", &ScriptSaveSettings);
  ScriptBindFunction(L, "SettingsInited", &ScriptSettingsInited);
}
