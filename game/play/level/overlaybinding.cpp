// Connects the running level's overlays to its overlay hooks.
#include "game/play/level/overlaybinding.h"

#include "core/base/trect.h"
#include "core/base/tstringtable.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tvlminigameintro.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/playconstants.h"

// Creates the level's conversation panel, tutorial and mini-game manager and wires calls in both
// directions. The level reaches them through the overlay hooks filled here, while they reach the
// level's clock, sounds and images through the host that LevelOverlayHost makes.
// InstallLevelOverlays runs the whole sequence and ReleaseLevelOverlays takes it down. Binding has
// to come before the host is made, because the host takes its weak pointer to the dialog at that
// moment. Calling BindLevelOverlays again keeps existing overlays and only refills the hooks.
void BindLevelOverlays(TZRLevel& level)
{
  if (!level.dialog) level.dialog = std::make_shared<TZRDialog>();
  if (!level.tutorial) level.tutorial = std::make_shared<TZRTutorial>();
  if (!level.miniGames) level.miniGames = std::make_shared<TZRMiniGameManager>();
  // The hooks hold the objects weakly: a hook that outlives its overlay does nothing.
  std::weak_ptr<TZRDialog> dialog = level.dialog;
  std::weak_ptr<TZRTutorial> tutorial = level.tutorial;
  std::weak_ptr<TZRMiniGameManager> games = level.miniGames;
  SPlayHost::SOverlays& o = level.Host().overlays;
  // Clearing first leaves no hook over from an earlier binding; o is a reference, so the level's
  // own table changes.
  o = SPlayHost::SOverlays{};

  o.buildDialog = [dialog] { if (auto d = dialog.lock()) d->BuildWindow(); };
  o.resetDialog = [dialog] { if (auto d = dialog.lock()) d->Reset(); };
  // The local shared pointer keeps the panel alive until the call returns, even if the level drops
  // its own meanwhile. With the panel gone the answer is false, the same as CallHook gives for an
  // unset hook.
  o.dialogOpen = [dialog] { auto d = dialog.lock(); return d && d->IsOpen(); };
  o.startDialog = [dialog](const TString& file, int first, bool instant) {
    if (auto d = dialog.lock()) d->StartDialog(file, first, instant);
  };
  o.preloadDialog = [dialog](const TString& file) { if (auto d = dialog.lock()) d->Preload(file); };
  o.dialogFile = [dialog] { auto d = dialog.lock(); return d ? d->GetFileName() : TString(""); };
  o.dialogIndex = [dialog] { auto d = dialog.lock(); return d ? d->GetIndex() : 0; };
  o.updateDialog = [dialog](float step) { if (auto d = dialog.lock()) d->Update(step); };
  o.drawDialog = [dialog] { if (auto d = dialog.lock()) d->Draw(); };
  o.dialogMouseDown = [dialog](int x, int y) { auto d = dialog.lock(); return d && d->OnMouseDown(TPoint{x, y}); };
  o.dialogMouseMove = [dialog](int x, int y) { auto d = dialog.lock(); return d && d->OnMouseMove(TPoint{x, y}); };

  o.buildTutorial = [tutorial] { if (auto t = tutorial.lock()) t->BuildWindow(); };
  o.resetTutorial = [tutorial] { if (auto t = tutorial.lock()) t->Reset(); };
  o.tutorialActive = [tutorial] { auto t = tutorial.lock(); return t && t->IsActive(); };
  o.loadTutorial = [tutorial](const TString& file) { if (auto t = tutorial.lock()) t->Load(file); };
  o.tutorialFile = [tutorial] { auto t = tutorial.lock(); return t ? t->GetFileName() : TString(""); };
  o.notify = [tutorial](int type, const TString& name) { if (auto t = tutorial.lock()) t->Notify(type, name); };
  o.updateTutorial = [tutorial](float step) { if (auto t = tutorial.lock()) t->Update(step); };
  o.drawTutorial = [tutorial] { if (auto t = tutorial.lock()) t->Draw(); };
  o.tutorialMouseDown = [tutorial](int x, int y) { auto t = tutorial.lock(); return t && t->OnMouseDown(TPoint{x, y}); };
  o.tutorialMouseMove = [tutorial](int x, int y) { auto t = tutorial.lock(); return t && t->OnMouseMove(TPoint{x, y}); };

  o.resetMiniGames = [games] { if (auto g = games.lock()) g->Reset(); };
  o.miniGameFade = [games] { auto g = games.lock(); return g ? g->GetAlpha() : 0.0f; };
  o.miniGameCoversPanel = [games] {
    auto g = games.lock();
    return g && g->GetActiveName() != TString(kMiniGamePhone);
  };
  o.activateMiniGame = [games](const TString& text, bool instant) { if (auto g = games.lock()) g->Activate(text, instant); };
  // What a save records to start again: a mini-game that has ended and only fades out is not replayed.
  o.miniGameActivation = [games] {
    auto g = games.lock();
    return g && g->GetPlaying() ? g->GetActivationText() : TString("");
  };
  o.updateMiniGames = [games](float step) { if (auto g = games.lock()) g->Update(step); };
  o.drawMiniGames = [games](bool under) { if (auto g = games.lock()) g->Draw(under); };
  o.miniGameMouseDown = [games](int x, int y) { auto g = games.lock(); return g && g->OnMouseDown(TPoint{x, y}); };
  o.miniGameMouseMove = [games](int x, int y) { auto g = games.lock(); return g && g->OnMouseMove(TPoint{x, y}); };
  o.miniGameMouseUp = [games](int x, int y) { auto g = games.lock(); return g && g->OnMouseUp(TPoint{x, y}); };
  // The hook takes the button code last, while OnMouseButton takes it first.
  o.miniGameMouseButton = [games](int x, int y, int code) {
    auto g = games.lock();
    return g && g->OnMouseButton(code, TPoint{x, y});
  };
}

