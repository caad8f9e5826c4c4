// Loading libraries only from named folders: ".dll" names, refused names, no search path.
#include "platform/os/oslibrary.h"

#include "platform/os/ospath.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

namespace {

using AnswerFn = int (*)();

// Opens a small fixture library and checks which file a given name leads to. A name is first
// checked and turned into a .so file name, then joined to the given folder, or to the executable's
// folder if none is given, and only that path is loaded. Failures leave a text in Error.
TEST(PlatLibrary, DllNamesLoadAsSoFromTheGivenFolder) {
  plat::Library lib;
  ASSERT_TRUE(lib.Open("mgtestlib.dll", MG_FIXTURE_DIR)) << lib.Error();
  EXPECT_EQ(lib.Path(), std::string(MG_FIXTURE_DIR) + "/mgtestlib.so");
  auto answer = lib.SymbolAs<AnswerFn>("mg_test_answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib.Symbol("no_such_symbol"), nullptr);
  EXPECT_FALSE(lib.Error().empty());
  plat::Library moved(std::move(lib));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  // Close ends the use of symbols: the lookup that worked before now gives null.
  moved.Close();
  EXPECT_EQ(moved.Symbol("mg_test_answer"), nullptr);
}

TEST(PlatLibrary, NamesAreFileNamesOnly) {
  const std::pair<const char*, const char*> names[] = {
      {"x.dll", "x.so"}, {"X.DLL", "X.so"}, {"game.tsmod.dll", "game.tsmod.so"},
      {"x.so", "x.so"},  {"x.dll.bak", "x.dll.bak"}, {".dll", ".dll"},
  };
  // Only a .dll at the very end is replaced, in either case; a bare ".dll" has no name before it
  // and stays.
  for (const auto& [in, out] : names)
    EXPECT_EQ(plat::LibraryFileName(in), out) << in;
  // Backslashes are refused like slashes, so a name cannot lead out of its folder in either style.
  for (const char* bad : {"", ".", "..", "sub/x.dll", "/usr/lib/x.so", "..\\x.dll", "a\\b.dll"}) {
    EXPECT_EQ(plat::LibraryPathFor(bad, MG_FIXTURE_DIR), "") << bad;
    plat::Library lib;
    EXPECT_FALSE(lib.Open(bad, MG_FIXTURE_DIR)) << bad;
  }
  EXPECT_EQ(plat::LibraryPathFor("tslocale.dll"), plat::ExecutableFolder() + "tslocale.so");
}

TEST(PlatLibrary, NeverSearchesThePath) {
  // dlopen("libc.so.6") would find the C library on the search path; it is not beside the executable.
  plat::Library lib;
  EXPECT_FALSE(lib.Open("mgtestlib.dll"));
  EXPECT_FALSE(lib.Open("libc.so.6"));
  // Path tells where the library was looked for even though the load failed.
  EXPECT_EQ(lib.Path(), plat::ExecutableFolder() + "libc.so.6");
  EXPECT_FALSE(lib.OpenPath("libc.so.6")); // a relative path means the current folder
  EXPECT_FALSE(lib.OpenPath(""));

  const std::string before = plat::CurrentDir();
  ASSERT_TRUE(plat::SetCurrentDir(MG_FIXTURE_DIR));
  const bool loaded = lib.OpenPath("mgtestlib.so");
  // The results are kept and the old folder is restored before anything is asserted, as a failing
  // ASSERT would leave the test inside the fixture folder.
  const std::string path = lib.Path();
  ASSERT_TRUE(plat::SetCurrentDir(before));
  ASSERT_TRUE(loaded) << lib.Error();
  EXPECT_EQ(path, plat::FullPath(std::string(MG_FIXTURE_DIR) + "/mgtestlib.so"));
}

TEST(PlatLibrary, BrokenFileFailsCleanly) {
  TempFolder tmp;
  tmp.Write("broken.so", "not an ELF file");
  plat::Library lib;
  EXPECT_FALSE(lib.Open("broken.dll", tmp.Path()));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_FALSE(lib.Open("missing.dll", tmp.Path()));
}

} // namespace
