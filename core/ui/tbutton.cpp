// TButton: the push, toggle and radio button; one image layer per state, sounds, an action and press messages.
#include "core/ui/tbutton.h"

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/render/ttexture.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tluatable.h"
#include "core/ui/timage.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "core/ui/twindowstyle.h"

namespace {

// One set of hooks serves all buttons. It is built on the first call, so it does not depend on the
// order in which static objects are set up.
TButton::TSoundHooks& SoundHooks()
{
  static TButton::TSoundHooks hooks;
  return hooks;
}

void InvalidateTree()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

// GetButtonName as a closure over the name: no button name ever becomes script text.
int ButtonNameThunk(lua_State* L)
{
  // The upvalue is the name that LuaAction::Run pushed when it made the closure.
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// Two passes over a button's siblings in creation order: pass 0 finds the start of the
// button's group, pass 1 switches the rest of that group off.
class TRadioButtonSpider : public TWindowSpider {
 public:
  explicit TRadioButtonSpider(TButton* button) : button_(button) {}
  bool Visit(TWindow* window) override
  {
    // Each mark met on the way replaces the one before, so the nearest mark at or before the
    // button wins. With siblings A (mark), B, C (mark), D, E and button D, pass 0 ends with C;
    // pass 1 then skips A and B and switches C and E off.
    if (pass == 0) {
      // The button's own mark counts: it starts a group of its own.
      if (window->GetFlags() & kWindowGroupStart) groupStart_ = window;
      return window != button_;
    }
    // Without a mark at or before the button there is no group, and the other buttons keep their
    // state.
    if (!groupStart_) return false;
    if (!started_) {
      if (window != groupStart_) return true;
      started_ = true;
    } else if (window->GetFlags() & kWindowGroupStart) {
      // The next mark starts another group, which must stay as it is.
      return false;
    }
    // Switching off never starts another spider, because SetToggleState walks the siblings only
    // when switching on.
    if (window != button_ && window->IsKindOf(&TButton::ClassId)) static_cast<TButton*>(window)->SetToggleState(false);
    return true;
  }
  int pass = 0;

 private:
  bool started_ = false;
  TWindow* groupStart_ = nullptr;
  TButton* button_;
};

bool IsUnderRoot(const TWindow* window)
{
  TWindowManager* wm = GetWindowManager();
  return wm && wm->GetRoot() && wm->GetRoot()->Contains(window);
}

} // namespace

void TButton::SetSoundHooks(TSoundHooks hooks)
{
  SoundHooks() = std::move(hooks);
}

// Four layers hold the images of a toggle or radio button; a push button fills only the first
// three.
TButton::TButton() : TLayeredWindow(4) {}

TButton::~TButton()
{
  // OnMouseMove and OnMouseDown register the button as a mouse listener when it leaves the normal
  // state, so a button destroyed in another state must still be taken off the manager's list.
  if (state_ != kStateNormal)
    if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
}

std::unique_ptr<TWindow> TButton::Create()
{
  return std::make_unique<TButton>();
}

void TButton::PlaySound(int index)
{
  // The index is a state number. Init fills only slots 1 (pressed) and 2 (rollover), so a return
  // to normal is silent.
  if (index < 0 || index > 2 || !sounds_[index] || !SoundHooks().play) return;
  SoundHooks().play(sounds_[index]);
}

void TButton::Init(const TWindowStyle& style)
{
  TWindow::Init(style);
  const TString sound = style.GetString("sound", TString());
  const TString rolloverSound = style.GetString("rolloversound", TString());
  const TString mask = style.GetString("mask", TString());
  // The type must be known before SetToggleState and the image loop below, which both depend on
  // it.
  type_ = style.GetInt("type", kPush);
  const float scale = static_cast<float>(style.GetNumber("scale", 1.0));
  const bool sendToParent = style.GetBool("sendToParent", false);
  const bool beginGroup = style.GetBool("beginGroup", false);
  const bool close = style.GetBool("close", false);
  const bool isDefault = style.GetBool("default", false);
  const bool cancel = style.GetBool("cancel", false);

  // The options go first: a group's first button switched on must already mark its group, or
  // it would switch the previous group off.
  if (beginGroup) AddFlagBits(kWindowGroupStart);
  if (sendToParent) options_ |= kSendToParent;
  if (close) options_ |= kClose;
  if (isDefault) options_ |= kDefault;
  if (cancel) options_ |= kCancel;
  if (style.GetBool("on", false)) SetToggleState(true);

  if (SoundHooks().load) {
    if (sound.Length()) sounds_[1] = SoundHooks().load(sound);
    if (rolloverSound.Length()) sounds_[2] = SoundHooks().load(rolloverSound);
  }
  if (mask.Length()) SetMask(TTexture::Get(mask, 0));

  if (std::unique_ptr<TLuaTable> graphics = style.GetTable("graphics")) {
    // A push button lists normal, pressed, rollover; the other types list off, on, rollover off,
    // rollover on. Layer i takes table entry i + 1, as Lua counts from 1.
    const int count = type_ == kPush ? 3 : 4;
    int mirror = 0;
    if (style.GetBool("hflip", false)) mirror |= 1;
    if (style.GetBool("vflip", false)) mirror |= 2;
    const bool rotate = style.GetBool("rotate", false);
    TImage* previous = nullptr;
    for (int i = 0; i < count; ++i) {
      const TString name = graphics->GetStringAt(i + 1, TString());
      SelectLayer(i);
      if (!name.Length()) {
        // An empty entry shows the image before it in this state too.
        if (previous) AddChild(previous, false);
        continue;
      }
      auto image = std::make_unique<TImage>();
      image->SetImage(TTexture::Get(name, 0), scale);
      image->SetName(TString::Format("image%d", i));
      image->SetMirror(mirror);
      image->SetRotated(rotate);
      // Ownership passes to the button only when AddChild succeeds. After a failure, previous
      // still names the last image that was added.
      if (AddChild(image.get(), true)) previous = image.release();
    }
    FitToChildren();
  }
  if (std::unique_ptr<TLuaFunction> command = style.GetFunction("command"))
    SetAction(std::make_unique<LuaAction>(std::move(command)));
  SelectLayer(kAllLayers);
}

void TButton::SetMask(const std::shared_ptr<TTexture>& texture)
{
  // The old mask goes first, so each early return leaves no mask and IsOffButton tests the
  // rectangle alone.
  mask_.clear();
  maskWidth_ = maskHeight_ = 0;
  if (!texture) return;
  const int w = texture->GetWidth();
  const int h = texture->GetHeight();
  if (w <= 0 || h <= 0) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch)) return;
  // The pitch counts pixels, not bytes, and may exceed the width; the copy is packed. With width
  // 30 and pitch 32, pixel (2, 1) is read at index 34 and stored at 32.
  if (pixels && pitch >= w) {
    mask_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        mask_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            pixels[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)];
    maskWidth_ = w;
    maskHeight_ = h;
  }
  // Reached even when the pixels were unusable, because the lock itself succeeded.
  texture->Unlock();
}

