// The running level wired to the game: its host hooks over the game's services, and the objects the
// main function owns for the run (the panel, the room manager, the inventory), made and dropped in
// the order the level expects.
#include "game/play/playparts.h"

#include <memory>

#include "game/play/level/overlaybinding.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/shellbinding.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrchannelsoundids.h"
#include "game/play/panel/panelbinding.h"
#include "game/play/panel/panelservices.h"
#include "game/play/panel/tvlgameinterface.h"
#include "game/play/panel/tzrgameinterfacestate.h"
#include "game/play/playconstants.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/sound/tzrgamesound.h"

namespace {

// What the main function owns for the run; dropped inventory first, then rooms, then the panel.
struct SPlayObjects {
  std::unique_ptr<TVLGameInterface> panel;
  std::unique_ptr<TZRGameRoomManager> rooms;
  std::unique_ptr<TZRGameInventory> inventory;
  ~SPlayObjects() {
    TZRLevel& level = TZRLevel::Get();
    level.SetInventory(nullptr);
    inventory.reset();
    level.SetRoomManager(nullptr);
    rooms.reset();
    BindInterfacePanel(level, nullptr);
    panel.reset();
  }
};

std::weak_ptr<SPlayObjects> gPlay;

void InstallPanelServices(SPanelServices& services) {
  services.playEffect = [](const TString& name) { return GetGameSound().PlayEffect(name); };
  services.channelBusy = [](int channel) { return GetGameSound().IsBusy(channel); };
  services.channelStarts = [](int channel) { return GetGameSound().GetStartCount(channel); };
  services.drawSideBars = [] { DrawSideBars(); };
}

void RenderSnapshotsAgain() {
  std::shared_ptr<SPlayObjects> play = gPlay.lock();
  if (!play || !play->panel || !TZRLevel::Get().IsLoaded()) return;
  for (int index : {kCameraState, kBugsState}) {
    auto camera = std::dynamic_pointer_cast<TZRGameInterfaceStateCamera>(play->panel->GetState(index));
    if (!camera) continue;
    camera->RenderRoomSnapshot();
    camera->RenderSnapshot();
  }
}

}  // namespace

void InstallPlayParts(TZRGameParts& parts) {
  parts.startPlay = []() -> std::shared_ptr<void> {
    TZRLevel& level = TZRLevel::Get();
    BindLevelToShell(level);
    InstallPanelServices(level.Host().panelServices);
    auto play = std::make_shared<SPlayObjects>();
    play->panel = std::make_unique<TVLGameInterface>(level);
    BindInterfacePanel(level, play->panel.get());
    play->rooms = std::make_unique<TZRGameRoomManager>(level);
    level.SetRoomManager(play->rooms.get());
    play->inventory = std::make_unique<TZRGameInventory>(level);
    level.SetInventory(play->inventory.get());
    InstallLevelOverlays(level, MakeGameOverlayHost([](int channel) { return GetGameSound().GetStartCount(channel); }));
    play->rooms->SetMissClickPenalty(4, 1000, 5000);
    TZRLoadingHost loading;
    loading.loadStep = [] { return TZRLevel::Get().LoadStep(); };
    TZRLoadingWindow::SetHost(loading);
    TZRScreenFlowHost flow;
    flow.storeProgress = [] {
      SProfile& profile = TZRProfileManager::Get().GetCurrent();
      StoreProgress(TZRLevel::Get(), profile.progress, &profile.progressLength);
    };
    SetScreenFlowHost(flow);
    gPlay = play;
    return play;
  };
  parts.endPlay = [] {
    TZRLevel& level = TZRLevel::Get();
    if (std::shared_ptr<SPlayObjects> play = gPlay.lock()) {
      if (play->panel) play->panel->Release();
      if (play->rooms) play->rooms->Clear();
      if (play->inventory) play->inventory->Clear();
    }
    level.Reset();
  };
  parts.releaseStatics = [] {
    ReleaseLevelOverlays(TZRLevel::Get());
    TZRLoadingWindow::SetHost(TZRLoadingHost{});
    SetScreenFlowHost(TZRScreenFlowHost{});
    TZRLevel::Get().Host() = SPlayHost{};
  };
  parts.refreshSnapshots = [] { RenderSnapshotsAgain(); };
}
