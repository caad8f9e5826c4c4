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

namespace gameshell {

class TMemoryUserFiles : public TZRUserFiles {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> setAside;
  bool failWrites = false;
  int writes = 0;

  bool Read(const TString& name, std::string* bytes) override {
    auto it = files.find(name.CStr());
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  }
  bool Write(const TString& name, const std::vector<std::string_view>& pieces) override {
    ++writes;
    if (failWrites) return false;
    std::string all;
    for (std::string_view p : pieces) all.append(p);
    files[name.CStr()] = all;
    return true;
  }
  bool SetAside(const TString& name, TString* keptAs) override {
    auto it = files.find(name.CStr());
    if (it == files.end()) return false;
    const std::string aside = std::string(name.CStr()) + ".bad";
    setAside[aside] = it->second;
    files.erase(it);
    if (keptAs) *keptAs = aside.c_str();
    return true;
  }
};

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