void TButton::PostInit(const TWindowStyle& style)
{
  TWindow::PostInit(style);
  SetState(kStateNormal);
}

bool TButton::OnActivate()
{
  SetState(kStateNormal);
  return true;
}

void TButton::SetState(int state)
{
  // Setting the present state again is useful: ShowState then picks the layer anew, without a
  // sound, after the on bit has changed.
  const int previous = state_;
  state_ = state;
  ShowState(state, previous);
}

void TButton::ShowState(int newState, int previousState)
{
  // The pressed sound is left out here because Press plays it, on release of the mouse button.
  // Hidden buttons make no sound.
  if (newState != previousState && newState != kStatePressed && previousState != kStateJustPressed &&
      (GetFlags() & kWindowVisible) && newState >= 0 && newState <= 2)
    PlaySound(newState);
  const int on = GetToggleState() ? 1 : 0;
  // The value -2 means that the shown layer stays, as it does for kStateJustPressed.
  int layer = -2;
  if (type_ == kPush) {
    if (newState >= 0 && newState <= 2) layer = newState;
  } else if (type_ == kToggle || type_ == kRadio) {
    // An off button shows layers 0, 1 and 2 for normal, pressed and rollover; an on button shows
    // 1, 0 and 3. While held down it thus shows the image of the opposite state.
    if (newState == kStateNormal) layer = on;
    else if (newState == kStatePressed) layer = 1 - on;
    else if (newState == kStateRollover) layer = 2 + on;
  }
  if (layer != -2) SelectLayer(layer);
}

