// The window script functions: the screen scripts' access to the window tree, bound as globals of the window script.
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/scriptbind.h"
#include "core/ui/timage.h"
#include "core/ui/tlayeredwindow.h"
#include "core/ui/tluamessagewrapper.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "core/ui/twindowstyle.h"

namespace {

// Binds native functions to script globals so that screen scripts can build, query and change the
// window tree. Functions that act on what is already shown search the top modal window or walk up
// its parents, while those used during construction act on the back of the build stack. A build
// runs in order: GenericCreate creates a window and makes it the one being built, PostCreate and
// the other build functions work on it, and PopWindow takes it off again. Text windows and buttons
// are reached through the installed widget hooks. HandleGetMessage parks the script by yielding
// it, and PostWrapped sends script messages through the window manager.
int Utf8Length(unsigned char lead)
{
  // The thresholds are tested from the highest down, so 0xE2 gives 3. ASCII and continuation bytes
  // both give 1, which keeps a scan moving even through malformed text.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Folds ASCII letters alone and leaves other bytes as they are, so the result does not depend on a
// locale and bytes of multi-byte characters are not altered.
char FoldCase(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

TString ScriptGetConfig(const TString& key, const TString& fallback)
{
  return GetConfig(key, fallback);
}

bool ScriptIsEnabled(const TString& key)
{
  return IsEnabled(key);
}

TMessage* ScriptCreateNamedMessage(int kind, const TString& name)
{
  return new TMessage(kind, name);
}

const TWidgetScriptHooks& Widgets()
{
  return TWindowScript::GetWidgetHooks();
}

// A null window and a hook that is not installed both answer false, so callers can pass a failed
// lookup straight in.
bool IsText(TWindow* w)
{
  return w && Widgets().isText && Widgets().isText(w);
}

bool IsButton(TWindow* w)
{
  return w && Widgets().isButton && Widgets().isButton(w);
}

// The windows of the modal chain, top first, each searched for the name.
template <class F>
void ForEachInChain(const TString& name, F&& visit)
{
  // Each window of the chain contributes at most one match, the one its FindChild returns. The
  // visitor returns false to stop the walk and true to go on to the parent.
  TWindowManager* wm = GetWindowManager();
  for (TWindow* m = wm ? wm->GetTopModal() : nullptr; m; m = m->GetParent())
    if (TWindow* found = m->FindChild(name, -1))
      if (!visit(found)) return;
}

} // namespace

void TWindowScript::BindFunctions()
{
  // The quoted names are what the scripts call, and several differ from the method behind them,
  // such as "PushModal" for PushModalFn. Methods that take a lua_State read their own arguments
  // and return the number of results they pushed.
  lua_State* L = GetState();
  ScriptBindMethod(L, "PostCreate", this, &TWindowScript::PostCreate);
  ScriptBindMethod(L, "GetLabel", this, &TWindowScript::GetLabel);
  ScriptBindMethod(L, "_RegisterHotkey", this, &TWindowScript::RegisterHotkeyFn);
  ScriptBindMethod(L, "SetLabel", this, &TWindowScript::SetLabel);
  ScriptBindMethod(L, "TagHotKey", this, &TWindowScript::TagHotKeyFn);
  ScriptBindMethod(L, "_SetBitmap", this, &TWindowScript::SetBitmapFn);
  ScriptBindMethod(L, "SetPosition", this, &TWindowScript::SetPosition);
  ScriptBindMethod(L, "SetCommand", this, &TWindowScript::SetCommand);
  ScriptBindMethod(L, "StripKeyFromLabel", this, &TWindowScript::StripKeyFromLabelFn);
  ScriptBindMethod(L, "SetWindowName", this, &TWindowScript::SetWindowName);
  ScriptBindMethod(L, "FillRect", this, &TWindowScript::FillRectFn);
  ScriptBindMethod(L, "GetTimer", this, &TWindowScript::GetTimer);
  ScriptBindFunction(L, "GetConfig", &ScriptGetConfig);
  ScriptBindFunction(L, "IsEnabled", &ScriptIsEnabled);
  ScriptBindMethod(L, "DoSelectLayer", this, &TWindowScript::DoSelectLayer);
  ScriptBindMethod(L, "EnableWindow", this, &TWindowScript::EnableWindow);
  ScriptBindMethod(L, "GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
  ScriptBindMethod(L, "SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
  ScriptBindMethod(L, "PopWindow", this, &TWindowScript::PopWindow);
  ScriptBindMethod(L, "RealSetFocus", this, &TWindowScript::RealSetFocus);
  ScriptBindMethod(L, "StringToClipboard", this, &TWindowScript::StringToClipboard);
  ScriptBindMethod(L, "UpdateWindow", this, &TWindowScript::UpdateWindow);
  ScriptBindMethod(L, "PushModal", this, &TWindowScript::PushModalFn);
  ScriptBindMethod(L, "ClearModalChildren", this, &TWindowScript::ClearModalChildren);
  ScriptBindMethod(L, "GetWindowDepth", this, &TWindowScript::GetWindowDepth);
  ScriptBindMethod(L, "DoPopModal", this, &TWindowScript::DoPopModal);
  ScriptBindMethod(L, "HandleGetMessage", this, &TWindowScript::HandleGetMessage);
  ScriptBindMethod(L, "GenericCreate", this, &TWindowScript::GenericCreate);
  ScriptBindFunction(L, "CreateNamedMessage", &ScriptCreateNamedMessage);
  ScriptBindMethod(L, "CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
  ScriptBindMethod(L, "PostMessage", this, &TWindowScript::PostMessageFn);
  ScriptBindMethod(L, "PostMessageToParent", this, &TWindowScript::PostMessageToParent);
  ScriptBindMethod(L, "_GetString", this, &TWindowScript::GetStringFn);
  ScriptBindMethod(L, "StartMovie", this, &TWindowScript::StartMovie);
  ScriptBindMethod(L, "IsMoviePlaying", this, &TWindowScript::IsMoviePlaying);
  ScriptBindMethod(L, "StopMovie", this, &TWindowScript::StopMovie);
  ScriptBindMethod(L, "ImageLoaded", this, &TWindowScript::ImageLoaded);
  ScriptBindMethod(L, "DestroyWindow", this, &TWindowScript::DestroyWindow);
  ScriptBindMethod(L, "DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

// Gives null when there is no manager, no modal window or no match. Windows that belong only to
// lower layers are not searched; ForEachInChain is for those.
TWindow* TWindowScript::FindInTopModal(const TString& name) const
{
  TWindowManager* wm = GetWindowManager();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->FindChild(name, -1) : nullptr;
}

void TWindowScript::PostCreate(TLuaTable* description, const TString&)
{
  // The style is a temporary over the description, so PostInit can rely on it only during the
  // call. This has to run before PopWindow, or another window would be at the back of the build
  // stack.
  if (TWindow* w = GetBuildWindow()) w->PostInit(TWindowStyle(description));
}

TString TWindowScript::GetLabel(const TString& name)
{
  TWindowManager* wm = GetWindowManager();
  // No modal window gives an empty string, but a failed lookup gives marker text: the name "ok"
  // comes back as "ok_is_not_found". A script therefore cannot take a non-empty result as proof
  // that the label exists.
  if (!wm || !wm->GetTopModal()) return TString();
  TWindow* w = FindInTopModal(name);
  if (!w) return name + "_is_not_found";
  if (IsText(w)) return Widgets().getText(w);
  if (IsButton(w)) {
    TWindow* label = Widgets().buttonLabel ? Widgets().buttonLabel(w) : nullptr;
    return label && Widgets().getText ? Widgets().getText(label) : TString();
  }
  return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowScript::RegisterHotkeyFn(const TString& key, const TString& button)
{
  TWindowManager* wm = GetWindowManager();
  // An empty key registers nothing. The button is passed on by name and is not looked up here.
  if (key.Length() && wm && wm->GetTopModal()) wm->GetTopModal()->RegisterHotKey(key, button);
}

void TWindowScript::SetLabel(const TString& name, const TString& text)
{
  // A button's text lives in its label child, so the text goes there. Unlike GetLabel, a name that
  // matches nothing or another kind of window is ignored silently.
  TWindow* w = FindInTopModal(name);
  if (IsText(w)) {
    Widgets().setText(w, text);
  } else if (IsButton(w) && Widgets().buttonLabel && Widgets().setText) {
    if (TWindow* label = Widgets().buttonLabel(w)) Widgets().setText(label, text);
  }
}

TString TWindowScript::TagHotKey(const TString& keyText, const TString& label, const TString&)
{
  // Underlines the first place in the label where the key occurs: key text "@x" with label "Exit"
  // gives "E<u>x</u>it". Without a key or a match the label comes back unchanged.
  const int n = keyText.Length();
  if (n == 0) return label;
  // The key is the text's last whole character, matched and wrapped whole; a stray byte of a
  // multi-byte sequence matches nothing.
  auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  int start = n - 1;
  while (start > 0 && continuation(keyText.CharAt(start))) --start;
  // The lead byte must announce exactly the bytes that remain. For a text ending in 0xC3 0xA9,
  // start is n - 2 and the length 2 fits, so both bytes form the key; otherwise only the last byte
  // is used.
  const bool whole = start < n - 1 && static_cast<unsigned char>(keyText.CharAt(start)) >= 0xC0 &&
                     Utf8Length(static_cast<unsigned char>(keyText.CharAt(start))) == n - start;
  if (!whole) start = n - 1;
  const TString key = keyText.Substr(start);
  const int keyLength = key.Length();
  if (keyLength == 1 && continuation(key.CharAt(0))) return label;
  const int labelLength = label.Length();
  // Only character starts can match, so the tags never land inside a sequence.
  for (int i = 0; i < labelLength; i += Utf8Length(static_cast<unsigned char>(label.CharAt(i)))) {
    // Once the key no longer fits in the rest of the label no later start can match, and stopping
    // here keeps the comparison inside the label.
    if (i + keyLength > labelLength) break;
    bool match = true;
    for (int k = 0; k < keyLength && match; ++k) {
      const char a = label.CharAt(i + k), b = key.CharAt(k);
      // A one-byte key matches either case of an ASCII letter. A longer key must match byte for
      // byte, so its case matters.
      match = keyLength == 1 ? FoldCase(a) == FoldCase(b) : a == b;
    }
    if (!match) continue;
    // The length comes from the label's own lead byte. It is cut at the label's end when the last
    // sequence is incomplete, so that the closing tag follows whatever is left.
    int length = Utf8Length(static_cast<unsigned char>(label.CharAt(i)));
    if (i + length > labelLength) length = labelLength - i;
    // The tagged character is copied from the label, not from the key, so key "s" with "Save"
    // gives "<u>S</u>ave" and keeps the capital.
    return label.Substr(0, i) + "<u>" + label.Substr(i, length) + "</u>" + label.Substr(i + length);
  }
  return label;
}

TString TWindowScript::TagHotKeyFn(const TString& key, const TString& label, const TString& unused)
{
  return TagHotKey(key, label, unused);
}

void TWindowScript::StripKeyFromLabel(const TString& label, TString* stripped, TString* key)
{
  *stripped = label;
  *key = TString();
  // Only the first "&" counts: "R&un" gives the label "Run" and the key "@u". Without one the
  // label is copied as it is and the key stays empty.
  const int at = label.FindChar('&');
  if (at < 0) return;
  const unsigned char next = static_cast<unsigned char>(label.CharAt(at + 1));
  // The key holds a single byte, so the lead byte of a multi-byte character gives no key. The "&"
  // is removed even then.
  if (at + 1 < label.Length() && next < 0xC0) *key = TString("@") + static_cast<char>(next);
  stripped->Erase(at, 1);
}

int TWindowScript::StripKeyFromLabelFn(lua_State* L)
{
  TString stripped, key;
  // The label is the last argument, whatever comes before it. The script receives two results,
  // first the stripped label and then the key.
  StripKeyFromLabel(ScriptArgToStr(L, lua_gettop(L)), &stripped, &key);
  LuaPushString(L, stripped);
  LuaPushString(L, key);
  return 2;
}

void TWindowScript::SetBitmapFn(const TString& name, const TString& image, float scale)
{
  TWindow* w = FindInTopModal(name);
  // The class check has to come before the cast, since the name may belong to any kind of window;
  // other kinds are left alone.
  if (w && w->IsKindOf(&TImage::ClassId)) static_cast<TImage*>(w)->SetImage(TTexture::Get(image, 0), scale);
}

void TWindowScript::SetPosition(const TString& name, int x, int y)
{
  TWindow* w = FindInTopModal(name);
  if (!w) return;
  TWindow* parent = w->GetParent();
  // Width and height are local copies for the geometry calculation. Only px and py are applied
  // afterwards, so the window moves but keeps its size.
  int32_t width = w->GetWidth(), height = w->GetHeight();
  int32_t px = x, py = y;
  TWindow::ApplyAxisGeometry(px, width, parent ? parent->GetWidth() : 0, parent != nullptr, false, false, false);
  TWindow::ApplyAxisGeometry(py, height, parent ? parent->GetHeight() : 0, parent != nullptr, false, false, false);
  w->MoveTo(px, py);
}

int TWindowScript::SetCommand(lua_State* L)
{
  const TString name = ScriptArgToStr(L, 1);
  TWindow* w = FindInTopModal(name);
  // The name is the first argument and the function the last. Anything else in the last place
  // leaves the button's present command untouched.
  if (!IsButton(w) || !Widgets().setCommand || !lua_isfunction(L, lua_gettop(L))) return 0;
  // TLuaFunction is built from the value on top of the stack, so a copy is pushed for it.
  lua_pushvalue(L, lua_gettop(L));
  Widgets().setCommand(w, std::make_unique<TLuaFunction>(L));
  return 0;
}

void TWindowScript::SetWindowName(const TString& name)
{
  if (TWindow* w = GetBuildWindow()) w->SetName(name);
}

void TWindowScript::FillRectFn(TLuaTable* rect, TLuaTable* colour)
{
  TWindowManager* wm = GetWindowManager();
  if (!wm || !wm->GetRoot() || !rect || !colour) return;
  // Missing entries read as 0, so a colour table with three numbers gets 0 as its fourth
  // component.
  TRect r(luaL_num2int(rect->GetNumberAt(1, 0)), luaL_num2int(rect->GetNumberAt(2, 0)),
          luaL_num2int(rect->GetNumberAt(3, 0)), luaL_num2int(rect->GetNumberAt(4, 0)));
  TVec4 c(static_cast<float>(colour->GetNumberAt(1, 0)), static_cast<float>(colour->GetNumberAt(2, 0)),
          static_cast<float>(colour->GetNumberAt(3, 0)), static_cast<float>(colour->GetNumberAt(4, 0)));
  TRect clip;
  // The part of the rectangle inside the root window is both the clip and the filled area. The
  // push and the pop of the clip must stay paired around the fill.
  clip.Intersect(r, wm->GetRoot()->GetRect());
  TRenderer* renderer = TRenderer::Get();
  renderer->PushClipRect(clip);
  renderer->FillRect(clip, c, TRenderTextureRef());
  renderer->PopClipRect();
}

uint32_t TWindowScript::GetTimer()
{
  return TPlatform::GetTimer();
}

void TWindowScript::DoSelectLayer(int layer)
{
  TWindow* w = GetBuildWindow();
  // Does nothing unless the window being built is a layered one, so the script must call it before
  // that window is popped.
  if (w && w->IsKindOf(&TLayeredWindow::ClassId)) static_cast<TLayeredWindow*>(w)->SelectLayer(layer);
}

bool TWindowScript::EnableWindow(const TString& name, bool on)
{
  TWindow* found = nullptr;
  // The match nearest the top of the chain wins, and returning false ends the walk there.
  // Same-named windows in lower layers keep their state.
  ForEachInChain(name, [&found](TWindow* w) {
    found = w;
    return false;
  });
  if (!found) return false;
  if (on) {
    // Enabling here means showing: only the kWindowVisible bit changes and the other flags are
    // kept.
    found->SetFlags(found->GetFlags() | kWindowVisible);
  } else {
    found->SetFlags(found->GetFlags() & ~kWindowVisible);
    // A button that gets hidden is told that the mouse has left it, whether or not the mouse was
    // over it.
    if (IsButton(found)) found->OnMouseLeave();
  }
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
  return true;
}

bool TWindowScript::GetButtonToggleState(const TString& name)
{
  bool on = false;
  ForEachInChain(name, [&on](TWindow* w) {
    // The topmost match decides alone. If it is not a button the answer is false, even when a
    // lower layer holds a button of that name.
    on = IsButton(w) && Widgets().getToggle && Widgets().getToggle(w);
    return false;
  });
  return on;
}

void TWindowScript::SetButtonToggleState(const TString& name, bool on)
{
  ForEachInChain(name, [on](TWindow* w) {
    if (IsButton(w) && Widgets().setToggle) Widgets().setToggle(w, on);
    // Returning true keeps the walk going, so the state is set on the matching button of each
    // layer, whereas GetButtonToggleState reads the topmost match only.
    return true;
  });
}

void TWindowScript::PopWindow()
{
  PopBuildWindow();
}

void TWindowScript::RealSetFocus(const TString& name)
{
  TWindowManager* wm = GetWindowManager();
  TWindow* built = GetBuildWindow();
  if (!wm) return;
  // The search starts at the window being built, not at the top modal window. A name that is not
  // found there, or an empty build stack, passes null to SetFocus.
  wm->SetFocus(built ? built->FindChild(name, -1) : nullptr);
}

bool TWindowScript::StringToClipboard(const TString& text)
{
  TPlatform* platform = TPlatform::GetInstance();
  return platform && platform->StringToClipboard(text);
}

void TWindowScript::UpdateWindow()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

TString TWindowScript::PushModalFn(const TString& name)
{
  TWindowManager* wm = GetWindowManager();
  if (!wm) return TString();
  auto modal = std::make_unique<TModalWindow>();
  modal->SetName(name);
  // The manager takes ownership of the layer; the script gets only its id string, which is empty
  // when nothing was pushed.
  TModalWindow* pushed = wm->PushModal(std::move(modal));
  return pushed ? pushed->GetIdString() : TString();
}

void TWindowScript::ClearModalChildren()
{
  TWindowManager* wm = GetWindowManager();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  if (!top) return;
  // The layer's tasks go before its children, so none of them is left on the layer once its
  // content has been deleted.
  top->DeleteAllTasks();
  ChildrenDelete::DeleteChildrenOf(top);
  // A layer shrinks so that the next content fits it anew; the root screen keeps the display's
  // size, which every window centred on it measures against.
  if (top == wm->GetRoot()) return;
  top->SetSize(0, 0);
  top->MoveTo(0, 0);
}

int TWindowScript::GetWindowDepth()
{
  TWindowManager* wm = GetWindowManager();
  int depth = 0;
  // Counts the top modal window and each of its ancestors: a top window with one parent gives 2,
  // and no modal window gives 0.
  for (TWindow* w = wm ? wm->GetTopModal() : nullptr; w; w = w->GetParent()) ++depth;
  return depth;
}

void TWindowScript::DoPopModal(const TString& text)
{
  TWindowManager* wm = GetWindowManager();
  if (!wm) return;
  // Popping down to the root screen would leave the program without a screen. Refusals are
  // logged, never raised: an error would end the screen script that asked.
  const TWindow* root = wm->GetRoot();
  // The text may be a name or an id string, so the root is compared by both before anything is
  // popped.
  if (root && (root->GetName() == text || root->GetIdString() == text)) {
    DebugLog("DoPopModal: the root screen cannot be popped; nothing popped");
    return;
  }
  wm->PopModalsTo(text);
}

int TWindowScript::HandleGetMessage(lua_State* L)
{
  // A single number is a timeout: the due Tick then resumes the script without a message. Any
  // other call cancels the schedule, so an earlier timeout cannot end this wait.
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER)
    Schedule(ScriptArgToInt(L, 1), true, true, false);
  else
    Cancel();
  // The state must be set before the yield, because ResumeWithClosure resumes only a script that
  // waits for a message.
  waitState_ = kWaitMessage;
  lua_pushliteral(L, "gYieldResult");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // The global gYieldResult is the one value handed to whoever resumed the script. The yield has
  // to be the returned expression, as Lua requires of a C function.
  return lua_yield(L, 1);
}

int TWindowScript::GenericCreate(lua_State* L)
{
  if (!lua_istable(L, 1)) {
    DebugLog("GenericCreate: a description table is expected, not a %s value; nothing created",
             lua_typename(L, lua_type(L, 1)));
    return 0;
  }
  // The table handle is built from the top of the stack, hence the copy. It is declared before the
  // style that reads through it and so outlives it.
  lua_pushvalue(L, 1);
  auto description = std::make_unique<TLuaTable>(L);
  TWindowStyle style(description.get());
  // The type name goes through the style lookup, so a default style can supply it. A type that was
  // not registered creates nothing and logs nothing.
  TWindowFactory factory = FindWindowType(style.GetString("typename", TString()));
  if (!factory) return 0;
  std::unique_ptr<TWindow> window = factory();
  // The new window becomes the one being built, so later creations become its children until the
  // script calls PopWindow.
  if (window) AddCreatedWindow(std::move(window), style);
  return 0;
}

TMessage* TWindowScript::CreateCloseMessage()
{
  TWindow* w = GetBuildWindow();
  // The message carries the id of the window being built, so it must be created while that window
  // is still on the build stack; otherwise the id is empty or another window's.
  return new TMessage(kCloseWindow, w ? w->GetIdString() : TString());
}

int TWindowScript::PostWrapped(lua_State* L, bool toParent)
{
  // The message is the last argument. A call without one is logged and posts nothing, and no error
  // is raised in the script.
  const int slot = lua_gettop(L);
  TMessage* carried = slot > 0 ? ScriptArgToMessage(L, slot) : nullptr;
  if (!carried) {
    DebugLog("%s: a message is expected; nothing posted", toParent ? "PostMessageToParent" : "PostMessage");
    return 0;
  }
  TWindowManager* wm = GetWindowManager();
  if (!wm) return 0;
  if (!carried->IsTargetAlive()) {
    DebugLog("PostMessage: message '%s' names a window that no longer exists; dropped", carried->GetName().CStr());
    return 0;
  }
  // The wrapper is given the script value on top of the stack and the native pointer read from the
  // same slot; both must stand for the same message.
  lua_pushvalue(L, slot);
  auto wrapper = std::make_unique<TLuaMessageWrapper>(L, carried);
  if (toParent) {
    TModalWindow* top = wm->GetTopModal();
    // The target is the parent of the top modal window, and null when there is no such parent.
    wrapper->SetTarget(top ? top->GetParent() : nullptr);
  }
  wm->PostMessage(std::move(wrapper));
  return 0;
}

int TWindowScript::PostMessageFn(lua_State* L)
{
  return PostWrapped(L, false);
}

int TWindowScript::PostMessageToParent(lua_State* L)
{
  return PostWrapped(L, true);
}

TString TWindowScript::GetStringFn(const TString& label, const TString& p1, const TString& p2, const TString& p3,
                                   const TString& p4, const TString& p5)
{
  // A leading "#" marks literal text: "#Play" returns "Play" without a table lookup, and the
  // parameters are not used.
  if (label.CharAt(0) == '#') return label.Substr(1);
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  // Without a string table the label itself is returned, so the screen still has some text to
  // show.
  return strings ? strings->GetString(label, p1, p2, p3, p4, p5) : label;
}

bool TWindowScript::StartMovie(const TString& file, bool, bool)
{
  // The false result tells the script that nothing plays, so it need not wait for an end. An empty
  // file name is not worth a log line.
  if (file.Length()) DebugLog("StartMovie: no movie player on this platform; '%s' not played", file.CStr());
  return false;
}

bool TWindowScript::IsMoviePlaying()
{
  return false;
}

void TWindowScript::StopMovie() {}

bool TWindowScript::ImageLoaded(const TString& name)
{
  TWindow* w = FindInTopModal(name);
  // False covers a missing window, a window that is not an image and an image without a texture;
  // the script cannot tell them apart.
  return w && w->IsKindOf(&TImage::ClassId) && static_cast<TImage*>(w)->GetTexture() != nullptr;
}

void TWindowScript::DestroyWindow(const TString& name)
{
  TWindowManager* wm = GetWindowManager();
  TWindow* built = GetBuildWindow();
  TWindow* w = built ? built->FindChild(name, -1) : nullptr;
  if (!w || !wm) return;
  // A window that holds a layer of the modal stack (the root screen above all) stays.
  for (TModalWindow* m : wm->GetModalStack()) {
    // Destroying an ancestor of a layer, or the layer itself, would take away a window that the
    // modal stack still lists, so the whole request is refused.
    if (w->Contains(m)) {
      DebugLog("DestroyWindow: '%s' holds a layer of the modal stack and cannot be destroyed; it stays",
               name.CStr());
      return;
    }
  }
  if (!w->GetParent()) return;
  // The window leaves the tree at once and is then handed to the manager's delete queue. Its
  // parent is needed for the first step, which is why a window without one is left alone above.
  w->GetParent()->RemoveChild(w);
  wm->QueueDelete(w);
}

void TWindowScript::DoFitToChildren()
{
  // Fits the back of the build stack, so the children must already have been created and popped
  // when the script calls this.
  if (TWindow* w = GetBuildWindow()) w->FitToChildren();
}
