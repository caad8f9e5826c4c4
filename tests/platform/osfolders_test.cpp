// The user, common and desktop folders from the XDG environment.
#include "platform/os/osfolders.h"

#include "platform/os/ospath.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

namespace {

// Points the environment variables at a temporary folder and checks which paths the folder
// functions build from them. Each function reads the environment when it is called, so a variable
// has to be set before the call and a changed value shows in the next one. An empty string means
// that a name was refused.
TEST(PlatFolders, DataFoldersUnderXdgDataHome) {
  TempFolder tmp;
  ScopedEnv data("XDG_DATA_HOME", (tmp.Path() + "/share/").c_str());
  EXPECT_EQ(plat::UserDataFolder("Tessaline", "Velmora", false), tmp / "share/Tessaline/Velmora");
  // With false as the last argument the path is only worked out; the call below without it creates
  // the folders.
  EXPECT_FALSE(plat::Exists(tmp / "share"));
  EXPECT_EQ(plat::UserDataFolder("Tessaline", "Velmora"), tmp / "share/Tessaline/Velmora");
  EXPECT_TRUE(plat::IsFolder(tmp / "share/Tessaline/Velmora"));
  // Shared data sits beside the publisher folders, never inside the user's own game folder.
  EXPECT_EQ(plat::CommonDataFolder("Tessaline", "Velmora"), tmp / "share/common/Tessaline/Velmora");
  EXPECT_TRUE(plat::IsFolder(tmp / "share/common/Tessaline/Velmora"));
  EXPECT_EQ(plat::UserDataFolder("", "Velmora", false), tmp / "share/Velmora");
}

TEST(PlatFolders, RefusedNamesAndFallbacks) {
  TempFolder tmp;
  ScopedEnv data("XDG_DATA_HOME", tmp.Path().c_str());
  for (const char* bad : {"", ".", "..", "a/b", "../up"}) {
    EXPECT_EQ(plat::UserDataFolder("Pub", bad, false), "") << bad;
    if (*bad != '\0') { // an empty publisher only leaves out that level
      EXPECT_EQ(plat::CommonDataFolder(bad, "Game", false), "") << bad;
    }
  }
  {
    // HOME has to be set as well, because a relative XDG_DATA_HOME is ignored and the path is then
    // built from .local/share under the home folder.
    ScopedEnv home("HOME", tmp.Path().c_str());
    ScopedEnv relative("XDG_DATA_HOME", "relative/share"); // XDG takes only absolute values
    EXPECT_EQ(plat::UserDataFolder("P", "G", false), tmp / ".local/share/P/G");
    EXPECT_EQ(plat::HomeFolder(), tmp.Path());
  }
}

TEST(PlatFolders, DesktopFromEnvironmentUserDirsOrHome) {
  TempFolder tmp;
  ScopedEnv home("HOME", tmp.Path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").c_str());
  {
    ScopedEnv env("XDG_DESKTOP_DIR", "/srv/desk/");
    EXPECT_EQ(plat::DesktopFolder(), "/srv/desk");
  }
  // Null removes the variable. It is asked first, so while it is set the user-dirs file below
  // would not count.
  ScopedEnv noEnv("XDG_DESKTOP_DIR", nullptr);
  EXPECT_EQ(plat::DesktopFolder(), tmp / "Desktop"); // no user-dirs.dirs
  ASSERT_TRUE(plat::MakeFolder(tmp / "cfg"));
  struct Case {
    const char* file;
    std::string desktop;
  };
  // $HOME is replaced only as a whole name, so $HOMEX is unusable. Leading spaces, a CR at the
  // line end and a trailing slash do no harm.
  const Case cases[] = {
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", tmp / "Schreibtisch"},
      {"  XDG_DESKTOP_DIR=\"/data/desk\"\r\n", "/data/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", tmp.Path()},
      {"XDG_DESKTOP_DIR=\"relative\"\n", tmp / "Desktop"}, // unusable: fall back
      {"XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", tmp / "Desktop"},
      {"#XDG_DESKTOP_DIR=\"/commented\"\n", tmp / "Desktop"},
  };
  for (const auto& c : cases) {
    // The file is rewritten for each case, so a result kept from an earlier call would fail here.
    tmp.Write("cfg/user-dirs.dirs", c.file);
    EXPECT_EQ(plat::DesktopFolder(), c.desktop) << c.file;
  }
}

} // namespace