// More than a test: when the point is off the button, OnMouseLeave has already put it back to
// normal and removed the listener by the time this returns true.
bool TButton::IsOffButton(const TPoint& point)
{
  if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight()) {
    OnMouseLeave();
    return true;
  }
  if (mask_.empty() || maskWidth_ < 1 || maskHeight_ < 1) return false;
  const float sx = static_cast<float>(GetWidth()) / static_cast<float>(maskWidth_);
  const float sy = static_cast<float>(GetHeight()) / static_cast<float>(maskHeight_);
  int mx, my;
  if (IsEnabled("fixbuttonmask")) {
    // Dividing by the scale turns window pixels into mask pixels: a window 200 wide over a mask
    // 100 wide gives sx = 2, so x = 150 reads column 75.
    mx = luaL_num2int(static_cast<float>(point.x) / sx);
    my = luaL_num2int(static_cast<float>(point.y) / sy);
  } else {
    mx = luaL_num2int(static_cast<float>(point.x) * sx);
    my = luaL_num2int(static_cast<float>(point.y) * sy);
  }
  if (mx >= 0 && my >= 0 && mx < maskWidth_ && my < maskHeight_) {
    const uint32_t c = mask_[static_cast<size_t>(my) * static_cast<size_t>(maskWidth_) + static_cast<size_t>(mx)];
    // One of the three low bytes reaching 20 makes the pixel part of the button; the top byte is
    // ignored. 0xFF101010 is off the button, 0x00140000 is on it.
    if (((c >> 16) & 0xFF) >= 20 || ((c >> 8) & 0xFF) >= 20 || (c & 0xFF) >= 20) return false;
  }
  OnMouseLeave();
  return true;
}

bool TButton::OnMouseMove(const TPoint& point)
{
  if (IsOffButton(point)) return false;
  // A pressed button stays pressed while the mouse moves over it.
  if (state_ == kStateNormal) {
    SetState(kStateRollover);
    if (TWindowManager* wm = GetWindowManager()) wm->AddMouseListener(this);
  }
  return true;
}

bool TButton::OnMouseDown(const TPoint& point)
{
  // Tested before SetState overwrites the state. From rollover the listener is already registered.
  if (state_ == kStateNormal)
    if (TWindowManager* wm = GetWindowManager()) wm->AddMouseListener(this);
  SetState(kStatePressed);
  // Called for its side effect: a press on a masked-out spot puts the button straight back to
  // normal.
  IsOffButton(point);
  return true;
}

bool TButton::OnMouseUp(const TPoint& point)
{
  // The normal state here means that the mouse left after the press, so the release must not
  // trigger anything.
  if (state_ == kStateNormal) return true;
  if (IsOffButton(point)) return true;
  // After false the button may be deleted, so no member may be touched.
  if (state_ == kStatePressed && !Press()) return true;
  // The press may have hidden the button, and a hidden one must not stay in rollover with its
  // listener registered.
  if (IsVisibleInTree())
    SetState(kStateRollover);
  else
    OnMouseLeave();
  return true;
}

bool TButton::OnMouseLeave()
{
  // Must come before SetState, which would erase the state that tells whether a listener is
  // registered.
  if (state_ != kStateNormal)
    if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
  SetState(kStateNormal);
  return true;
}

bool TButton::Press()
{
  // Calls ShowState directly, so state_ stays pressed while the messages are sent.
  ShowState(kStateJustPressed, kStatePressed);
  if (IsVisibleInTree()) PlaySound(1);
  // Read beforehand, because the action may delete the button and its members can then no longer
  // be read.
  const uint32_t serial = GetSerialId();
  if (SendPressMessages()) {
    // The button left the tree but may still exist; only then is it put back to normal.
    if (IsLive(this, serial)) OnMouseLeave();
    return false;
  }
  if (!IsLive(this, serial)) return false;
  if (type_ == kRadio) {
    // Pressing a radio button that is already on leaves it on; only a toggle flips.
    SetToggleState(true);
  } else if (type_ == kToggle) {
    options_ ^= kOn;
    SetState(state_);
  }
  TModalWindow* modal = GetParentModal();
  TWindowManager* wm = GetWindowManager();
  // If the action opened another modal window or closed this one, the button is no longer in the
  // top modal and must not go to rollover.
  if (!wm || modal != wm->GetTopModal()) {
    OnMouseLeave();
    return false;
  }
  return true;
}

