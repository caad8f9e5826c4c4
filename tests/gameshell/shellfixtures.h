// Shared fixtures of the shell tests: user files held in memory, and a real "user:" folder in a
// temporary directory for the disk paths.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/resolvepath.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "tests/support/memoryuserfiles.h"

namespace gameshell {

using testsupport::TMemoryUserFiles;

// A fresh folder behind "user:" for the test's life.
class TUserFolder {
 public:
  TUserFolder() {
    static int serial = 0;
    path = std::filesystem::temp_directory_path() /
           ("mg_gameshell_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    ClearAssetPaths();
    SetStandardFolders(path.c_str(), path.c_str(), path.c_str());
  }
  ~TUserFolder() {
    SetStandardFolders("", "", "");
    ClearAssetPaths();
    std::filesystem::remove_all(path);
  }
  std::filesystem::path File(const char* name) const { return path / name; }

  std::filesystem::path path;
};

}  // namespace gameshell
