// The player's files in memory, for the fuzz targets that reach the game's profiles and settings:
// written, read and set aside beside themselves (name + ".bad", in the same map, so a check can
// find what was kept), never touching the disk.
#ifndef tests_fuzz_fuzz_userfiles_h
#define tests_fuzz_fuzz_userfiles_h

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/profiles/tzruserfiles.h"

namespace fuzzfiles {

class TMemoryUserFiles : public TZRUserFiles {
 public:
  std::map<std::string, std::string> files;
  bool Read(const TString& name, std::string* bytes) override {
    auto it = files.find(name.CStr());
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  }
  bool Write(const TString& name, const std::vector<std::string_view>& pieces) override {
    std::string all;
    for (std::string_view p : pieces) all.append(p);
    files[name.CStr()] = all;
    return true;
  }
  bool SetAside(const TString& name, TString* keptAs) override {
    auto it = files.find(name.CStr());
    if (it == files.end()) return false;
    files[std::string(name.CStr()) + ".bad"] = it->second;
    files.erase(it);
    if (keptAs) *keptAs = TString::Concat(name, ".bad");
    return true;
  }
};

}  // namespace fuzzfiles

#endif
