// Path normalisation, folder listing and the file-system operations around saves.
#include "platform/os/ospath.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

// Checks path handling in two layers. NormalizePath and the join and part functions work on text
// alone, so their cases need no files; the rest runs against a temporary folder, the current
// folder or the running executable. Failures show as false, an empty string or an empty list. The
// current folder belongs to the whole process, so a test that changes it has to put it back.
TEST(PlatPath, NormalizeTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"/", "/"},
      {"//", "/"},
      {"/a//b///c", "/a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},     // no climbing above the root
      {"/../x", "/x"},
      {"a/../..", ".."},          // a relative path keeps what it cannot resolve
      {"../../a/./b", "../../a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {".", "."},
      {"./", "."},
      {"a/b/", "a/b/"},           // a trailing slash stays
      {"/a/b/../", "/a/"},
      {"a//b/./c/", "a/b/c/"},
      {"/a/..b/c..", "/a/..b/c.."}, // dots inside names are names
      {"/a/.../b", "/a/.../b"},
      {"a\\b/../c", "c"},         // a backslash is an ordinary character here
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(plat::NormalizePath(in), out) << "input " << in;
}

TEST(PlatPath, FullPathJoinAndParts) {
  TempFolder tmp;
  const std::string before = plat::CurrentDir();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(plat::SetCurrentDir(tmp.Path()));
  const std::string here = plat::CurrentDir(); // the temp folder may itself lie behind a link
  // The relative path is set behind the current folder and then normalised: x/.. cancels out and
  // the double slash becomes one.
  EXPECT_EQ(plat::FullPath("x/../y//z"), here + "/y/z");
  EXPECT_EQ(plat::FullPath("/abs/./p"), "/abs/p");
  EXPECT_EQ(plat::FullPath(""), "");
  // A failed change must leave the current folder where it was.
  EXPECT_FALSE(plat::SetCurrentDir(tmp / "missing"));
  EXPECT_EQ(plat::CurrentDir(), here);
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
  // and later tests start from the usual folder.
  ASSERT_TRUE(plat::SetCurrentDir(before));

  EXPECT_EQ(plat::JoinPath("a", "b"), "a/b");
  // However many of the two sides bring a slash, one is left between them; an empty side adds
  // none.
  EXPECT_EQ(plat::JoinPath("a/", "/b"), "a/b");
  EXPECT_EQ(plat::JoinPath("a/", "b"), "a/b");
  EXPECT_EQ(plat::JoinPath("", "b"), "b");
  EXPECT_EQ(plat::JoinPath("a", ""), "a");
  EXPECT_EQ(plat::FileNamePart("/x/y.so"), "y.so");
  EXPECT_EQ(plat::FileNamePart("y.so"), "y.so");
  // The folder part keeps its slash, so folder and name put together give the path again: "/x/" +
  // "y.so".
  EXPECT_EQ(plat::FolderPart("/x/y.so"), "/x/");
  EXPECT_EQ(plat::FolderPart("y.so"), "");
}

TEST(PlatPath, ExecutableComesFromProc) {
  const std::string exe = plat::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  // The name of the test program is fixed here, so renaming the build target means changing this
  // test.
  EXPECT_EQ(plat::FileNamePart(exe), "test_platform");
  EXPECT_EQ(plat::ExecutableFolder() + "test_platform", exe);
  EXPECT_TRUE(plat::IsRegularFile(exe));
}

TEST(PlatPath, ListFolderNamesAndKinds) {
  TempFolder tmp;
  tmp.Write("a.txt", "x");
  tmp.Write(".hidden", "x");
  ASSERT_TRUE(plat::MakeFolder(tmp / "sub"));
  tmp.Write("sub/inner.txt", "x");
  std::filesystem::create_directory_symlink(tmp / "sub", tmp / "linkdir");
  std::filesystem::create_symlink(tmp / "a.txt", tmp / "linkfile");

  auto entries = plat::ListFolder(tmp.Path());
  // A folder gives its entries in no set order, so they are sorted by name before the comparison.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : entries)
    got.emplace_back(e.name, e.isFolder);
  // Links count as what they point to: linkdir is a folder, linkfile is not.
  const std::vector<std::pair<std::string, bool>> want = {
      {".hidden", false}, {"a.txt", false}, {"linkdir", true}, {"linkfile", false}, {"sub", true}};
  EXPECT_EQ(got, want); // "." and ".." never appear; only the top level is listed

  ASSERT_TRUE(plat::MakeFolder(tmp / "empty"));
  // An empty folder, a missing one and a plain file all give an empty list; a caller who must tell
  // them apart has to ask Exists or IsFolder.
  EXPECT_TRUE(plat::ListFolder(tmp / "empty").empty());
  EXPECT_TRUE(plat::ListFolder(tmp / "missing").empty());
  EXPECT_TRUE(plat::ListFolder(tmp / "a.txt").empty());
}

TEST(PlatPath, FoldersDeletionAndRename) {
  TempFolder tmp;
  EXPECT_TRUE(plat::MakeFolders(tmp / "a/b//c/"));
  EXPECT_TRUE(plat::IsFolder(tmp / "a/b/c"));
  EXPECT_TRUE(plat::MakeFolders(tmp / "a/b/c")); // already there
  EXPECT_TRUE(plat::MakeFolder(tmp / "a"));
  tmp.Write("file", "x");
  // An existing folder counts as success, but a file of that name does not, and nothing can be
  // made below it.
  EXPECT_FALSE(plat::MakeFolder(tmp / "file"));
  EXPECT_FALSE(plat::MakeFolders(tmp / "file/below"));

  EXPECT_TRUE(plat::Exists(tmp / "file"));
  EXPECT_TRUE(plat::CanRead(tmp / "file"));
  EXPECT_TRUE(plat::CanReadWrite(tmp / "file"));
  EXPECT_FALSE(plat::IsFolder(tmp / "file"));
  EXPECT_FALSE(plat::Exists(tmp / "nothing"));
  EXPECT_FALSE(plat::CanRead(tmp / "nothing"));

  tmp.Write("new", "fresh");
  EXPECT_TRUE(plat::RenameFile(tmp / "new", tmp / "file")); // replaces, as a save needs
  EXPECT_EQ(tmp.Read("file"), "fresh");
  EXPECT_FALSE(plat::Exists(tmp / "new"));
  // The first rename used up the source, so the second has nothing to move and fails.
  EXPECT_FALSE(plat::RenameFile(tmp / "new", tmp / "file"));

  EXPECT_FALSE(plat::DeleteFile(tmp / "a")); // never a folder
  EXPECT_TRUE(plat::IsFolder(tmp / "a"));
  EXPECT_TRUE(plat::DeleteFile(tmp / "file"));
  EXPECT_FALSE(plat::DeleteFile(tmp / "file"));
  // Folders are deleted one level at a time and only when empty: a still holds b, while c has
  // nothing in it.
  EXPECT_FALSE(plat::DeleteFolder(tmp / "a")); // not empty
  EXPECT_TRUE(plat::DeleteFolder(tmp / "a/b/c"));
}

} // namespace
