// Fixture of the screen tests: a fake platform and clock, a window manager with its window
// script and the game's window types, a fresh "user:" folder, and every script text the
// screens run recorded (and run, unless a test keeps them from it).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptbind.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellwindowtypes.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "tests/support/fakeplatform.h"

namespace screentest {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    folder = std::filesystem::temp_directory_path() /
             ("mg_screens_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ClearAssetPaths();
    SetStandardFolders(folder.c_str(), folder.c_str(), folder.c_str());
    TPlatform::SetTimeSource([this] { return now; });
    platform = std::make_unique<testsupport::TFakePlatformScope>();
    platform->Backend().strings = &strings;
    manager = std::make_unique<TWindowManager>();
    manager->SetRoot(std::make_unique<TScreen>());
    manager->AttachScript(std::make_unique<TWindowScript>());
    ws = manager->GetWindowScript();
    flow = std::make_shared<TZRScreenFlow>();
    RegisterShellWindowTypes(*manager, flow, [this] { ++displayRefreshes; });
    RegisterGameScriptFunctions(ws->GetState(), *flow);
    TZRProfileManager::Get().Clear();
    TZRGameSettings::Create();
    RunTexts(false);
    TZRScreenFlowHost host;
    host.storeProgress = [this] {
      texts.push_back("<store>");
      return levelStored;
    };
    host.autoSave = [this] {
      texts.push_back("<autosave>");
      return autoSaveWrites;
    };
    host.blockingMiniGameShown = [this] { return miniGameShown; };
    host.hasSoundDevice = [this] { return soundDevice; };
    flow->SetHost(host);
  }
  void TearDown() override {
    if (gameAssets_) std::filesystem::current_path(here_);
    SetShellTextWatch({});
    manager.reset();
    flow.reset();
    TZRGameSettings::Destroy();
    TZRProfileManager::Get().Clear();
    platform.reset();
    TPlatform::SetTimeSource(nullptr);
    SetStandardFolders("", "", "");
    ClearAssetPaths();
    std::filesystem::remove_all(folder);
  }

  // A screen built by script text inside a new modal layer, as DoModal builds it.
  TModalWindow* Build(const std::string& description, const char* layer = "layer") {
    auto modal = std::make_unique<TModalWindow>();
    modal->SetName(layer);
    modal->SetSize(1024, 768);
    TModalWindow* pushed = manager->PushModal(std::move(modal));
    ws->ResetBuildStack(pushed);
    ws->DoLuaString(("MakeDialog{ " + description + " }").c_str());
    return pushed;
  }
  template <class T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(manager->GetRoot()->FindChild(name));
  }
  // A string table read from rows of label and text.
  void LoadStrings(const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::filesystem::path file = folder / "strings_fixture.xml";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?><Workbook><Worksheet><Table>";
    for (const auto& [label, text] : rows)
      out << "<Row><Cell><Data>" << label << "</Data></Cell><Cell><Data>" << text << "</Data></Cell></Row>";
    out << "</Table></Worksheet></Workbook>";
    out.close();
    ASSERT_TRUE(strings.Load(FixtureName("strings_fixture.xml")));
  }
  // A file written into the test's folder, by the name the file layer finds it under.
  TString FixtureName(const char* file) {
    ScanAssetFolder(folder.c_str(), "fixture/");
    return TString::Concat("fixture/", file);
  }
  // The game's own asset tree under the names its start-up gives its files ("audio/sfx/...",
  // "scripts/..."), with the source tree as the working folder until the test ends.
  void UseGameAssets() {
    if (!gameAssets_) here_ = std::filesystem::current_path();
    gameAssets_ = true;
    std::filesystem::current_path(MG_SOURCE_DIR);
    ScanAssetFolder("assets", "");
  }
  std::string Global(const char* name) {
    lua_State* L = ws->GetState();
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string value = lua_isnil(L, -1) ? "nil" : ScriptArgToStr(L, -1).CStr();
    lua_pop(L, 1);
    return value;
  }
  void ClearTexts() { texts.clear(); }
  void RunTexts(bool run) {
    TShellTextWatch watch;
    watch.seen = [this](const TString& t) { texts.push_back(t.CStr()); };
    watch.run = run;
    SetShellTextWatch(watch);
  }

  bool miniGameShown = false;
  bool levelStored = true;
  bool autoSaveWrites = true;
  bool soundDevice = true;
  // The options screen's refresh after a display switch it made.
  int displayRefreshes = 0;
  uint32_t now = 1000;
  std::vector<std::string> texts;
  std::filesystem::path folder;
  std::filesystem::path here_;
  bool gameAssets_ = false;
  TStringTable strings;
  std::unique_ptr<testsupport::TFakePlatformScope> platform;
  std::shared_ptr<TZRScreenFlow> flow;
  std::unique_ptr<TWindowManager> manager;
  TWindowScript* ws = nullptr;
};

}  // namespace screentest
