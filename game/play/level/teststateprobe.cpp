// The level's answers to the test event script.
#include "game/play/level/teststateprobe.h"

#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/level/tzrlevellogic.h"
#include "win32/platform/testeventhooks.h"

std::string DescribeLevelState(TZRLevel& level, const std::string& what) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (what.rfind("task:", 0) == 0) {
    TZRLevelLogic& logic = level.Logic();
    // Skips the five characters of the prefix: "task:door" looks for the task "door".
    const int index = logic.FindTask(TString(what.c_str() + 5));
    if (index < 0) return std::string();
    switch (logic.TaskAt(index).state) {
      case kTaskWaiting: return "waiting";
      case kTaskArmed: return "armed";
      case kTaskDone: return "done";
      // A state outside the three known ones is shown by number, for example "state7", so that a
      // failed expectation tells what was found.
      default: return "state" + std::to_string(logic.TaskAt(index).state);
    }
  }
  if (what == "room") {
    TZRGameRoom* room = level.Rooms() ? level.Rooms()->GetCurrentRoom() : nullptr;
    return room ? std::string(room->Name().CStr()) : std::string();
  }
  if (what == "level") return std::string(level.LevelName().CStr());
  if (what == "inventory") {
    std::string names;
    if (TZRGameInventory* inventory = level.Inventory())
      for (const auto& item : inventory->Items()) names += (names.empty() ? "" : ",") + std::string(item->name.CStr());
    return names;
  }
  // A question not known here gets the same empty answer as an unknown task or no current room.
  return std::string();
}

void InstallTestStateProbe() {
  // The level is fetched when the script asks, not when the probe is installed.
  SetTestStateProbe([](const std::string& what) { return DescribeLevelState(TZRLevel::Get(), what); });
}
