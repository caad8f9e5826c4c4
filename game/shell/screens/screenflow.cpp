// TZRScreenFlow: the transitions between the game's screens.
#include "game/shell/screens/screenflow.h"

#include "core/base/debuglog.h"
#include "core/base/tplatformevent.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/sound/tsoundmanager.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/widgets/tzrgamecursors.h"

namespace {

// Moves the game between menu, level, loading screen and quitting, mostly by running script text
// that opens or closes windows, after any saving and after handing still images to the windows
// that fade. Windows are looked up by name on each use, and a missing one just skips its step.
// Questions about the running level go to the host's hooks, with a fallback where a hook is unset.
// Two flags carry results to a later screen: leftWithSave_ from the return to the menu, and
// gameFinished_ from the end of a level.
constexpr const char* kQuitText = "PostMessage(CreateNamedMessage(kQuitNow,'Quit'));";

// The window drawn by itself into a new render target of the screen's size.
TTextureRef DrawIntoTarget(TWindow* window) {
  TTextureRef target = TTexture::CreateRenderTarget(kLogicalWidth + GetExtraScreenWidth(), 1024, true);
  TRenderer* renderer = TRenderer::Peek();
  if (target && window && renderer && renderer->BeginRenderTarget(target, 0)) {
    window->Draw();
    renderer->EndRenderTarget();
  }
  return target;
}

}  // namespace

TWindow* FindScreenWindowByName(const TString& name) {
  TWindowManager* manager = GetWindowManager();
  TScreen* root = manager ? manager->GetRoot() : nullptr;
  if (!root || !name.Length()) return nullptr;
  TWindow* found = root->FindChild(name);
  // A window already queued for deletion is gone as far as the flow is concerned.
  return found && !manager->IsQueuedForDeletion(found) ? found : nullptr;
}

bool HasCurrentPlayer() {
  const TZRProfileManager& profiles = TZRProfileManager::Get();
  // Being selected is not enough: a profile with a negative index does not count as a stored
  // player.
  return profiles.IsSelected() && profiles.GetCurrentIndex() >= 0;
}

void ShowNoSoundMessage() {
  RunShellText("Pause();DisplayDialog{'scripts/ok1.lua',body='soundmessage',title=''};Resume();");
}

void ShowScreenModeMessage() { RunShellText("DoModal(\"scripts/screen_msg_ok.lua\");"); }

bool TZRScreenFlow::BlockingMiniGameShown() const {
  return host_.blockingMiniGameShown && host_.blockingMiniGameShown();
}

bool TZRScreenFlow::SaveLevelForTheMenu() {
  // A set hook does the whole job, profiles included, so Save is not called a second time here.
  if (host_.autoSave) return host_.autoSave();
  const bool player = HasCurrentPlayer();
  // The profiles are written even without a current player, but the answer is then false.
  const bool written = TZRProfileManager::Get().Save();
  return player && written;
}

bool TZRScreenFlow::TakeGameFinished() {
  const bool finished = gameFinished_;
  gameFinished_ = false;
  return finished;
}

bool TZRScreenFlow::SaveBeforeQuit() {
  // A level whose play could not be stored is a failed save too, even where the profiles file is written.
  const bool stored = !FindScreenWindowByName("GameWindow") || !host_.storeProgress || host_.storeProgress();
  // Runs after the level is stored, so the file holds its latest progress. It is a statement of
  // its own because && would skip the write whenever storing had failed.
  const bool written = TZRProfileManager::Get().Save();
  return stored && written;
}

void TZRScreenFlow::QuitGame() {
  SaveBeforeQuit();
  RunShellText(kQuitText);
}

