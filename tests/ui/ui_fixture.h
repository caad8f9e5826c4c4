// Shared fixture of the window tests: a fake clock, a placement-recording renderer, a window manager
// with its root screen, a script state for style tables, and a probe window that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptbind.h"
#include "core/script/tluatable.h"
#include "core/script/tscript.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "tests/support/placementrecorder.h"

namespace uitest {

// A global of the state as text: "nil", "true"/"false", or the value as a string.
inline std::string Global(lua_State* L, const char* name)
{
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  std::string value = lua_isnil(L, -1) ? "nil"
                      : lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                                                        : ScriptArgToStr(L, -1).CStr();
  lua_pop(L, 1);
  return value;
}

// Every call lands in the shared log as "<name>:<what>"; results are set per window.
class Probe : public TWindow {
 public:
  explicit Probe(std::vector<std::string>* log, const char* name = "") : log_(log) { SetName(name); }
  ~Probe() override
  {
    if (log_) log_->push_back(Tag("destroyed"));
  }

  bool handleMouse = false;
  bool handleKeys = false;
  bool handleMessages = false;
  bool activateResult = true;
  bool keepAnimating = true;
  std::function<void()> onMouseDown;
  std::function<void()> onMouseLeave;
  std::function<bool(TMessage*)> onMessage;
  int animations = 0;

  bool OnActivate() override { return activateResult; }
  bool OnMouseDown(const TPoint& p) override
  {
    Log("down", p);
    if (onMouseDown) onMouseDown();
    return handleMouse;
  }
  bool OnMouseUp(const TPoint& p) override
  {
    Log("up", p);
    return handleMouse;
  }
  bool OnMouseMove(const TPoint& p) override
  {
    Log("move", p);
    return handleMouse;
  }
  bool OnMouseLeave() override
  {
    log_->push_back(Tag("leave"));
    if (onMouseLeave) onMouseLeave();
    return false;
  }
  bool OnKeyDown(int key, int) override
  {
    log_->push_back(Tag("key" + std::to_string(key)));
    return handleKeys;
  }
  bool OnChar(uint8_t c) override
  {
    log_->push_back(Tag(std::string("char") + static_cast<char>(c)));
    return handleKeys;
  }
  bool OnMessage(TMessage* m) override
  {
    log_->push_back(Tag(std::string("msg:") + m->GetName().CStr()));
    return onMessage ? onMessage(m) : handleMessages;
  }
  void OnSetFocus(TWindow*) override { log_->push_back(Tag("focus")); }
  bool OnTaskAnimate() override
  {
    ++animations;
    return keepAnimating;
  }
  void OnModalPopped() override { log_->push_back(Tag("popped")); }

  std::string Tag(const std::string& what) const { return std::string(GetName().CStr()) + ":" + what; }

 private:
  void Log(const char* what, const TPoint& p)
  {
    log_->push_back(Tag(std::string(what) + "@" + std::to_string(p.x) + "," + std::to_string(p.y)));
  }
  std::vector<std::string>* log_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    TPlatform::SetTimeSource([this] { return now; });
    recorder = std::make_unique<testsupport::TPlacementRecorderScope>();
    manager = std::make_unique<TWindowManager>();
    manager->SetHost(host);
    manager->SetRoot(std::make_unique<TScreen>());
    screen = manager->GetRoot();
  }
  void TearDown() override
  {
    manager.reset();
    script.reset();
    recorder.reset();
    TPlatform::SetTimeSource(nullptr);
    SetConfig("overlaymouse", "");
  }

  // A script state for style tables, made on first use.
  TScript& Script()
  {
    if (!script) script = std::make_unique<TScript>();
    return *script;
  }
  // A handle on the value of a script expression.
  std::unique_ptr<TLuaTable> Value(const std::string& expression)
  {
    TScript& s = Script();
    s.DoLuaString(("return " + expression).c_str(), -1, 1);
    return std::make_unique<TLuaTable>(s.GetState());
  }
  void Run(const std::string& text) { Script().DoLuaString(text.c_str()); }

  template <class T = Probe>
  T* Add(TWindow* parent, const char* name, TRect r)
  {
    auto* w = new T(&log, name);
    EXPECT_TRUE(parent->AddChild(w, false));
    w->MoveTo(r.left, r.top);
    w->SetSize(r.right - r.left, r.bottom - r.top);
    return w;
  }
  TModalWindow* Push(const char* name, TRect r = TRect())
  {
    auto modal = std::make_unique<TModalWindow>();
    modal->SetName(name);
    modal->MoveTo(r.left, r.top);
    modal->SetSize(r.right - r.left, r.bottom - r.top);
    return manager->PushModal(std::move(modal));
  }

  static TPlatformEvent Event(int kind, int x = 0, int y = 0, int data = 0, int modifiers = 0)
  {
    TPlatformEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.data = data;
    e.modifiers = modifiers;
    return e;
  }
  void Send(int kind, int x = 0, int y = 0, int data = 0, int modifiers = 0)
  {
    manager->HandleEvent(Event(kind, x, y, data, modifiers));
  }
  testsupport::TPlacementRecorder& Rec() { return recorder->Recorder(); }

  uint32_t now = 1000;
  std::vector<std::string> log;
  TWindowManagerHost host;
  std::unique_ptr<testsupport::TPlacementRecorderScope> recorder;
  std::unique_ptr<TScript> script;
  std::unique_ptr<TWindowManager> manager;
  TScreen* screen = nullptr;
};

} // namespace uitest
