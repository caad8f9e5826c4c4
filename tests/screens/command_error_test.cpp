// A screen's command that fails stops the screens' script; the error is one log line naming its
// file and line, and the game goes back to a working main menu.
#include <filesystem>

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/tluafunction.h"
#include "core/ui/tmessage.h"
#include "game/shell/main/screenrecovery.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

TEST_F(ScreenTest, FailingCommandIsLoggedAndTheMenuComesBack) {
  TZRScreenRecovery recovery;
  lua_State* L = ws->GetState();
  // The screens as the game's flow runs them: a menu layer waiting for its messages, whose
  // command (defined in a screen file, its error on line 3) fails.
  const std::string text = "gCommands = {}\n"
                           "gCommands.broken = function()\n"
                           "  NoSuchFunction()\n"
                           "end\n"
                           "gCommands.fine = function() gFine = (gFine or 0) + 1 end\n"
                           "function MenuFlow() return function()\n"
                           "  gMenus = (gMenus or 0) + 1\n"
                           "  local id = PushModal('menu' .. gMenus)\n"
                           "  WaitForCloseMessage(id)\n"
                           "end end\n";
  ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "@scripts/broken.lua"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  ws->DoLuaString("return MenuFlow()");
  ASSERT_TRUE(ws->IsSuspended());
  EXPECT_FALSE(recovery.RestartIfStopped(manager.get()));  // a waiting script is left alone
  // A dialog the menu opened, above it.
  ws->DoLuaString("PushModal('dialog')");
  ASSERT_EQ(manager->GetTopModal()->GetName(), TString("dialog"));
  auto command = [&](const char* name) {
    lua_pushstring(L, "gCommands");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    ws->QueueMessage(nullptr, std::make_unique<TLuaFunction>(L));
  };

  TDebugLogCapture log;
  command("broken");
  EXPECT_FALSE(ws->IsSuspended());
  bool named = false;
  for (const std::string& line : log.Lines())
    named = named || (line.find("scripts/broken.lua:3:") != std::string::npos && line.find("NoSuchFunction") != std::string::npos);
  EXPECT_TRUE(named) << "no log line names scripts/broken.lua:3";

  EXPECT_TRUE(recovery.RestartIfStopped(manager.get()));
  EXPECT_TRUE(ws->IsSuspended());
  EXPECT_EQ(Global("gMenus"), "2");
  // Only the new menu is above the root; the stopped script's layers are gone.
  ASSERT_NE(manager->GetTopModal(), nullptr);
  EXPECT_EQ(manager->GetTopModal()->GetName(), TString("menu2"));
  manager->PopModal();
  EXPECT_EQ(manager->GetTopModal(), manager->GetRoot());
  ws->DoLuaString("PushModal('menu2')");
  // The menu answers again.
  command("fine");
  EXPECT_EQ(Global("gFine"), "1");
  EXPECT_TRUE(ws->IsSuspended());
  EXPECT_FALSE(recovery.RestartIfStopped(manager.get()));

  // A menu that fails each time it is opened is not restarted for ever.
  int restarts = 0;
  for (int i = 0; i < 20; ++i) {
    command("broken");
    if (recovery.RestartIfStopped(manager.get())) ++restarts;
  }
  EXPECT_LT(restarts, 20);
  EXPECT_GT(restarts, 0);
}


// A button's command calling native code whose text opens a dialog: the dialog waits in the
// screens' script (after the command), instead of failing to yield through the native call.
TEST_F(ScreenTest, NativeTextThatWaitsRunsAfterTheCommandInTheScreensScript) {
  RunTexts(true);
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(MG_SOURCE_DIR);
  ScanAssetFolder(MG_SOURCE_DIR "/assets", "assets/");
  ws->DoLuaString("ReadFile('scripts/screens.lua')");
  std::filesystem::current_path(here);
  Build("Window{ name = 'mainmenu' }");
  ws->DoLuaString("PlaySfx = function() end Pause = function() end Resume = function() gResumed = 1 end "
                  "function DoModal(file) gDialog = file WaitForMessage() gDialog = 'closed' end "
                  "gQuit = function() ShowQuitGameWindow() gAfter = 1 end "
                  "gNext = function() gNextRan = 1 end");
  ws->DoLuaString("return function() while true do WaitForMessage() end end");
  ASSERT_TRUE(ws->IsSuspended());
  lua_State* L = ws->GetState();
  auto command = [&](const char* name) {
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    ws->QueueMessage(nullptr, std::make_unique<TLuaFunction>(L));
  };
  TDebugLogCapture log;
  command("gQuit");
  EXPECT_EQ(Global("gAfter"), "1");
  EXPECT_EQ(Global("gDialog"), "scripts/yesno_quit.lua");
  EXPECT_TRUE(ws->IsSuspended());
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  command("gNext");  // the dialog's own wait takes it, and the dialog closes
  EXPECT_EQ(Global("gNextRan"), "1");
  EXPECT_EQ(Global("gDialog"), "closed");
  EXPECT_EQ(Global("gResumed"), "1");
  EXPECT_FALSE(log.Contains("yield")) << "a wait failed";
}

}  // namespace
}  // namespace screentest