void TZRScreenFlow::ShowQuitGameWindow() {
  // Without the main menu window the quit message is posted at once, with no question asked.
  if (!FindScreenWindowByName("mainmenu")) {
    RunShellText(kQuitText);
    return;
  }
  TWindowManager* manager = GetWindowManager();
  if (TWindow* game = FindScreenWindowByName("GameWindow"); game && manager) {
    // Read before SetFocus changes it, as OnSetFocus is given the window that had the focus
    // before.
    TWindow* previous = manager->GetFocus();
    manager->SetFocus(game);
    game->OnSetFocus(previous);
    TPlatformEvent event;
    event.kind = TPlatformEvent::kActivation;
    event.x = 0;
    event.y = 0;
    manager->HandleEvent(event);
  }
  // Checked after the focus step, so the game window gets the focus even when the question is
  // withheld.
  if (BlockingMiniGameShown()) return;
  RunShellText("PlaySfx(mainMenuOpenSound);Pause();DoModal('scripts/yesno_quit.lua');Resume();");
}

void TZRScreenFlow::ShowPauseWindow() {
  if (FindScreenWindowByName("PauseWindow")) return;
  if (BlockingMiniGameShown()) return;
  RunShellText("PlaySfx(mainMenuOpenSound);DoModal(\"scripts/pause.lua\");");
  TZRGameCursors::Get().Select(kCursorDefault);
}

void TZRScreenFlow::CloseGameToMenu() {
  // The level is saved and the pause window drawn while their windows are still open, since the
  // script texts below close them. The loading and game windows share the one image. Pause and
  // game windows close at once ('true'); only the loading window closes with its fade.
  leftWithSave_ = SaveLevelForTheMenu();
  TTextureRef image = DrawIntoTarget(FindScreenWindowByName("PauseWindow"));
  if (auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"))) loading->SetFinalImage(image);
  if (auto* game = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName("GameWindow"))) game->SetSnapshot(image);
  RunShellText("CloseWindow('yesno_menu');");
  RunShellText("CloseFade('PauseWindow','CloseWindow()','true');");
  RunShellText("CloseFade('GameWindow','CloseWindow()','true');");
  RunShellText("CloseFade('loading','CloseWindow()');PlayMenuMusic();");
}

void TZRScreenFlow::StartNextLevel() {
  auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"));
  if (loading) loading->RewindSandglass();
  // Nothing of the finished level is restored into the next one.
  TZRProfileManager::Get().GetCurrent().ClearProgress();
  if (auto* game = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName("GameWindow")))
    game->SetSnapshot(loading ? loading->GetSnapshot() : nullptr);
  // No third argument, so the game window closes with its fade, over the loading window's snapshot
  // when there is one.
  RunShellText("CloseFade('GameWindow','CloseWindow()');");
}

void TZRScreenFlow::QuitLevelToMainMenu() {
  // Kept until TakeGameFinished reads it. leftWithSave_ is not touched on this path.
  gameFinished_ = true;
  TTextureRef image = DrawIntoTarget(FindScreenWindowByName("GameWindow"));
  if (auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"))) loading->SetFinalImage(image);
  RunShellText("CloseWindow('GameWindow');");
  RunShellText("CloseFade('loading','CloseWindow()');PlayMenuMusic();");
}

bool SoundManagerHasDevice() {
  TSoundManager* sound = GetSoundManager();
  return sound && sound->IsInitialised() && sound->GetDevice();
}

bool TZRScreenFlow::HasSoundDevice() const {
  return host_.hasSoundDevice ? host_.hasSoundDevice() : SoundManagerHasDevice();
}

void TZRScreenFlow::TellNoSoundOnce() {
  // With a device the flag stays unset, so one that goes missing later can still be told once.
  if (noSoundTold_ || HasSoundDevice()) return;
  noSoundTold_ = true;
  ShowNoSoundMessage();
}

std::unique_ptr<TWindow> TZRScreenFlow::MakePlayField() const {
  return host_.makePlayField ? host_.makePlayField() : nullptr;
}

// An unset hook counts as loaded, so a caller repeating steps until true stops at once.
bool TZRScreenFlow::LoadStep() const { return !host_.loadStep || host_.loadStep(); }
