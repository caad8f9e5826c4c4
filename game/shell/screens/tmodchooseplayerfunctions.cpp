// The player chooser's script functions: the profile list it shows, and the changes to the
// profiles that its script asks for.
#include "game/shell/screens/tmodchooseplayer.h"

#include "core/script/scriptbind.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/shellscript.h"

namespace {

int ScriptSetPlayerChoices(lua_State* L) {
  BoundOwner<TMOD_ChoosePlayer>(L)->SetPlayerChoices();
  return 0;
}
int ScriptGetCurrentSelectedProfile(lua_State* L) {
  LuaPushString(L, BoundOwner<TMOD_ChoosePlayer>(L)->GetCurrentSelectedProfile());
  return 1;
}
// The settings name the current player; after a change of who that is they follow.
void SettingsFollowCurrent() {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  if (TZRGameSettings* settings = TZRGameSettings::Get())
    settings->SetCurrProfile(profiles.GetName(profiles.GetCurrentIndex()));
}

int ScriptDeleteProfile(lua_State* L) {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  const TString name = ScriptArgToStr(L, 1);
  const bool current = profiles.GetCurrentIndex() >= 0 && profiles.GetCurrentIndex() == profiles.FindIndex(name);
  profiles.Delete(name);
  if (current) SettingsFollowCurrent();
  return 0;
}
// True when the profile was added (and became the current one).
int ScriptAddProfile(lua_State* L) {
  const TString name = ScriptArgToStr(L, 1);
  // A refused name (empty, taken, too long) selects nothing.
  const bool added = TZRProfileManager::Get().Add(name);
  if (added) {
    if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->SetCurrProfile(name);
    // The new player shows, chosen, on its page.
    BoundOwner<TMOD_ChoosePlayer>(L)->ShowPageOf(TZRProfileManager::Get().FindIndex(name));
  }
  lua_pushboolean(L, added ? 1 : 0);
  return 1;
}
// True when the chosen player was renamed; a current player keeps playing under the new name.
int ScriptCurrProfileChangeName(lua_State* L) {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  const TString old = BoundOwner<TMOD_ChoosePlayer>(L)->GetCurrentSelectedProfile();
  const bool current = profiles.GetCurrentIndex() >= 0 && profiles.GetCurrentIndex() == profiles.FindIndex(old);
  const bool renamed = profiles.Rename(old, ScriptArgToStr(L, 1));
  if (renamed && current) SettingsFollowCurrent();
  lua_pushboolean(L, renamed ? 1 : 0);
  return 1;
}

// Shows the next page (the one before for a negative number) and refreshes the slots.
int ScriptTurnPlayerPage(lua_State* L) {
  TMOD_ChoosePlayer* chooser = BoundOwner<TMOD_ChoosePlayer>(L);
  const double step = lua_tonumber(L, 1);
  chooser->TurnPage(step > 0 ? 1 : (step < 0 ? -1 : 0));
  chooser->SetPlayerChoices();
  return 0;
}

}  // namespace

void TMOD_ChoosePlayer::BindScriptFunctions() {
  BindWindowFunctions(this, {{"SetPlayerChoices", ScriptSetPlayerChoices},
                             {"GetCurrentSelectedProfile", ScriptGetCurrentSelectedProfile},
                             {"DeleteProfile", ScriptDeleteProfile},
                             {"AddProfile", ScriptAddProfile},
                             {"CurrProfileChangeName", ScriptCurrProfileChangeName},
                             {"TurnPlayerPage", ScriptTurnPlayerPage}});
}
