// Tests of game-state plug-ins: loading, answering, declining, and where they may come from.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tdllgamestate.h"
#include "core/base/tgamestate.h"
#include "platform/os/oslibrary.h"

namespace {

std::string PluginPath(const char* variant) { return std::string(MG_PLUGIN_DIR) + "/" + variant + ".tsmod.so"; }

// RTLD_NOLOAD yields a handle only when the library is already in the process. That success adds a
// reference, which dlclose must give back or the check itself would keep the plug-in loaded.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearAssetPaths(); }
  void TearDown() override {
    // The game state goes first, so that its plug-ins are destroyed and unloaded before the asset
    // entries and folders are cleared.
    DeleteGameState();
    ClearAssetPaths();
    SetStandardFolders("", "", "");
  }

  // Installs a top-level asset entry for a built plug-in, as the assets folder scan would.
  static void Install(const char* key, const char* variant) { SetAssetPath(key, PluginPath(variant).c_str()); }

  // Points the loaded plug-in's destroy counter at counter.
  static void CountDestroys(const char* variant, int* counter) {
    // Opening a file that is already loaded gives the same image, so the counter set here is the
    // one the running handler sees. Call this after the plug-in is loaded; otherwise the pointer
    // is lost when this library closes.
    plat::Library library;
    ASSERT_TRUE(library.OpenPath(PluginPath(variant)));
    auto count = library.SymbolAs<void (*)(int*)>("FixtureCountDestroys");
    ASSERT_NE(count, nullptr);
    count(counter);
  }
};

TEST_F(PluginTest, PluginLoadsAnswersAndIsUnloadedWithTheGameState) {
  Install("answers.tsmod.so", "answers");
  auto* plugin = new TDllGameState;
  ASSERT_TRUE(plugin->Load("answers.tsmod.so"));
  GetGameState();
  // From here the game state owns the plug-in, which is why the test never deletes it and expects
  // one destroy after DeleteGameState.
  AddGameStateHandler(plugin);
  int destroyed = 0;
  CountDestroys("answers", &destroyed);

  EXPECT_TRUE(plugin->OnStateChanged("plugintakes", "1"));
  EXPECT_FALSE(plugin->OnStateChanged("other", "1"));
  EXPECT_EQ(GetGameState()->GetState("plugin"), TString("fixture"));
  EXPECT_TRUE(QueryRestartMode());
  EXPECT_FALSE(QueryJumpToMenu());
  EXPECT_TRUE(IsLoaded(PluginPath("answers")));

  DeleteGameState();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsLoaded(PluginPath("answers")));
}

TEST_F(PluginTest, PluginThatDeclinesOrLacksAnExportIsUnloaded) {
  Install("declines.tsmod.so", "declines");
  Install("nodestroy.tsmod.so", "nodestroy");
  TDebugLogCapture capture;
  for (const char* variant : {"declines", "nodestroy"}) {
    auto* plugin = new TDllGameState;
    EXPECT_FALSE(plugin->Load(TString(variant) + ".tsmod.so")) << variant;
    delete plugin;
    EXPECT_FALSE(IsLoaded(PluginPath(variant))) << variant;
  }
  EXPECT_TRUE(capture.Contains("declines.tsmod.so declined to create a handler"));
  EXPECT_TRUE(capture.Contains("nodestroy.tsmod.so lacks CreateHandler or DestroyHandler"));
  // The start-up walk registers neither.
  EXPECT_EQ(LoadGameStatePlugins(), 0);
  EXPECT_FALSE(QueryRestartMode());
}

TEST_F(PluginTest, NamesOutsideTheTopOfTheAssetsAreRefused) {
  // With all three folders pointing at the built plug-ins, the prefixed names lead to a folder
  // that does hold the file, so a refusal comes from the name and not from a missing file.
  SetStandardFolders(MG_PLUGIN_DIR, MG_PLUGIN_DIR, MG_PLUGIN_DIR);
  Install("levels/answers.tsmod.so", "answers");
  Install("answers.so", "answers");
  SetAssetPath("packed.tsmod", "@0:16,1024");
  const std::string raw = "::" + PluginPath("answers");
  TDebugLogCapture capture;
  for (const char* name : {"user:answers.tsmod.so", "common:answers.tsmod.so", "desktop:answers.tsmod.so", raw.c_str(),
                           "levels/answers.tsmod.so", "assets/answers.tsmod.so", "answers.so", "packed.tsmod",
                           "missing.tsmod"}) {
    TDllGameState plugin;
    EXPECT_FALSE(plugin.Load(name)) << name;
    // Checked while plugin is still alive, so it shows that Load left nothing behind, without help
    // from the destructor.
    EXPECT_FALSE(IsLoaded(PluginPath("answers"))) << name;
  }
  EXPECT_TRUE(capture.Contains("plug-ins load only from the top of the assets folder"));
  EXPECT_TRUE(capture.Contains("not a file on disk"));
}

TEST_F(PluginTest, StartUpWalkLoadsOnlyTopLevelPlugins) {
  // The user folder holds a planted copy; a subfolder holds another.
  SetStandardFolders(MG_PLUGIN_DIR, "", "");
  ScanAssetFolder(MG_PLUGIN_DIR, "user:");
  // Without a scanned user: entry, the count of one below would prove nothing about the user
  // folder.
  ASSERT_NE(FindAssetPath("user:answers.tsmod.so").Length(), 0);
  Install("levels/answers.tsmod.so", "answers");
  Install("answers.tsmod.so", "answers");
  Install("declines.tsmod.so", "declines");
  Install("readme.txt", "answers");

  // Only the top-level answers entry counts: the user: and levels/ names are passed over, declines
  // makes no handler and readme.txt is not a plug-in name.
  EXPECT_EQ(LoadGameStatePlugins(), 1);
  int destroyed = 0;
  CountDestroys("answers", &destroyed);
  EXPECT_EQ(GetGameState()->GetState("plugin"), TString("fixture"));
  DeleteGameState();
  EXPECT_EQ(destroyed, 1);  // one handler, not one per entry that names the file
}

}  // namespace
