// The game's own chooser script on the chooser window: add a player, then play.
#include <filesystem>

#include "core/ui/tbutton.h"
#include "core/ui/twindowanim.h"
#include "game/shell/screens/tmodchooseplayer.h"
#include "screens_fixture.h"

namespace screentest {
namespace {


// Runs the game's Lua screen scripts on window objects and checks them from both sides: script
// globals read back as text, and windows looked up by name. One test adds a player in the chooser
// and closes it; the other builds a list of screens in turn. Both switch to the source directory,
// register the script functions and load scripts/screens.lua before a screen script runs.
TEST_F(ScreenTest, ChooserScriptAddsAPlayerAndCloses) {
  RunTexts(true);
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(MG_SOURCE_DIR);
  ScanAssetFolder(MG_SOURCE_DIR "/assets", "assets/");
  TZRGameSettings::RegisterScriptFunctions(ws->GetState());
  ws->DoLuaString("ReadFile('scripts/screens.lua')");
  auto modal = std::make_unique<TModalWindow>();
  modal->SetName("scripts/chooseplayer.lua");
  TModalWindow* layer = manager->PushModal(std::move(modal));
  ws->ResetBuildStack(layer);
  // pcall keeps a script error from escaping and puts its message in gErr; without an error there
  // is no message, and tostring gives the text nil.
  ws->DoLuaString("local ok, e = pcall(ReadFile, 'scripts/chooseplayer.lua') gErr = tostring(e)");
  ASSERT_EQ(Global("gErr"), "nil");
  std::filesystem::current_path(here);
  auto* chooser = Find<TMOD_ChoosePlayer>("chooser");
  ASSERT_NE(chooser, nullptr);
  ws->DoLuaString("AddProfile('Ann') SetPlayerChoices()");
  auto* first = Find<TButton>("button0");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->GetToggleState());
  EXPECT_EQ(first->GetLabel(), TString("Ann"));
  auto* play = Find<TButton>("playbutton");
  ASSERT_NE(play, nullptr);
  ws->DoLuaString("gSel = GetCurrentSelectedProfile() gN = GetNumUsers()");
  EXPECT_EQ(Global("gSel"), "Ann");
  EXPECT_EQ(Global("gN"), "1");
  ClearTexts();
  EXPECT_NE(play->GetAction(), nullptr);
  ws->DoLuaString("local ok, e = pcall(function() SetCurrProfile(GetCurrentSelectedProfile()) CloseFade('chooser', 'CloseWindow()') end) gErr = tostring(e)");
  EXPECT_EQ(Global("gErr"), "nil");
  // Closing works by a fade, so the chooser still exists here with its target at 0. A failure
  // prints the first recorded text, if there is one.
  EXPECT_EQ(chooser->GetTarget(), 0.0f) << (texts.empty() ? "" : texts[0]);
}

}  // namespace
}  // namespace screentest

namespace screentest {
namespace {

// Every screen file of the game builds its windows without a script error.
TEST_F(ScreenTest, EveryScreenFileBuilds) {
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(MG_SOURCE_DIR);
  ScanAssetFolder(MG_SOURCE_DIR "/assets", "assets/");
  TZRGameSettings::RegisterScriptFunctions(ws->GetState());
  ws->DoLuaString("ReadFile('scripts/screens.lua')");
  for (const char* file : {"logo", "chooseplayer", "mainmenu", "loading", "pause", "yesno_menu", "yesno_quit", "ok1",
                           "screen_msg_ok", "options", "credits", "about"}) {
    auto modal = std::make_unique<TModalWindow>();
    TModalWindow* layer = manager->PushModal(std::move(modal));
    ws->ResetBuildStack(layer);
    ws->DoLuaString(("local ok, e = pcall(ReadFile, 'scripts/" + std::string(file) + ".lua') gErr = tostring(e)").c_str());
    // EXPECT lets the loop go on after a failure, and the file name tells which script broke.
    EXPECT_EQ(Global("gErr"), "nil") << file;
    // The layer goes before the next file is read, so screens do not pile up on each other.
    manager->PopModal();
    manager->DeleteQueuedWindows();
  }
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace screentest
