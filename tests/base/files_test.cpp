// Tests of path resolution, the asset path map, exclusions, deletion rules and the file bodies.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/systemcursor.h"
#include "core/base/tdirectoryiterator.h"
#include "core/base/tfile.h"
#include "core/base/tmemoryfile.h"
#include "core/base/tsettings.h"
#include "core/base/userdatafolder.h"
#include "files_testutil.h"

namespace {

using filestest::ReadFile;
using filestest::ReadThroughFile;
using filestest::WriteFile;

// assets/ with mixed-case names, nested folders, an excluded folder and file, a .svn folder;
// user and common folders; "final.txt" in the working folder.
class AssetTree : public filestest::AssetTreeTest {
 protected:
  void SetUp() override {
    AssetTreeTest::SetUp();
    WriteFile(Abs("assets/Images/Menu/BG.png"), "background");
    WriteFile(Abs("assets/Sounds/Voice/Intro.ogg"), "intro");
    WriteFile(Abs("assets/Top.txt"), "top");
    WriteFile(Abs("assets/skip.png"), "skipped");
    WriteFile(Abs("assets/Movies/Intro.ogv"), "movie");
    WriteFile(Abs("assets/.svn/entries"), "svn");
    WriteFile(Abs("final.txt"), "movies\r\n  skip.png\tuser:hidden.txt\n");
    WriteFile(Abs("User Data/Save/First.dat"), "first");
    WriteFile(Abs("User Data/stringsfr.xml"), "<x/>");
    WriteFile(Abs("User Data/hidden.txt"), "hidden");
    WriteFile(Abs("Common/shared.txt"), "shared");
    plat::MakeFolder(Abs("Desktop"));
    SetStandardFolders(Abs("User Data").c_str(), Abs("Common").c_str(), Abs("Desktop").c_str());
    InitAssetPaths();
  }
  void TearDown() override {
    TSettings::Instance().Clear();
    AssetTreeTest::TearDown();
  }
};

TEST_F(AssetTree, NamesResolveInLowerCaseToTheFilesRealCase) {
  struct Case {
    std::string name;
    std::string location;
  };
  const Case cases[] = {
      {"images/menu/bg.png", "assets/Images/Menu/BG.png"},
      {"Images/Menu/BG.png", "assets/Images/Menu/BG.png"},
      {"assets/Images/Menu/BG.png", "assets/Images/Menu/BG.png"},
      {"assets\\images/menu/bg.png", "assets/Images/Menu/BG.png"},  // only the one after "assets"
      {"images\\menu\\bg.png", ""},
      {"top.txt", "assets/Top.txt"},
      {"movies/intro.ogv", ""},  // a listed folder removes its tree
      {"skip.png", ""},
      {".svn/entries", ""},
      {"USER:save/first.dat", Abs("User Data") + "/Save/First.dat"},
      {"user:stringsfr.xml", Abs("User Data") + "/stringsfr.xml"},
      {"common:shared.txt", Abs("Common") + "/shared.txt"},
      {"::assets/Top.txt", "assets/Top.txt"},
      {"::assets/top.txt", ""},  // raw disk paths keep their case
      {"::" + Abs("Common/shared.txt"), Abs("Common/shared.txt")},
      {"nothing.png", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ResolvePath(c.name.c_str(), true).CStr(), c.location.c_str()) << c.name;
  EXPECT_EQ(ReadThroughFile("Images/Menu/BG.png"), "background");
  EXPECT_EQ(ReadThroughFile("user:Save/First.dat"), "first");
}

TEST_F(AssetTree, ExclusionsHideLooseFilesButNotMapEntries) {
  // A scanned prefixed file listed in the exclusion list is not entered, and a checked
  // resolution refuses it; an unchecked one (writing) still reaches the folder.
  EXPECT_STREQ(ResolvePath("user:hidden.txt", true).CStr(), "");
  EXPECT_FALSE(IsAssetIncluded("skip.png"));
  static const char kBlock[] = "memory";
  RegisterMemoryFile("Skip.png", kBlock, 6);
  EXPECT_EQ(ReadThroughFile("skip.png"), "memory");
  EXPECT_STREQ(ResolvePath("user:hidden.txt", false).CStr(), (Abs("User Data") + "/hidden.txt").c_str());
}

TEST_F(AssetTree, ActiveXSkipsTheUserAndCommonFolders) {
  ClearAssetPaths();
  SetConfig("activex", "1");
  InitAssetPaths();
  EXPECT_STREQ(FindAssetPath("user:save/first.dat").CStr(), "");
  EXPECT_STREQ(FindAssetPath("images/menu/bg.png").CStr(), "assets/Images/Menu/BG.png");
}

TEST_F(AssetTree, FirstPeekReadsItsOwnList) {
  ClearAssetPaths();
  WriteFile(Abs("firstpeek.txt"), "top.txt");
  SetAssetFirstPeek(true);
  InitAssetPaths();
  EXPECT_STREQ(ResolvePath("top.txt", true).CStr(), "");
  EXPECT_STREQ(ResolvePath("skip.png", true).CStr(), "assets/skip.png");
}

TEST_F(AssetTree, FindNextAssetFileWalksOneLevel) {
  std::vector<std::string> found;
  TString name;
  while (FindNextAssetFile("user:", name)) found.push_back(name.CStr());
  EXPECT_EQ(found, std::vector<std::string>{"user:stringsfr.xml"});
  found.clear();
  name = TString();
  while (FindNextAssetFile("", name)) found.push_back(name.CStr());
    // Prefixed keys have no "/" after their first character either.
  EXPECT_EQ(found, (std::vector<std::string>{"__systemcursor__.png", "common:shared.txt", "top.txt", "user:stringsfr.xml"}));
}

TEST_F(AssetTree, DeletionRules) {
  static const char kBlock[] = "x";
  RegisterMemoryFile("block.bin", kBlock, 1);
  SetAssetPath("packed.png", "@0:0,1");
  WriteFile(Abs("User Data/a..b.txt"), "dots");
  TDebugLogCapture log;
  struct Case {
    const char* name;
    bool deleted;
  };
  const Case cases[] = {
      {"User:save/first.dat", false},  // the prefix is compared as written
      {"user:../Common/shared.txt", false},
      {"user:a..b.txt", false},  // any ".." refuses a deletion
      {"packed.png", false},
      {"top.txt", false},        // an asset file is not the user's
      {"user:missing.txt", false},
      {"block.bin", true},       // a memory file is only forgotten
      {"user:save/first.dat", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FileDelete(c.name), c.deleted) << c.name;
  EXPECT_TRUE(log.Contains("user:../Common/shared.txt"));
  EXPECT_FALSE(plat::Exists(Abs("User Data/Save/First.dat")));
  EXPECT_TRUE(plat::Exists(Abs("Common/shared.txt")));
  EXPECT_FALSE(FileExists("user:save/first.dat"));
  EXPECT_FALSE(FileExists("block.bin"));
  EXPECT_TRUE(plat::Exists(Abs("assets/Top.txt")));
}

TEST_F(AssetTree, WritingCreatesFoldersBelowTheUserFolderAndRefusesParentComponents) {
  TFile file;
  ASSERT_TRUE(file.Open("user:Saves/Slot1/game.dat", kFileWriteBinary));
  EXPECT_EQ(file.Write("abc", 3), 3);
  file.Close();
  EXPECT_EQ(ReadFile(Abs("User Data/Saves/Slot1/game.dat")), "abc");

  TDebugLogCapture log;
  for (const char* name : {"user:../escape.txt", "common:x/../../escape.txt", "desktop:..\\escape.txt", "assets/user:../escape.txt"})
    EXPECT_FALSE(file.Open(name, kFileWriteBinary)) << name;
  EXPECT_FALSE(plat::Exists(Abs("escape.txt")));
  EXPECT_TRUE(log.Contains("user:../escape.txt"));
  EXPECT_STREQ(FindAssetPath("user:../escape.txt").CStr(), "");
  // Reading may still name such a file.
  EXPECT_EQ(ReadThroughFile("user:../Common/shared.txt"), "shared");
}

TEST_F(AssetTree, SavesReplaceTheirFileByRenaming) {
  TFile file;
  ASSERT_TRUE(file.Open("user:profiles.tmp", kFileWriteBinary));
  file.Write("new", 3);
  file.Close();
  WriteFile(Abs("User Data/profiles.dat"), "old");
  EXPECT_TRUE(FileRename("user:profiles.tmp", "user:profiles.dat"));
  EXPECT_EQ(ReadThroughFile("user:profiles.dat"), "new");
  EXPECT_FALSE(FileExists("user:profiles.tmp"));
  for (auto [from, to] : {std::pair{"user:profiles.dat", "user:../x.dat"}, std::pair{"user:missing", "user:y"},
                          std::pair{"top.txt", "user:z"}, std::pair{"user:profiles.dat", "desktop:z"}})
    EXPECT_FALSE(FileRename(from, to)) << from << " -> " << to;
  EXPECT_EQ(ReadThroughFile("user:profiles.dat"), "new");
}

TEST_F(AssetTree, PrefixedNamesAreRememberedOnlyOnceSeenOnDisk) {
  EXPECT_FALSE(FileExists("user:later.txt"));
  EXPECT_STREQ(ResolvePath("user:later.txt", false).CStr(), (Abs("User Data") + "/later.txt").c_str());
  EXPECT_FALSE(FileExists("user:later.txt")) << "resolving a name for writing does not make the file";
  // A write that cannot happen (a file stands where a folder should be) leaves nothing behind.
  TFile file;
  EXPECT_FALSE(file.Open("user:hidden.txt/inner.txt", kFileWriteBinary));
  EXPECT_FALSE(FileExists("user:hidden.txt/inner.txt"));
  ASSERT_TRUE(file.Open("user:later.txt", kFileWriteBinary));
  file.Write("now", 3);
  file.Close();
  EXPECT_TRUE(FileExists("user:later.txt"));
  EXPECT_STREQ(FindAssetPath("user:later.txt").CStr(), (Abs("User Data") + "/later.txt").c_str());
}

TEST_F(AssetTree, PrefixedNamesWithoutTheirFolderAreRefused) {
  // Hosted runs have no folders: the names must not fall through to the root of the file system.
  SetStandardFolders("", "", "");
  TDebugLogCapture log;
  for (const char* name : {"user:other.txt", "common:other.txt", "DESKTOP:other.txt"}) {
    EXPECT_STREQ(ResolvePath(name, false).CStr(), "") << name;
    EXPECT_STREQ(ResolvePath(name, true).CStr(), "") << name;
    TFile file;
    EXPECT_FALSE(file.Open(name, kFileWriteBinary)) << name;
    EXPECT_FALSE(FileExists(name)) << name;
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("its folder is not set") != std::string::npos; }),
            1)
      << "said once, not at every name";
}

TEST_F(AssetTree, NamesDifferingOnlyInCaseAreReportedAndSettledTheSameEverywhere) {
  // Two spellings of one asset name: a case-sensitive disk lists them in no fixed order.
  WriteFile(Abs("assets/TOP.txt"), "upper");
  WriteFile(Abs("assets/images/menu/bg.png"), "lower folder");
  ClearAssetPaths();
  TDebugLogCapture log;
  InitAssetPaths();
  EXPECT_STREQ(FindAssetPath("top.txt").CStr(), "assets/TOP.txt");  // the spelling that sorts first
  EXPECT_STREQ(FindAssetPath("images/menu/bg.png").CStr(), "assets/Images/Menu/BG.png");
  const std::vector<std::string> lines = log.Lines();
  for (const char* name : {"assets/TOP.txt and assets/Top.txt", "assets/Images/Menu/BG.png and assets/images/menu/bg.png"})
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(name) != std::string::npos; }),
              1)
        << name;
  // A second scan of the same files finds the same answer.
  InitAssetPaths();
  EXPECT_STREQ(FindAssetPath("top.txt").CStr(), "assets/TOP.txt");
}

