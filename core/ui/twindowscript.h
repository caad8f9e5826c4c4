// TWindowScript: the window system's script host; window creators by type, the build stack, message hand-over.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "core/script/tluafunction.h"
#include "core/script/tscript.h"
#include "core/ui/twindow.h"

class TMessage;
class TWindowStyle;

// What the window functions need of the widget classes (text windows and buttons), which
// install it as they land; without it those functions find no text window and no button.
struct TWidgetScriptHooks {
  bool (*isText)(TWindow* window) = nullptr;
  TString (*getText)(TWindow* window) = nullptr;
  void (*setText)(TWindow* window, const TString& text) = nullptr;
  bool (*isButton)(TWindow* window) = nullptr;
  // The button's descendant text window named "label", or null.
  TWindow* (*buttonLabel)(TWindow* button) = nullptr;
  void (*setCommand)(TWindow* button, std::unique_ptr<TLuaFunction> command) = nullptr;
  bool (*getToggle)(TWindow* button) = nullptr;
  void (*setToggle)(TWindow* button, bool on) = nullptr;
};

class TWindowScript : public TScript {
 public:
  // Wait states: a resume failed; created; parked in some other yield; waiting for a message.
  enum : int { kWaitFailed = 0, kWaitCreated = 1, kWaitOther = 2, kWaitMessage = 3 };

  // With null, opens a new interpreter state. Binds the window functions and the message
  // metatable and runs the screen prelude.
  explicit TWindowScript(lua_State* state = nullptr);
  ~TWindowScript() override;

  // A due tick resumes the waiting script without a message (a timeout).
  bool Tick() override;
  // Resumes a script that waits for a message with (nil, closure); true when the closure ran.
  // A script parked anywhere else is not resumed (false: the caller runs the closure itself).
  bool ResumeWithClosure() override;

  // Defines the script creator function of that name and keeps the factory.
  void RegisterWindowType(const TString& name, TWindowFactory factory);
  TWindowFactory FindWindowType(const TString& name) const;

  // Build stack: the back is the parent of the next window a script creates (not owned).
  void ResetBuildStack(TWindow* window);
  void PushBuildWindow(TWindow* window);
  void PopBuildWindow();
  TWindow* GetBuildWindow() const { return build_.empty() ? nullptr : build_.back(); }
  const std::vector<TWindow*>& GetBuildStack() const { return build_; }
  // Attaches to the window being built, initialises from the style and becomes the window being built.
  bool AddCreatedWindow(std::unique_ptr<TWindow> window, const TWindowStyle& style);
  // Forgets a window that is going away.
  void WindowDestroyed(TWindow* window);

  // Hands a message and/or a command to the script; true when the script took them at once.
  bool QueueMessage(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command);

  int GetWaitState() const { return waitState_; }
  void SetWaitState(int state) { waitState_ = state; }
  uint8_t GetLabelLookup() const { return labelLookup_; }
  void SetLabelLookup(uint8_t on) { labelLookup_ = on; }
  // Stops and frees the script's movie; no movie player exists on this platform.
  void CloseMovie() {}

  static void SetWidgetHooks(const TWidgetScriptHooks& hooks);
  static const TWidgetScriptHooks& GetWidgetHooks();

  // Label helpers of the window functions, also used by native code.
  static TString TagHotKey(const TString& keyText, const TString& label, const TString& unused);
  // The label without its first "&", and the "@" key text of the byte after it.
  static void StripKeyFromLabel(const TString& label, TString* stripped, TString* key);

  // The window functions (bound as script globals of the same names).
  void PostCreate(TLuaTable* description, const TString& typeName);
  TString GetLabel(const TString& name);
  void RegisterHotkeyFn(const TString& key, const TString& button);
  void SetLabel(const TString& name, const TString& text);
  TString TagHotKeyFn(const TString& key, const TString& label, const TString& unused);
  void SetBitmapFn(const TString& name, const TString& image, float scale);
  void SetPosition(const TString& name, int x, int y);
  int SetCommand(lua_State* L);
  int StripKeyFromLabelFn(lua_State* L);
  void SetWindowName(const TString& name);
  void FillRectFn(TLuaTable* rect, TLuaTable* colour);
  uint32_t GetTimer();
  void DoSelectLayer(int layer);
  bool EnableWindow(const TString& name, bool on);
  bool GetButtonToggleState(const TString& name);
  void SetButtonToggleState(const TString& name, bool on);
  void PopWindow();
  void RealSetFocus(const TString& name);
  bool StringToClipboard(const TString& text);
  void UpdateWindow();
  TString PushModalFn(const TString& name);
  void ClearModalChildren();
  int GetWindowDepth();
  void DoPopModal(const TString& text);
  int HandleGetMessage(lua_State* L);
  int GenericCreate(lua_State* L);
  TMessage* CreateCloseMessage();
  int PostMessageFn(lua_State* L);
  int PostMessageToParent(lua_State* L);
  TString GetStringFn(const TString& label, const TString& p1, const TString& p2, const TString& p3,
                      const TString& p4, const TString& p5);
  bool StartMovie(const TString& file, bool loop, bool blocker);
  bool IsMoviePlaying();
  void StopMovie();
  bool ImageLoaded(const TString& name);
  void DestroyWindow(const TString& name);
  void DoFitToChildren();

 private:
  void BindFunctions();
  // Resumes the parked script with the top nargs values; the wait state follows what it does next.
  int ResumeScript(int nargs);
  // Appends the value on top of the stack (popped) to the global queue of that name.
  void AppendToQueue(const char* queue);
  // Pushes the script value of a message; the script owns a plain message from then on.
  void PushMessageValue(std::unique_ptr<TMessage> message);
  int PostWrapped(lua_State* L, bool toParent);
  TWindow* FindInTopModal(const TString& name) const;

  std::vector<TWindow*> build_;
  std::map<TString, TWindowFactory> types_;
  int waitState_ = kWaitCreated;
  uint8_t labelLookup_ = 0;
};
