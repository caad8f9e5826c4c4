// The game's global script functions.
#include "game/shell/screens/gamescriptfunctions.h"

#include "core/base/debuglog.h"
#include "core/render/ttextlayout.h"
#include "core/script/scriptbind.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/widgets/tguiwidgets.h"

namespace {

// The flow the functions were registered with, kept as their upvalue.
TZRScreenFlow& Flow(lua_State* L) {
  // Upvalue 1 is the bare address RegisterGameScriptFunctions pushed. Lua neither owns nor checks
  // it, so a function calling this must be registered with that upvalue.
  return *static_cast<TZRScreenFlow*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int ScriptCloseFade(lua_State* L) {
  CloseFade(ScriptArgToStr(L, 1), ScriptArgToStr(L, 2), ScriptArgToStr(L, 3));
  return 0;
}
int ScriptEnableButton(lua_State* L) {
  // Lua's truth rules apply: nil, false or a missing argument disables the button, while 0 and an
  // empty string enable it.
  EnableButton(ScriptArgToStr(L, 1), lua_toboolean(L, 2) != 0);
  return 0;
}
int ScriptCloseGameToMenu(lua_State* L) {
  Flow(L).CloseGameToMenu();
  return 0;
}
int ScriptPlaySfx(lua_State* L) {
  const TString name = ScriptArgToStr(L, 1);
  if (name.Length()) GetGameSound().PlayEffect(name);
  return 0;
}
int ScriptQuitGame(lua_State* L) {
  Flow(L).QuitGame();
  return 0;
}
int ScriptShowQuitGameWindow(lua_State* L) {
  Flow(L).ShowQuitGameWindow();
  return 0;
}

int ScriptHasCurrentPlayer(lua_State* L) {
  lua_pushboolean(L, HasCurrentPlayer() ? 1 : 0);
  return 1;
}
// Answered once: the menu asks right after the level has closed.
int ScriptProgressSaved(lua_State* L) {
  TZRScreenFlow& flow = Flow(L);
  // Pushed before ForgetLeaving sets the answer back to true; in the other order a failed save
  // would be reported as saved.
  lua_pushboolean(L, flow.WasProgressSavedOnLeaving() ? 1 : 0);
  flow.ForgetLeaving();
  return 1;
}
int ScriptGameFinished(lua_State* L) {
  lua_pushboolean(L, Flow(L).TakeGameFinished() ? 1 : 0);
  return 1;
}
int ScriptPlainText(lua_State* L) {
  LuaPushString(L, MarkupLiteral(ScriptArgToStr(L, 1)));
  return 1;
}

// The screens' own log line (a screen file that failed, with its file and line).
int ScriptLogScreenError(lua_State* L) {
  // The message is an argument and not the format, so a percent sign in it is printed as it
  // stands.
  DebugLog("%s", ScriptArgToStr(L, 1).CStr());
  return 0;
}

// The player's notice on a damaged or unreadable profiles or settings file, once; nil otherwise.
int ScriptGetUserFileNotice(lua_State* L) {
  // Taking the notice marks the reports as told, so the script has to keep the text if it needs it
  // again.
  const TString notice = TakeUserFileNotice();
  if (notice.Length() > 0)
    lua_pushlstring(L, notice.CStr(), size_t(notice.Length()));
  else
    lua_pushnil(L);
  return 1;
}

struct SScriptFunction {
  const char* name;
  lua_CFunction function;
};
// Each entry becomes a script global of that name. All are given the flow as upvalue, whether they
// use it or not.
constexpr SScriptFunction kFunctions[] = {
    {"CloseFade", ScriptCloseFade},
    {"EnableButton", ScriptEnableButton},
    {"CloseGameToMenu", ScriptCloseGameToMenu},
    {"PlaySfx", ScriptPlaySfx},
    {"QuitGame", ScriptQuitGame},
    {"ShowQuitGameWindow", ScriptShowQuitGameWindow},
    {"LogScreenError", ScriptLogScreenError},
    {"GetUserFileNotice", ScriptGetUserFileNotice},
    {"HasCurrentPlayer", ScriptHasCurrentPlayer},
    {"ProgressSaved", ScriptProgressSaved},
    {"PlainText", ScriptPlainText},
    {"GameFinished", ScriptGameFinished},
};

}  // namespace

void RegisterGameScriptFunctions(lua_State* L, TZRScreenFlow& flow) {
  // With neither a given state nor a window script nothing is registered and no error is raised,
  // so the window script has to exist before a call with null.
  if (!L) L = ShellScriptState();
  if (!L) return;
  for (const SScriptFunction& f : kFunctions) {
    // The name goes first as the key. lua_pushcclosure takes the light userdata off the stack as
    // its one upvalue, and lua_settable pops name and function, so each round leaves the stack
    // level.
    lua_pushstring(L, f.name);
    lua_pushlightuserdata(L, &flow);
    lua_pushcclosure(L, f.function, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

void CloseFade(const TString& name, const TString& script, const TString& atOnce) {
  auto* fade = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName(name));
  // A missing window and one of another type both end here, and the script is then not run.
  if (!fade) return;
  // Only the exact text "true" skips the fade.
  if (atOnce == "true")
    fade->CloseAtOnce(script);
  else
    fade->CloseWithFade(script);
}

void EnableButton(const TString& name, bool enabled) {
  auto* button = dynamic_cast<TGUI_MenuButton*>(FindScreenWindowByName(name));
  if (!button) return;
  if (enabled) button->SelectLayer(0);
  button->SetEnabled(enabled);
}
