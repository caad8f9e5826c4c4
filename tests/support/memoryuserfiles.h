// The player's files held in memory, for the profile and settings tests and the fuzz target: a
// file can be made unreadable, writes (a full disk) and moving a file aside can be made to fail,
// and writes are counted. A file set aside stays in setAside under its new name (the last one of
// a name is kept).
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
  bool Write(const TString& name, const std::vector<std::string_view>& pieces, std::string* why) override {
    ++writes;
    if (failWrites || refused.count(name.CStr())) {
      if (why) *why = failWrites ? "No space left on device" : "Permission denied";
      return false;
    }
    std::string all;
    for (std::string_view p : pieces) all.append(p);
    files[name.CStr()] = all;
    return true;
  }
  bool SetAside(const TString& name, const char* suffix, TString* keptAs) override {
    auto it = files.find(name.CStr());
    if (failSetAside || it == files.end()) return false;
    const TString aside = FreeNameBeside(name, suffix);
    setAside[aside.CStr()] = it->second;
    files.erase(it);
    if (keptAs) *keptAs = aside;
    return true;
  }
  // What was set aside is kept apart: the next file set aside takes the same name again.
  bool Exists(const TString& name) override { return files.count(name.CStr()) > 0; }
  // The bytes themselves: any change another writer makes to files[] is seen.
  std::string Stamp(const TString& name) override {
    auto it = files.find(name.CStr());
    return it == files.end() ? std::string() : "=" + it->second;
  }
  bool CanCreate(const TString&, std::string* why) override {
    if (failWrites && why) *why = "Read-only file system";
    return !failWrites;
  }
};

}  // namespace testsupport
