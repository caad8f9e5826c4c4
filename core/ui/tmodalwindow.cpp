// TModalWindow: one layer of the modal stack, with its clock, task list, focus child, covering set and hot keys.
#include "core/ui/tmodalwindow.h"

#include "core/base/debuglog.h"
#include "core/ui/tmessage.h"
#include "core/ui/twindowmanager.h"

namespace {

// Implements one layer of the modal stack: it keeps the layer's tasks, focus child and hot keys,
// and turns keys and close messages into button presses or pops. Buttons are reached through three
// function pointers shared by the modal layers, which must be installed before Enter, Escape or
// hot keys can press anything. Key text passes through ParseHotKey both when registered and when
// looked up, so the two spellings meet in one map. During destruction a flag shuts out the focus
// and covering calls made by dying children.
TModalWindow::TButtonPress gPress = nullptr;
TModalWindow::TButtonSendPress gSendPress = nullptr;
TModalWindow::TFindDefault gFindDefault = nullptr;

bool HasPart(const TString& text, const char* part)
{
  return text.Find(part) >= 0;
}

} // namespace

void TModalWindow::SetButtonHooks(TButtonPress press, TButtonSendPress sendPress, TFindDefault findDefault)
{
  gPress = press;
  gSendPress = sendPress;
  gFindDefault = findDefault;
}

void TModalWindow::GetButtonHooks(TButtonPress* press, TButtonSendPress* sendPress, TFindDefault* findDefault)
{
  *press = gPress;
  *sendPress = gSendPress;
  *findDefault = gFindDefault;
}

TModalWindow::TModalWindow() : tasks_(std::make_unique<TTaskList>())
{
  AddFlagBits(kWindowModal | kWindowTakesFocus);
}

TModalWindow::~TModalWindow()
{
  // From here on the children's goodbyes (covering set, focus child) leave this layer alone.
  dying_ = true;
  if (TWindowManager* wm = GetWindowManager())
    wm->PostMessage(std::make_unique<TMessage>(kModalClosed, GetIdString()));
  // The tasks animate children: they go before the children do.
  tasks_.reset();
  // Deleted here, while this class's members still exist, because the children's goodbyes read
  // dying_.
  DeleteChildren();
  covering_.clear();
  hotKeys_.clear();
  focusChild_ = nullptr;
}

bool TModalWindow::OnActivate()
{
  clock_.Resume();
  return true;
}

void TModalWindow::PostInit(const TWindowStyle& style)
{
  FitToChildren();
  TWindow::PostInit(style);
}

void TModalWindow::AddTask(std::unique_ptr<TTask> task)
{
  // Once the destructor has dropped the list, a task handed in is simply destroyed on return.
  if (tasks_) tasks_->AddTask(std::move(task));
}

void TModalWindow::RunTasks(int phase)
{
  if (tasks_) tasks_->Run(phase);
}

void TModalWindow::DeleteAllTasks()
{
  if (tasks_) tasks_->DeleteAll();
}

void TModalWindow::SetFocusChild(TWindow* window)
{
  if (dying_) return;
  focusChild_ = window;
  TWindowManager* wm = GetWindowManager();
  // Focus moves at once only if the layer itself holds it; otherwise the child is remembered until
  // OnSetFocus passes focus on.
  if (wm && wm->GetFocus() == this && window) wm->SetFocus(window);
}

void TModalWindow::SetCoveringChild(TWindow* child, bool covers)
{
  if (dying_) return;
  if (covers)
    covering_.insert(child);
  else
    covering_.erase(child);
  // The flag mirrors the set: with two covering children, removing one leaves the layer covering.
  uint32_t flags = GetFlags();
  SetFlags(covering_.empty() ? (flags & ~kWindowCovers) : (flags | kWindowCovers));
}

