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
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"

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

// An inventory whose items are hit within 40 pixels of their slot centre (no images in tests).
class TBoxInventory : public TZRGameInventory {
 public:
  using TZRGameInventory::TZRGameInventory;

 protected:
  bool HitItem(const SInvObject& item, int x, int y) const override;
};

// A running level with its room manager and inventory, files under "levels/<name>/", a clock the
// test moves, and every hook recording into one event list ("effect:audio/sfx/error.ogg").
class TPlayRig {
 public:
  explicit TPlayRig(const std::string& levelName = "fix");
  ~TPlayRig();

  void WriteLevel(const std::string& level, const std::string& objects, const std::string& logic);
  // Runs the loader until it answers true; the number of calls it took.
  int Load();
  // Advances the clock and runs one frame of the room manager, objects and inventory.
  void Frame(uint32_t ms = 16);
  void Frames(uint32_t totalMs, uint32_t stepMs = 100);
  // Events since the last call, then forgotten.
  std::vector<std::string> TakeEvents();
  bool Saw(const std::string& event) const;
  int TaskState(const std::string& name);
  TZRGameRoom* Current() { return rooms.GetCurrentRoom(); }

  TPlayFiles files;
  TZRLevel level;
  TZRGameRoomManager rooms{level};
  TBoxInventory inventory{level};
  uint32_t now = 100000;
  std::vector<std::string> events;
  std::string levelName;
  // The panel and overlay state the hooks answer from.
  int panelState = 0;
  bool caseOpen = false;
  bool caseShown = false;
  bool hasEntries = true;
  std::map<int, int> marks;
  bool dialogOpen = false;
  float miniGameFade = 0.0f;
  bool tutorialActive = false;
  bool tutorialOn = true;
  std::string dialogFile, tutorialFile, activation;
  uint8_t block[SProgressBlockRef::kSize] = {};
  int used = 0;
  // Where the profile's block that could not be restored is kept ("keep:<block length>" is
  // recorded); empty: it cannot be kept.
  std::string keepAsideAt = "kept.dat";
  std::map<std::string, std::string> strings;
};

}  // namespace play_test
