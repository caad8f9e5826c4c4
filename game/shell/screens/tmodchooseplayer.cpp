// The player chooser: the profile list handed to its script, and the keyboard kept on its name field.
#include "game/shell/screens/tmodchooseplayer.h"

#include <algorithm>

#include "core/ui/tbutton.h"
#include "core/ui/ttextedit.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/shellscript.h"

TMOD_ChoosePlayer::TMOD_ChoosePlayer() : script_(ShellWindowScript()) { BindScriptFunctions(); }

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
