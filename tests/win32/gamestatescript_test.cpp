// Tests of the game-state functions as scripts call them.
#include <gtest/gtest.h>

#include <string>

#include "core/base/tgamestate.h"
#include "core/base/tmastervolume.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "win32/gamestatescript.h"

namespace {

// Declines every state change, so a 'mute' set while this handler is registered still reaches the
// fall-back, and answers yes to every restart query.
class TRestartHandler : public TGameStateHandler {
 public:
  bool OnStateChanged(const char*, const char*) override { return false; }
  bool IsRestartRequested() override { return true; }
};

class GameStateScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    // The hook has to be in place before the first GetGameState, because that call makes the state
    // and so runs the registration on L.
    ASSERT_NE(L, nullptr);
    // The window script registers the functions when the game state is made.
    SetGameStateCreatedHook([this](TGameState&) { RegisterGameStateScriptFunctions(L); });
    ASSERT_NE(GetGameState(), nullptr);
  }
  void TearDown() override {
    DeleteGameState();
    // The hook's lambda holds this fixture's pointer, so it must be cleared before the fixture
    // goes away.
    SetGameStateCreatedHook({});
    SetMasterVolumeControl(nullptr);
    lua_close(L);
  }

  // A failed ASSERT returns from this helper only; the calling test carries on with its next line.
  void Run(const char* code) { ASSERT_EQ(lua_dostring(L, code), 0) << code; }

  // A global as text ("nil", "true"/"false" for booleans).
  std::string Global(const char* name) {
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string text;
    // lua_tostring gives null for nil and booleans, which std::string cannot take, so both are
    // sorted out first; a global holding a table must not be read here.
    if (lua_isnil(L, -1))
      text = "nil";
    else if (lua_isboolean(L, -1))
      text = lua_toboolean(L, -1) ? "true" : "false";
    else
      text = std::string(lua_tostring(L, -1), lua_strlen(L, -1));
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = nullptr;
};

TEST_F(GameStateScriptTest, SetAndGetStateConvertArgumentsLikeEveryBinding) {
  // '++n' adds one to state n and ignores the second argument, so two calls leave 2. The number 12
  // serves as the name "12", while a table value or a missing name ends up as empty text.
  Run("_SetState('++n', 'ignored') _SetState('++n') a = GetState('n')\n"
      "b = GetState('never') c = (b == '')\n"
      "_SetState(12, 3.5) d = GetState(12)\n"
      "_SetState('t', {}) e = GetState('t') f = GetState()");
  EXPECT_EQ(Global("a"), "2");
  EXPECT_EQ(Global("b"), "");
  EXPECT_EQ(Global("c"), "true");  // a string, not nil
  EXPECT_EQ(Global("d"), "3.5");
  EXPECT_EQ(Global("e"), "");
  EXPECT_EQ(Global("f"), "");
  EXPECT_EQ(GetGameState()->GetStoredState("12"), TString("3.5"));
}

TEST_F(GameStateScriptTest, QueriesAnswerBooleans) {
  Run("m0 = QueryMuteGame() r0 = QueryRestartMode() j0 = QueryJumpToMenu()");
  AddGameStateHandler(new TRestartHandler);
  Run("_SetState('mute', 1) m1 = QueryMuteGame() r1 = QueryRestartMode() j1 = QueryJumpToMenu()");
  EXPECT_EQ(Global("m0"), "false");
  EXPECT_EQ(Global("r0"), "false");
  EXPECT_EQ(Global("j0"), "false");
  EXPECT_EQ(Global("m1"), "true");
  EXPECT_EQ(Global("r1"), "true");
  EXPECT_EQ(Global("j1"), "false");
  EXPECT_EQ(GetMasterVolumeControl().GetMasterVolume(), 0.0f);  // the fall-back muted
}

}  // namespace
