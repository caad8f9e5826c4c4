// The running level wired to the game: its one host over the game's services and screen flow, and
// the objects the play owns for the run (the level, the panel, the room manager, the inventory),
// made and dropped in the order the level expects.
#include "game/play/playparts.h"

#include <memory>

#include "game/play/level/overlaybinding.h"
#include "game/play/level/shellbinding.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrgamewindow.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/panel/panelbinding.h"
#include "game/play/panel/tvlgameinterface.h"
#include "game/play/panel/tzrgameinterfacestate.h"
#include "game/play/playconstants.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/screens/levelsave.h"
#include "game/shell/screens/screenflow.h"

namespace {

// What the play owns for the run; dropped inventory first, then rooms, then the panel. The level
// is shared with the play field's window, which the framework may delete after the play has gone.
struct SPlayObjects {
  std::shared_ptr<TZRLevel> level;
  std::unique_ptr<TVLGameInterface> panel;
  std::unique_ptr<TZRGameRoomManager> rooms;
  std::unique_ptr<TZRGameInventory> inventory;
  ~SPlayObjects() {
    level->SetInventory(nullptr);
    inventory.reset();
    level->SetRoomManager(nullptr);
    rooms.reset();
    BindInterfacePanel(*level, nullptr);
    panel.reset();
  }
};

// What the play's hooks share: the play while it runs, and its level until the statics go.
struct SPlayState {
  std::weak_ptr<SPlayObjects> play;
  std::weak_ptr<TZRLevel> level;
};

void RenderSnapshotsAgain(SPlayObjects& play) {
  if (!play.panel || !play.level->IsLoaded()) return;
  for (int index : {kCameraState, kBugsState}) {
    auto camera = std::dynamic_pointer_cast<TZRGameInterfaceStateCamera>(play.panel->GetState(index));
    if (!camera) continue;
    camera->RenderRoomSnapshot();
    camera->RenderSnapshot();
  }
}

}  // namespace

TZRScreenFlowHost PlayFlowHost(const std::shared_ptr<TZRLevel>& level) {
  std::weak_ptr<TZRLevel> weak = level;
  TZRScreenFlowHost host;
  host.storeProgress = [weak] {
    auto level = weak.lock();
    return !level || StoreLevelIntoProfile(*level);
  };
  host.autoSave = [weak] {
    auto level = weak.lock();
    return level && SaveLevelForTheMenu(*level);
  };
  host.blockingMiniGameShown = [weak] {
    auto level = weak.lock();
    return level && BlockingMiniGameShown(*level);
  };
  host.loadStep = [weak] {
    auto level = weak.lock();
    return !level || level->LoadStep();
  };
  host.makePlayField = [weak]() -> std::unique_ptr<TWindow> {
    auto level = weak.lock();
    return level ? std::make_unique<TZRGameWindow>(level) : nullptr;
  };
  return host;
}

namespace {

std::shared_ptr<SPlayObjects> StartPlay(const std::shared_ptr<TZRScreenFlow>& flow) {
  auto play = std::make_shared<SPlayObjects>();
  play->level = std::make_shared<TZRLevel>();
  TZRLevel& level = *play->level;
  level.RegisterGameStats();
  BindLevelToShell(level, flow);
  play->panel = std::make_unique<TVLGameInterface>(level);
  BindInterfacePanel(level, play->panel.get());
  play->rooms = std::make_unique<TZRGameRoomManager>(level);
  level.SetRoomManager(play->rooms.get());
  play->inventory = std::make_unique<TZRGameInventory>(level);
  level.SetInventory(play->inventory.get());
  InstallLevelOverlays(level);
  play->rooms->SetMissClickPenalty(4, 1000, 5000);
  if (flow) flow->SetHost(PlayFlowHost(play->level));
  return play;
}

}  // namespace

TZRLevelSource InstallPlayParts(TZRGameParts& parts, std::shared_ptr<TZRScreenFlow> flow) {
  auto state = std::make_shared<SPlayState>();
  parts.startPlay = [state, flow]() -> std::shared_ptr<void> {
    std::shared_ptr<SPlayObjects> play = StartPlay(flow);
    state->play = play;
    state->level = play->level;
    return play;
  };
  parts.endPlay = [state] {
    if (std::shared_ptr<SPlayObjects> play = state->play.lock()) {
      if (play->panel) play->panel->Release();
      if (play->rooms) play->rooms->Clear();
      if (play->inventory) play->inventory->Clear();
      play->level->Reset();
    }
  };
  parts.releaseStatics = [state, flow] {
    if (flow) flow->SetHost(TZRScreenFlowHost{});
    // A play field still open keeps the level: what it holds of the framework goes now.
    if (std::shared_ptr<TZRLevel> level = state->level.lock()) {
      ReleaseLevelOverlays(*level);
      level->Host() = SPlayHost{};
    }
  };
  parts.refreshSnapshots = [state] {
    if (std::shared_ptr<SPlayObjects> play = state->play.lock()) RenderSnapshotsAgain(*play);
  };
  return [state]() -> TZRLevel* { return state->level.lock().get(); };
}
