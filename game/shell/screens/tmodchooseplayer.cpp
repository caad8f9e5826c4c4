// The player chooser's script functions.
#include "game/shell/screens/tmodchooseplayer.h"

#include <algorithm>

#include "core/script/scriptbind.h"
#include "core/ui/tbutton.h"
#include "core/ui/ttextedit.h"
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
  if (added)
    if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->SetCurrProfile(name);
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

namespace {

class TFirstTextEdit : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override {
    if (auto* edit = dynamic_cast<TTextEdit*>(window); edit && edit->IsVisibleInTree()) found = edit;
    if (!found) window->VisitChildren(*this);
    return !found;
  }
  TTextEdit* found = nullptr;
};

}  // namespace

void TMOD_ChoosePlayer::OnSetFocus(TWindow* previous) {
  TGUI_FadeWindow::OnSetFocus(previous);
  TFirstTextEdit spider;
  VisitChildren(spider);
  if (TWindowManager* manager = GetWindowManager(); manager && spider.found) manager->SetFocus(spider.found);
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

// The slots show the first profiles in list order, so a slot's number is its profile's: the
// label is only what the slot shows (a name written so that its mark-up characters show).
TString TMOD_ChoosePlayer::GetCurrentSelectedProfile() {
  for (int i = 0; i < kMaxShown; ++i) {
    auto* button = dynamic_cast<TButton*>(FindChild(TString::Format("button%d", i)));
    if (button && button->GetToggleState()) return TZRProfileManager::Get().GetName(i);
  }
  return TString();
}