TEST_F(AssetTree, RawPathsNamedLikeLocationsStayDiskFiles) {
  static const char kSecret[] = "secret";
  std::string fake = TString::Format("&%llu,6", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(kSecret))).CStr();
  WriteFile(Abs(fake), "disk");
  EXPECT_EQ(ReadThroughFile(("::" + fake).c_str()), "disk");
}

TEST_F(AssetTree, TheBuiltInCursorIsAMemoryFileAnAssetCanReplace) {
  uint32_t length = 0;
  const uint8_t* png = GetSystemCursorImage(&length);
  ASSERT_EQ(length, 1074u);
  EXPECT_EQ(memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(ReadThroughFile(kSystemCursorName).size(), 1074u);

  ClearAssetPaths();
  WriteFile(Abs("assets/__SystemCursor__.png"), "mine");
  InitAssetPaths();
  EXPECT_EQ(ReadThroughFile(kSystemCursorName), "mine");
}

TEST_F(AssetTree, AFolderLinkLoopEndsTheScanWithALogLine) {
  ClearAssetPaths();
  ASSERT_EQ(symlink(".", Abs("assets/Loop").c_str()), 0);
  TDebugLogCapture log;
  InitAssetPaths();
  EXPECT_TRUE(log.Contains("nested too deeply"));
  EXPECT_STREQ(ResolvePath("loop/loop/top.txt", true).CStr(), "assets/Loop/Loop/Top.txt");
}

TEST_F(AssetTree, UserDataFoldersFollowThePublisherSetting) {
  setenv("XDG_DATA_HOME", Abs("xdg").c_str(), 1);
  EXPECT_STREQ(QueryUserDataFolder(false, "Velmora").CStr(), (Abs("xdg") + "/Tessaline/Velmora").c_str());
  SetConfig("publisher", "Pub");
  EXPECT_STREQ(QueryUserDataFolder(false, "Velmora").CStr(), (Abs("xdg") + "/Pub/Velmora").c_str());
  EXPECT_TRUE(plat::IsFolder(Abs("xdg/Pub/Velmora")));
  EXPECT_STREQ(QueryUserDataFolder(false, "").CStr(), "");
  EXPECT_STREQ(GetFullPath("a/../b").CStr(), (Abs("b")).c_str());
  unsetenv("XDG_DATA_HOME");
}

TEST(AssetExclusions, ListSyntax) {
  ClearAssetPaths();
  EXPECT_TRUE(ParseAssetExclusions("a.png -* B.PNG"));
  EXPECT_TRUE(IsAssetIncluded("a.png"));
  EXPECT_FALSE(IsAssetIncluded("b.png"));
  EXPECT_FALSE(ParseAssetExclusions("\t\r\n  sounds/voice/intro.ogg\n\n"));
  EXPECT_FALSE(IsAssetIncluded("sounds/voice/intro.ogg"));
  ClearAssetPaths();
}

class FileBodies : public filestest::AssetTreeTest {};

TEST_F(FileBodies, MemoryFileSeekReadAndTextMode) {
  static const char kText[] = "a\r\nb";
  RegisterMemoryFile("text.txt", kText, 4);
  TFile file;
  ASSERT_TRUE(file.Open("text.txt", kFileReadText));
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 4), 3);
  EXPECT_STREQ(buffer, "a\nb");
  EXPECT_TRUE(file.Eof());
  file.Seek(0, kSeekStart);
  file.Unget();  // before the start: ends at the length
  EXPECT_EQ(file.Tell(), 4);
  file.Seek(-2, kSeekEnd);
  EXPECT_EQ(file.Tell(), 2);
  file.Seek(10, kSeekCurrent);
  EXPECT_EQ(file.Tell(), 4);
  EXPECT_EQ(file.Write("x", 1), 0);

  EXPECT_FALSE(file.Open("text.txt", kFileWriteBinary));
  EXPECT_FALSE(file.IsOpen());
  TMemoryFile raw;
  for (const char* location : {"&0,4", "&1234", "&,4", "&12,x"}) EXPECT_FALSE(raw.Open(location, 0)) << location;
}