bool TButton::SendPressMessages()
{
  TWindowManager* wm = GetWindowManager();
  const TString name = GetName();
  const bool sendToParent = (options_ & kSendToParent) != 0;
  if ((options_ & kClose) && wm) {
    if (TModalWindow* modal = GetParentModal()) {
      wm->PostMessage(std::make_unique<TMessage>(kCloseWindow, modal->GetIdString()));
      if (TWindowScript* script = wm->GetWindowScript()) {
        if (lua_State* L = script->GetState()) {
          // Runs protected so that a script error comes back as a status; the error message it
          // leaves on the stack is popped below.
          const int status = ScriptProtect(L, 0, 0, [&name](lua_State* s) {
            lua_pushliteral(s, "gReturnValue");
            LuaPushString(s, name);
            lua_settable(s, LUA_GLOBALSINDEX);
          });
          if (status != 0) lua_pop(L, 1);
        }
      }
    }
  }
  TWindow* target = GetParent();
  // The message then goes to the parent of the top modal window instead of the button's own
  // parent, or to a null target when there is no modal.
  if (sendToParent) {
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    target = top ? top->GetParent() : nullptr;
  }
  // Built before the action runs, since the name and parent cannot be read from a deleted button.
  auto message = std::make_unique<TMessage>(kButtonPress, name, target);
  if (!action_) {
    if (wm) wm->PostMessage(std::move(message));
    return false;
  }
  // The action is held here while it runs: a command that replaces it (SetCommand) or deletes
  // the button leaves the running one intact until it returns.
  const uint32_t serial = GetSerialId();
  std::unique_ptr<Action> running = std::move(action_);
  running->Run(this);
  const bool live = IsLive(this, serial);
  // Put back only if the action did not install a new one meanwhile.
  if (live && !action_) action_ = std::move(running);
  if (live && IsUnderRoot(this)) {
    if (wm) wm->PostMessage(std::move(message));
    return false;
  }
  // The button is deleted or out of the tree. Only the sendToParent message still goes out, as its
  // target is not the button's own parent.
  if (sendToParent && wm) wm->PostMessage(std::move(message));
  return true;
}

void TButton::SetToggleState(bool on)
{
  // One spider makes both walks, since the second needs the group start found by the first.
  // Without a parent there are no siblings to switch off.
  if (type_ == kRadio && on && GetParent()) {
    TRadioButtonSpider spider(this);
    GetParent()->VisitChildren(spider, true);
    spider.pass = 1;
    GetParent()->VisitChildren(spider, true);
  }
  if (on)
    options_ |= kOn;
  else
    options_ &= static_cast<uint8_t>(~kOn);
  SetState(state_);
  InvalidateTree();
}

void TButton::SetAction(std::unique_ptr<Action> action)
{
  action_ = std::move(action);
}

TWindow* TButton::FindLabel()
{
  TWindow* w = FindChild("label", -1);
  // The type check is what lets GetLabel and SetLabel cast the result to TText.
  return w && w != this && w->IsKindOf(&TText::ClassId) ? w : nullptr;
}

TString TButton::GetLabel()
{
  TWindow* label = FindLabel();
  return label ? static_cast<TText*>(label)->GetText() : TString();
}

void TButton::SetLabel(const TString& text)
{
  if (TWindow* label = FindLabel()) static_cast<TText*>(label)->SetText(text);
}

// Does not call the function itself: it queues the command with its message on the window script,
// after setting the global GetButtonName to return this button's name.
void TButton::LuaAction::Run(TButton* button)
{
  TWindowManager* wm = GetWindowManager();
  TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
  if (!script || !script->GetState() || !function_) return;
  auto message = std::make_unique<TMessage>(kCommandOnly, TString("LuaAction:") + button->GetName());
  lua_State* L = script->GetState();
  const TString name = button->GetName();
  const int status = ScriptProtect(L, 0, 0, [&name](lua_State* s) {
    lua_pushliteral(s, "GetButtonName");
    LuaPushString(s, name);
    lua_pushcclosure(s, &ButtonNameThunk, 1);
    lua_settable(s, LUA_GLOBALSINDEX);
  });
  if (status != 0) lua_pop(L, 1);
  function_->PushObject();
  // The queue gets a TLuaFunction of its own, so function_ stays here for the next press.
  auto command = std::make_unique<TLuaFunction>(function_->GetState());
  script->QueueMessage(std::move(message), std::move(command));
}

bool FindDefault::Visit(TWindow* window)
{
  if (window->IsKindOf(&TButton::ClassId)) {
    if (!window->IsVisibleInTree()) return true;
    auto* button = static_cast<TButton*>(window);
    if (button->GetOptions() & TButton::kDefault) defaultButton = button;
    if (button->GetOptions() & TButton::kCancel) cancelButton = button;
    // Ends the walk once both are found. Until then a later button with the same option replaces
    // the earlier one.
    return !(defaultButton && cancelButton);
  }
  // Other windows are searched through their children. The result is true even if that inner walk
  // ended early, so the next sibling is still visited.
  window->VisitChildren(*this);
  return true;
}