void TModalWindow::OnSetFocus(TWindow* previous)
{
  // A focus child equal to the layer would make SetFocus call back here without end.
  if (!focusChild_ || focusChild_ == this) return;
  TWindowManager* wm = GetWindowManager();
  if (!wm) return;
  // SetFocus calls the new focus window's OnSetFocus.
  wm->SetFocus(focusChild_);
  (void)previous;
}

bool TModalWindow::OnMessage(TMessage* message)
{
  if (!message || message->GetKind() != kCloseWindow) return false;
  // A close message without a name is consumed but pops nothing.
  if (!message->GetName().Length()) return true;
  if (TWindowManager* wm = GetWindowManager()) wm->PopModalsTo(message->GetName());
  return true;
}

bool TModalWindow::OnChar(uint8_t byte)
{
  // 13 is Enter and picks the default button, 27 is Escape and picks the cancel button.
  if (byte != 13 && byte != 27) return false;
  TWindow* defaultButton = nullptr;
  TWindow* cancelButton = nullptr;
  if (gFindDefault) gFindDefault(this, &defaultButton, &cancelButton);
  TWindow* button = byte == 13 ? defaultButton : cancelButton;
  if (button && gSendPress && gSendPress(button)) return true; // the button left the tree
  TWindowManager* wm = GetWindowManager();
  // Reached when no button was found or the pressed one is still in the tree; the default action
  // then starts from the focus window, or from this layer if there is none.
  TWindow* start = wm && wm->GetFocus() ? wm->GetFocus() : this;
  start->SendMessage(std::make_unique<TMessage>(kDefaultAction, TString()));
  return true;
}

bool TModalWindow::OnKeyDown(int key, int modifiers)
{
  const char keyChar = static_cast<char>(key & 0xFF);
  if (keyChar == 0) return false;
  TString t;
  if (modifiers & 1) t += "shift-";
  if (modifiers & 2) t += "ctrl-";
  if (modifiers & 4) t += "alt-";
  t += keyChar;
  t = ParseHotKey(t);
  auto it = hotKeys_.find(t);
  if (it == hotKeys_.end()) {
    // The "@" form catches a key whatever its modifiers, but an exact combination wins: 'S' with
    // modifiers 3 is looked up as "shift-ctrl-S" first, then as "@S".
    it = hotKeys_.find(TString("@") + keyChar);
    if (it == hotKeys_.end()) return false;
  }
  TString button = it->second; // the press may change the map
  PressHotKeyButton(button);
  if (TWindowManager* wm = GetWindowManager()) wm->SetSwallowChar(true);
  return true;
}

TString TModalWindow::ParseHotKey(const TString& text)
{
  // Gives one spelling per combination: "Control-Shift-s" and "shift-ctrl-S" both become
  // "shift-ctrl-S", and "@p" becomes "@P". Only the last character counts as the key, and a lone
  // "@" is a key of its own.
  TString lower = text;
  lower.ToLower();
  const int n = lower.Length();
  if (n == 0) return TString();
  TString result;
  if (n > 1 && lower.CharAt(0) == '@') {
    result = "@";
  } else {
    if (HasPart(lower, "shift-")) result += "shift-";
    if (HasPart(lower, "ctrl-") || HasPart(lower, "control-")) result += "ctrl-";
    if (HasPart(lower, "alt-")) result += "alt-";
  }
  char last = lower.CharAt(n - 1);
  if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 'a' + 'A');
  result += last;
  return result;
}

void TModalWindow::RegisterHotKey(const TString& keyText, const TString& buttonName)
{
  TString key = ParseHotKey(keyText);
  if (!key.Length()) return;
  if (buttonName.Length())
    hotKeys_[key] = buttonName;
  else
    hotKeys_.erase(key);
}

void TModalWindow::PressHotKeyButton(const TString& buttonName)
{
  TWindow* w = FindChild(buttonName, -1);
  if (w && gPress && gPress(w)) return;
  DebugLog("ERROR: Hot key button not found. Button:'%s'", buttonName.CStr());
}
