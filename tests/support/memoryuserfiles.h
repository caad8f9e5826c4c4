// The player's files held in memory, for the profile and settings tests and the fuzz target: a
// file can be made unreadable, moving a file aside can be made to fail, and writes are counted.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/profiles/tzruserfiles.h"

namespace testsupport {

class TMemoryUserFiles : public TZRUserFiles {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> setAside;
  // Names that are there but cannot be read, with the reason the reader gives.
  std::map<std::string, std::string> refused;
  bool failWrites = false;
  bool failSetAside = false;
  int writes = 0;

  EUserFileRead Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) override {
    bytes->clear();
    if (auto r = refused.find(name.CStr()); r != refused.end()) {
      if (why) *why = r->second;
      return EUserFileRead::kRefused;
    }
    auto it = files.find(name.CStr());
    if (it == files.end()) return EUserFileRead::kMissing;
    *bytes = it->second.substr(0, maxBytes);
    if (it->second.size() <= maxBytes) return EUserFileRead::kRead;
    if (why) *why = "is larger than the " + std::to_string(maxBytes) + " bytes such a file can hold";
    return EUserFileRead::kTooLarge;
  }
  bool Write(const TString& name, const std::vector<std::string_view>& pieces) override {
    ++writes;
    if (failWrites || refused.count(name.CStr())) return false;
    std::string all;
    for (std::string_view p : pieces) all.append(p);
    files[name.CStr()] = all;
    return true;
  }
  bool SetAside(const TString& name, TString* keptAs) override {
    auto it = files.find(name.CStr());
    if (failSetAside || it == files.end()) return false;
    const std::string aside = std::string(name.CStr()) + ".bad";
    setAside[aside] = it->second;
    files.erase(it);
    if (keptAs) *keptAs = aside.c_str();
    return true;
  }
};

}  // namespace testsupport