TEST_F(FileBodies, ClosedFileAnswers) {
  TFile file;
  EXPECT_FALSE(file.Open("nowhere.txt", kFileReadBinary));
  char byte;
  EXPECT_EQ(file.Length(), 0);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Read(&byte, 1), 0);
  EXPECT_EQ(file.Write(&byte, 1), 0);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(FileOpen("nowhere.txt", kFileReadBinary), nullptr);
  EXPECT_EQ(FileError(nullptr), 1);
  EXPECT_EQ(FileEof(nullptr), 1);
  EXPECT_EQ(FileGetChar(nullptr), -1);
  FileClose(nullptr);
}

TEST_F(FileBodies, ReadLineKeepsBreaksAndReturnsTheLastUnbrokenLine) {
  WriteFile(Abs("lines.txt"), "one\ntwo\r\nlast");
  SetAssetPath("lines.txt", "lines.txt");
  for (int mode : {kFileReadBinary, kFileReadText}) {
    TFile* file = FileOpen("lines.txt", mode);
    ASSERT_NE(file, nullptr);
    char line[64];
    EXPECT_NE(FileReadLine(file, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "one\n");
    char* end = FileReadLine(file, line, sizeof(line));
    EXPECT_STREQ(line, mode == kFileReadText ? "two\n" : "two\r");
    EXPECT_EQ(end, line + strlen(line));
    if (mode == kFileReadBinary) FileReadLine(file, line, sizeof(line));  // the "\n" after "\r"
    EXPECT_NE(FileReadLine(file, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(FileReadLine(file, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "");
    FileClose(file);
  }
  TFile* file = FileOpen("lines.txt", kFileReadBinary);
  char one[1];
  EXPECT_EQ(FileReadLine(file, one, 1), one);  // size 1 stores nothing
  EXPECT_EQ(FileGetChar(file), 'o');
  FileUngetChar(file);
  EXPECT_EQ(FileGetChar(file), 'o');
  FileClose(file);
}

TEST_F(FileBodies, DiskFileLengthSeekAndUnget) {
  WriteFile(Abs("data.bin"), "0123456789");
  TFile file;
  ASSERT_TRUE(file.Open(("::" + Abs("data.bin")).c_str(), kFileReadBinary));
  EXPECT_EQ(file.Length(), 10);
  file.Seek(-3, kSeekEnd);
  char bytes[8] = {};
  EXPECT_EQ(file.Read(bytes, 8), 3);
  EXPECT_TRUE(file.Eof());
  file.Seek(2, kSeekStart);
  file.Read(bytes, 1);
  file.Unget();
  file.Unget();  // only the last byte read goes back
  EXPECT_EQ(file.Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "23");
  // "::" names never create files.
  EXPECT_FALSE(file.Open(("::" + Abs("new.bin")).c_str(), kFileWriteBinary));
}

TEST_F(FileBodies, DirectoryIteratorSkipsFoldersWithoutAFlag) {
  WriteFile(Abs("list/a.txt"), "a");
  plat::MakeFolder(Abs("list/sub"));
  TDirectoryIterator listing(Abs("list").c_str());
  TString name;
  bool isFolder = false;
  std::vector<std::string> all;
  while (listing.Next(name, &isFolder)) all.push_back(std::string(name.CStr()) + (isFolder ? "/" : ""));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"a.txt", "sub/"}));
  listing.Start("");  // the root
  bool sawTmp = false;
  while (listing.Next(name, &isFolder)) sawTmp |= name == "tmp" && isFolder;
  EXPECT_TRUE(sawTmp);
  listing.Start(Abs("list").c_str());
  ASSERT_TRUE(listing.Next(name, nullptr));
  EXPECT_STREQ(name.CStr(), "a.txt");
  EXPECT_FALSE(listing.Next(name, nullptr));
}

}  // namespace
