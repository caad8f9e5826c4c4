// Test helpers for the play: level files on disk or in memory, and a running level whose host
// hooks record what the level asked of sound, cursors, the panel and the overlays.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tstring.h"

namespace play_test {

// Files made for one test, reachable by their logical names; forgotten at the end.
class TPlayFiles {
 public:
  TPlayFiles();
  ~TPlayFiles();
  TPlayFiles(const TPlayFiles&) = delete;
  TPlayFiles& operator=(const TPlayFiles&) = delete;

  // A disk file under the logical name.
  void AddDisk(const std::string& name, const std::string& text);
  // A memory block under the logical name (it ends at its last byte, as an archive member does).
  void AddMemory(const std::string& name, const std::string& text);
  // Opens a fresh unnamed file with the text for reading text.
  TFile* OpenDisk(const std::string& text);
  TFile* OpenMemory(const std::string& text);

 private:
  std::filesystem::path folder_;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<std::string>> blocks_;
  int counter_ = 0;
};

}  // namespace play_test
