// Fuzz target: arbitrary bytes as a level (its "level.cfg", "objects.cfg" and "logic.cfg", cut at
// zero bytes) and a saved progress block, loaded step by step, played by a few clicks at the
// objects' places and ticks, then stored and restored again. Nothing may crash, read past the
// block or leave a current room that does not exist.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_cut.h"
#include "core/base/resolvepath.h"
#include "core/base/tstring.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/text/leveltext.h"

namespace {

void Quiet(SPlayHost& host, uint32_t& now, std::vector<uint8_t>& block, int& used)
{
  host.now = [&now] { return now; };
  host.makeSprite = [](int, const TString&) { return std::shared_ptr<TSprite>(); };
  host.loadTexture = [](const TString&) { return std::shared_ptr<TTexture>(); };
  host.profileLevelName = [] { return TString("fuzz"); };
  host.profileProgress = [&block, &used] { return SProgressBlockRef{block.data(), &used}; };
  host.tutorialFlag = [] { return 1; };
}

void CheckRooms(const TZRGameRoomManager& rooms)
{
  const int count = static_cast<int>(rooms.Rooms().size());
  if (rooms.CurrentIndex() >= count || rooms.TargetIndex() >= count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 64 * 1024) return 0;
  const std::vector<std::string> parts = fuzzcut::CutAtZeros(data, size, 4);
  const char* const names[3] = {"levels/fuzz/level.cfg", "levels/fuzz/objects.cfg", "levels/fuzz/logic.cfg"};
  for (int i = 0; i < 3; ++i) RegisterMemoryFile(names[i], parts[size_t(i)].data(), uint32_t(parts[size_t(i)].size()));

  std::vector<uint8_t> block(SProgressBlockRef::kSize, 0);
  const std::string& saved = parts[3];
  std::memcpy(block.data(), saved.data(), std::min(saved.size(), block.size()));
  int used = static_cast<int>(std::min(saved.size(), block.size()));
  uint32_t now = 1000;
  {
    TZRLevel level;
    TZRGameRoomManager rooms(level);
    TZRGameInventory inventory(level);
    Quiet(level.Host(), now, block, used);
    level.SetRoomManager(&rooms);
    level.SetInventory(&inventory);
    level.RegisterGameStats();
    rooms.SetMissClickPenalty(4, 1000, 5000);
    for (int step = 0; step < 30 && !level.LoadStep(); ++step) {
    }
    CheckRooms(rooms);
    // Click every object of the room shown, with ticks between.
    for (int round = 0; round < 3; ++round) {
      const TZRGameRoom* room = rooms.GetCurrentRoom();
      const TString name = room ? room->Name() : TString("");
      std::vector<std::pair<int, int>> places;
      for (const SSceneObject& object : level.Objects().Objects())
        if (object.location == name && places.size() < 16) places.emplace_back(object.Placement().x, object.Placement().y);
      for (const auto& at : places) {
        rooms.OnMouseMove(at.first, at.second);
        rooms.OnMouseDown(at.first, at.second);
        for (int t = 0; t < 4; ++t) {
          now += 500;
          rooms.Update(0.1f);
          level.Objects().Update(0.1f);
          inventory.Update(0.1f);
          inventory.Draw();
          CheckRooms(rooms);
        }
      }
    }
    rooms.UseHint();
    std::vector<uint8_t> again(SProgressBlockRef::kSize, 0);
    int againUsed = 0;
    if (StoreProgress(level, again.data(), &againUsed)) {
      if (againUsed <= 0 || againUsed > SProgressBlockRef::kSize) __builtin_trap();
      RestoreProgress(level, again.data(), againUsed);
      CheckRooms(rooms);
    }
    level.Reset();
    level.SetRoomManager(nullptr);
    level.SetInventory(nullptr);
  }
  for (const char* name : names) FileDelete(name);
  return 0;
}