TZROverlayHost LevelOverlayHost(TZRLevel& level)
{
  // Each hook asks the level's host when called, so a hook filled or replaced later is followed.
  TZROverlayHost host;
  // The lambdas below keep this pointer or a reference to the level, so the level must outlive
  // every use of the host.
  SPlayHost* h = &level.Host();
  host.now = [&level] { return level.Now(); };
  // CallHook would answer a value-initialised string here; this gives the same answer as the
  // string table does for a missing label.
  host.text = [h](const TString& label) { return h->getString ? h->getString(label) : TString(TStringTable::kMissing); };
  // This uses playSound and not the level's playEffect, since the caller needs an id that it can
  // pass to stopSound.
  host.playEffect = [h](const TString& name) { return h->playSound ? h->playSound(name) : kNoSound; };
  host.stopSound = [h](TZRSoundId id) { CallHook(h->stopSound, id); };
  host.playAmbience = [h](const TString& name, bool loop) { CallHook(h->playAmbience, name, loop ? 1 : 0); };
  host.readAheadSound = [h](const TString& name) { CallHook(h->readAheadSound, name); };
  host.texture = [h](const TString& name) { return CallHook(h->loadTexture, name); };
  host.animation = [h](const TString& name) { return CallHook(h->loadAnimation, name); };
  host.selectCursor = [h](int slot) { CallHook(h->selectCursor, slot); };
  // Without a profile the tutorial runs.
  host.tutorialFlag = [h] { return h->tutorialFlag ? h->tutorialFlag() : 1; };
  host.setTutorialFlag = [h](int flag) { CallHook(h->setTutorialFlag, flag); };
  // Weak because the dialog is itself given this host, and a shared pointer there could keep it
  // alive for good. The pointer is taken once: if level.dialog is empty now or replaced later,
  // conversationOpen does not follow the new panel.
  std::weak_ptr<TZRDialog> dialog = level.dialog;
  host.conversationOpen = [dialog] { auto d = dialog.lock(); return d && d->IsOpen(); };
  host.inCloseUp = [&level] {
    // Looked up at each call, so a change of room is followed; without a room manager or a current
    // room the answer is false.
    const TZRGameRoomManager* rooms = level.Rooms();
    const TZRGameRoom* room = rooms ? rooms->GetCurrentRoom() : nullptr;
    return room && room->IsCloseUp();
  };
  return host;
}

void InstallLevelOverlays(TZRLevel& level)
{
  BindLevelOverlays(level);
  const TZROverlayHost host = LevelOverlayHost(level);
  level.dialog->SetHost(host);
  level.tutorial->SetHost(host);
  level.miniGames->SetHost(host);
  // Over the "Phone" mini-game the interface panel is drawn once more, through the level's hook.
  level.miniGames->SetPanelDrawer([&level] { CallHook(level.Host().panel.draw); });
  // Installing again keeps an existing manager, so the lookup prevents a second registration under
  // the same name.
  if (!level.miniGames->Find(kMiniGameIntro)) level.miniGames->Register(kMiniGameIntro, TVL_MiniGameIntro::Create());
}

void ReleaseLevelOverlays(TZRLevel& level)
{
  // The hooks go first, so a call made through CallHook while the overlays are being released
  // finds an unset hook and gets a neutral answer. The rest of the level's host stays as it was,
  // and a later InstallLevelOverlays makes new overlays.
  level.Host().overlays = SPlayHost::SOverlays{};
  level.dialog.reset();
  level.tutorial.reset();
  level.miniGames.reset();
}
