// The player chooser: the profile list handed to its script, and the keyboard kept on its name field.
#include "game/shell/screens/tmodchooseplayer.h"

#include <algorithm>

#include "core/ui/tbutton.h"
#include "core/ui/ttextedit.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/shellscript.h"

TMOD_ChoosePlayer::TMOD_ChoosePlayer() { BindScriptFunctions(); }

TMOD_ChoosePlayer::~TMOD_ChoosePlayer() { UnbindWindowFunctions(this); }

std::unique_ptr<TWindow> TMOD_ChoosePlayer::Create() { return std::make_unique<TMOD_ChoosePlayer>(); }

void TMOD_ChoosePlayer::PostInit(const TWindowStyle& style) {
  TWindow::PostInit(style);
  ShowPageOf(TZRProfileManager::Get().GetCurrentIndex());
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

TString TMOD_ChoosePlayer::MakePlayerChoicesText(int first) {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  const int n = profiles.GetCount();
  TString names = "{";
  for (int i = std::max(first, 0); i < std::min(n, first + kMaxShown); ++i) {
    names += ScriptStringLiteral(profiles.GetName(i));
    names += ",";
  }
  names += "}";
  TString text = TString::Format("UpdatePlayerChoices( %d, %d, ", profiles.GetCurrentIndex(), n);
  text += names;
  text += first > 0 ? TString::Format(", { first = %d } )", first) : TString(", {} )");
  return text;
}

void TMOD_ChoosePlayer::SetPlayerChoices() {
  // A page emptied by a deletion gives way to the last page there is.
  const int n = TZRProfileManager::Get().GetCount();
  if (first_ >= n) first_ = n > 0 ? (n - 1) / kMaxShown * kMaxShown : 0;
  RunShellText(MakePlayerChoicesText(first_));
}

void TMOD_ChoosePlayer::ShowPageOf(int index) {
  first_ = index > 0 ? index / kMaxShown * kMaxShown : 0;
}

void TMOD_ChoosePlayer::TurnPage(int step) {
  const int n = TZRProfileManager::Get().GetCount();
  const int last = n > 0 ? (n - 1) / kMaxShown * kMaxShown : 0;
  first_ = std::clamp(first_ + step * kMaxShown, 0, last);
}

// The slots show the profiles of the page in list order, so a slot's number and the page's start
// give its profile: the label is only what the slot shows (a name written so that its mark-up
// characters show).
TString TMOD_ChoosePlayer::GetCurrentSelectedProfile() {
  for (int i = 0; i < kMaxShown; ++i) {
    auto* button = dynamic_cast<TButton*>(FindChild(TString::Format("button%d", i)));
    if (button && button->GetToggleState()) return TZRProfileManager::Get().GetName(first_ + i);
  }
  return TString();
}
