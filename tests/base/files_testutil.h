// Shared helpers of the file, archive and log tests: a temporary folder tree and a working-folder switch.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tflatfilemap.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"

namespace filestest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/mgfilesXXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempFolder() { RemoveTree(path_); }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  static void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    for (const plat::FolderEntry& entry : plat::ListFolder(path)) {
      std::string child = path + "/" + entry.name;
      if (entry.isFolder)
        RemoveTree(child);
      else
        plat::DeleteFile(child);
    }
    plat::DeleteFolder(path);
  }
  std::string path_;
};

// Writes a file, creating its folders.
inline void WriteFile(const std::string& path, const std::string& content) {
  plat::MakeFolders(plat::FolderPart(path));
  plat::File file;
  ASSERT_TRUE(file.Open(path, plat::FileMode::WriteBinary)) << path;
  file.Write(content.data(), content.size());
}

inline std::string ReadFile(const std::string& path) {
  std::string text;
  plat::ReadWholeFile(path, text);
  return text;
}

// The whole content of a logical name read through TFile, "<closed>" when it does not open.
inline std::string ReadThroughFile(const char* name, int mode = kFileReadBinary) {
  TFile file;
  if (!file.Open(name, mode)) return "<closed>";
  std::string text(size_t(file.Length()), '\0');
  text.resize(size_t(file.Read(text.data(), int(text.size()))));
  return text;
}

// Runs a test inside a temporary working folder with an empty asset path map, and puts
// everything back afterwards.
class AssetTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir_ = plat::CurrentDir();
    ASSERT_TRUE(plat::SetCurrentDir(root_.Path()));
    ClearAssetPaths();
    UnmountFlatFiles();
    SetAssetFirstPeek(false);
    SetStandardFolders("", "", "");
  }
  void TearDown() override {
    ClearAssetPaths();
    UnmountFlatFiles();
    SetStandardFolders("", "", "");
    plat::SetCurrentDir(oldDir_);
  }
  std::string Abs(const std::string& relative) const { return root_ / relative; }

  TempFolder root_;
  std::string oldDir_;
};

}  // namespace filestest
