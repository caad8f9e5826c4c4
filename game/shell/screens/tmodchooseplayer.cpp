// The player chooser's script functions.
#include "game/shell/screens/tmodchooseplayer.h"

#include <algorithm>

#include "core/script/scriptbind.h"
#include "core/ui/tbutton.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"

namespace {

int ScriptSetPlayerChoices(lua_State* L) {
  BoundOwner<TMOD_ChoosePlayer>(L)->SetPlayerChoices();
  return 0;
}
int ScriptGetCurrentSelectedProfile(lua_State* L) {
  LuaPushString(L, BoundOwner<TMOD_ChoosePlayer>(L)->GetCurrentSelectedProfile());
  return 1;
}
int ScriptDeleteProfile(lua_State* L) {
  TZRProfileManager::Get().Delete(ScriptArgToStr(L, 1));
  return 0;
}
int ScriptAddProfile(lua_State* L) {
  const TString name = ScriptArgToStr(L, 1);
  // A refused name (empty, taken, too long) selects nothing.
  if (TZRProfileManager::Get().Add(name))
    if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->SetCurrProfile(name);
  return 0;
}
int ScriptCurrProfileChangeName(lua_State* L) {
  const TString old = BoundOwner<TMOD_ChoosePlayer>(L)->GetCurrentSelectedProfile();
  TZRProfileManager::Get().Rename(old, ScriptArgToStr(L, 1));
  return 0;
}

}  // namespace

TMOD_ChoosePlayer::TMOD_ChoosePlayer() : script_(ShellWindowScript()) {
  lua_State* L = ShellScriptState();
  BindWindowFunction(L, "SetPlayerChoices", ScriptSetPlayerChoices, this);
  BindWindowFunction(L, "GetCurrentSelectedProfile", ScriptGetCurrentSelectedProfile, this);
  BindWindowFunction(L, "DeleteProfile", ScriptDeleteProfile, this);
  BindWindowFunction(L, "AddProfile", ScriptAddProfile, this);
  BindWindowFunction(L, "CurrProfileChangeName", ScriptCurrProfileChangeName, this);
}

TMOD_ChoosePlayer::~TMOD_ChoosePlayer() { UnbindWindowFunctions(this); }

std::unique_ptr<TWindow> TMOD_ChoosePlayer::Create() { return std::make_unique<TMOD_ChoosePlayer>(); }

void TMOD_ChoosePlayer::PostInit(const TWindowStyle& style) {
  TWindow::PostInit(style);
  SetPlayerChoices();
}

TString TMOD_ChoosePlayer::MakePlayerChoicesText() {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  const int n = profiles.GetCount();
  TString names = "{";
  for (int i = 0; i < std::min(n, kMaxShown); ++i) {
    names += ScriptStringLiteral(profiles.GetName(i));
    names += ",";
  }
  names += "}";
  TString text = TString::Format("UpdatePlayerChoices( %d, %d, ", profiles.GetCurrentIndex(), n);
  text += names;
  text += ", {} )";
  return text;
}

void TMOD_ChoosePlayer::SetPlayerChoices() {
  RunShellText(MakePlayerChoicesText());
}

TString TMOD_ChoosePlayer::GetCurrentSelectedProfile() {
  for (int i = 0; i < kMaxShown; ++i) {
    auto* button = dynamic_cast<TButton*>(FindChild(TString::Format("button%d", i)));
    if (button && button->GetToggleState()) return button->GetLabel();
  }
  return TString();
}
