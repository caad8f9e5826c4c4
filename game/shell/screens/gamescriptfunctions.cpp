// The game's global script functions and the transitions between its screens.
#include "game/shell/screens/gamescriptfunctions.h"

#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatformevent.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/script/scriptbind.h"
#include "core/sound/tsoundmanager.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgamewindow.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/main/gamemain.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/widgets/tguiwidgets.h"
#include "game/shell/screens/tmodchooseplayer.h"
#include "game/shell/screens/tzrnoticebanner.h"
#include "game/shell/screens/tmodcredits.h"
#include "game/shell/screens/tmodmainmenu.h"
#include "game/shell/screens/tmodoptions.h"
#include "game/shell/screens/tvlaboutmoviescreen.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/screens/tzrlogowindow.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"

namespace {

TZRScreenFlowHost gHost;
bool gLeftWithSave = true;
// The last level has just ended: the menu says so once, and offers to start again.
bool gGameFinished = false;

constexpr const char* kQuitText = "PostMessage(CreateNamedMessage(kQuitNow,'Quit'));";

void StoreLevelIntoProfile() {
  if (gHost.storeProgress) {
    gHost.storeProgress();
    return;
  }
  TZRLevel& level = TZRLevel::Get();
  if (!MayStoreIntoProfile(level)) return;
  std::vector<uint8_t> block(kProgressBlockSize);
  int used = 0;
  if (StoreProgress(level, block.data(), &used)) TZRProfileManager::Get().GetCurrent().SetProgress(block.data(), used);
}

// The level's play is not stored: its saved block could not be kept aside.
bool LevelProgressHeld(const TZRLevel& level) {
  return level.IsLoaded() && !level.IsCompleted() && level.IsSavedProgressHeld();
}

bool BlockingMiniGameShown() {
  if (gHost.blockingMiniGameShown) return gHost.blockingMiniGameShown();
  const auto& games = TZRLevel::Get().miniGames;
  if (!games || !(games->GetAlpha() > 0.0f)) return false;
  const TString active = games->GetActiveName();
  for (const char* name : {"Intro", "Taxi", "FinalDemo", "Final"})
    if (active == name) return true;
  return false;
}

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

int ScriptCloseFade(lua_State* L) {
  CloseFade(ScriptArgToStr(L, 1), ScriptArgToStr(L, 2), ScriptArgToStr(L, 3));
  return 0;
}
int ScriptEnableButton(lua_State* L) {
  EnableButton(ScriptArgToStr(L, 1), lua_toboolean(L, 2) != 0);
  return 0;
}
int ScriptCloseGameToMenu(lua_State*) {
  CloseGameToMenu();
  return 0;
}
int ScriptPlaySfx(lua_State* L) {
  const TString name = ScriptArgToStr(L, 1);
  if (name.Length()) GetGameSound().PlayEffect(name);
  return 0;
}
int ScriptQuitGame(lua_State*) {
  QuitGame();
  return 0;
}
int ScriptShowQuitGameWindow(lua_State*) {
  ShowQuitGameWindow();
  return 0;
}

int ScriptHasCurrentPlayer(lua_State* L) {
  lua_pushboolean(L, HasCurrentPlayer() ? 1 : 0);
  return 1;
}
// Answered once: the menu asks right after the level has closed.
int ScriptProgressSaved(lua_State* L) {
  lua_pushboolean(L, WasProgressSavedOnLeaving() ? 1 : 0);
  gLeftWithSave = true;
  return 1;
}
int ScriptGameFinished(lua_State* L) {
  lua_pushboolean(L, gGameFinished ? 1 : 0);
  gGameFinished = false;
  return 1;
}
int ScriptPlainText(lua_State* L) {
  LuaPushString(L, MarkupLiteral(ScriptArgToStr(L, 1)));
  return 1;
}

// The level stored and the profiles written for the way back to the menu; true when the player's
// progress is in the file.
bool SaveLevelForTheMenu() {
  if (gHost.autoSave) return gHost.autoSave();
  TZRLevel& level = TZRLevel::Get();
  StoreForAutoSave(level);
  const bool player = HasCurrentPlayer();
  const bool written = TZRProfileManager::Get().Save();
  if (!player) DebugLog("Back to the menu: no stored player is current, so the level's progress is not saved");
  return player && written && !LevelProgressHeld(level);
}

// The screens' own log line (a screen file that failed, with its file and line).
int ScriptLogScreenError(lua_State* L) {
  DebugLog("%s", ScriptArgToStr(L, 1).CStr());
  return 0;
}

// The player's notice on a damaged or unreadable profiles or settings file, once; nil otherwise.
int ScriptGetUserFileNotice(lua_State* L) {
  const TString notice = TakeUserFileNotice();
  if (notice.Length() > 0)
    lua_pushlstring(L, notice.CStr(), size_t(notice.Length()));
  else
    lua_pushnil(L);
  return 1;
}

void Register(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  lua_pushcfunction(L, function);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

void SetScreenFlowHost(TZRScreenFlowHost host) { gHost = std::move(host); }

TWindow* FindScreenWindowByName(const TString& name) {
  TWindowManager* manager = GetWindowManager();
  TScreen* root = manager ? manager->GetRoot() : nullptr;
  if (!root || !name.Length()) return nullptr;
  TWindow* found = root->FindChild(name);
  // A window already queued for deletion is gone as far as the flow is concerned.
  return found && !manager->IsQueuedForDeletion(found) ? found : nullptr;
}

void RegisterGameScriptFunctions(lua_State* L) {
  if (!L) L = ShellScriptState();
  if (!L) return;
  Register(L, "CloseFade", ScriptCloseFade);
  Register(L, "EnableButton", ScriptEnableButton);
  Register(L, "CloseGameToMenu", ScriptCloseGameToMenu);
  Register(L, "PlaySfx", ScriptPlaySfx);
  Register(L, "QuitGame", ScriptQuitGame);
  Register(L, "ShowQuitGameWindow", ScriptShowQuitGameWindow);
  Register(L, "LogScreenError", ScriptLogScreenError);
  Register(L, "GetUserFileNotice", ScriptGetUserFileNotice);
  Register(L, "HasCurrentPlayer", ScriptHasCurrentPlayer);
  Register(L, "ProgressSaved", ScriptProgressSaved);
  Register(L, "PlainText", ScriptPlainText);
  Register(L, "GameFinished", ScriptGameFinished);
}

void RegisterShellWindowTypes(TWindowManager& manager) {
  manager.RegisterWindowType("FadeWindow", TGUI_FadeWindow::GetCreator());
  manager.RegisterWindowType("LoadingWindow", TZRLoadingWindow::GetCreator());
  manager.RegisterWindowType("LogoWindow", TZRLogoWindow::GetCreator());
  manager.RegisterWindowType("ZRGameWindow", TZRGameWindow::GetCreator());
  manager.RegisterWindowType("MainMenu", TMOD_MainMenu::GetCreator());
  manager.RegisterWindowType("ChoosePlayerWindow", TMOD_ChoosePlayer::GetCreator());
  manager.RegisterWindowType("OptionsWindow", TMOD_Options::GetCreator());
  manager.RegisterWindowType("CreditsWindow", TMOD_Credits::GetCreator());
  manager.RegisterWindowType("AboutScreen", TVLAboutMovieScreen::GetCreator());
  manager.RegisterWindowType("ZRMenuButton", TGUI_MenuButton::GetCreator());
  manager.RegisterWindowType("ZRSlider", TGUI_Slider::GetCreator());
  manager.RegisterWindowType("DragWindow", TGUI_DragWindow::GetCreator());
  manager.RegisterWindowType("TextEdit", TCustomTextEdit::GetCreator());
}

void InstallShellScreens(TZRGameParts& parts) {
  // The play's own hooks (set before) run first.
  auto types = parts.registerWindowTypes;
  parts.registerWindowTypes = [types](TWindowManager& manager) {
    if (types) types(manager);
    RegisterShellWindowTypes(manager);
  };
  auto functions = parts.registerScriptFunctions;
  parts.registerScriptFunctions = [functions] {
    if (functions) functions();
    lua_State* L = ShellScriptState();
    RegisterGameScriptFunctions(L);
    TZRGameSettings::RegisterScriptFunctions(L);
  };
  parts.showQuitGameWindow = [] { ShowQuitGameWindow(); };
  parts.showPauseWindow = [] { ShowPauseWindow(); };
  parts.saveBeforeEnd = [] { return SaveBeforeQuit(); };
  parts.drawOverScreens = [] { DrawPlayerNotices(); };
  parts.retakeSnapshot = [](TWindow& window) {
    if (auto* fade = dynamic_cast<TGUI_FadeWindow*>(&window)) fade->TakeSnapshot();
  };
}

void CloseFade(const TString& name, const TString& script, const TString& atOnce) {
  auto* fade = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName(name));
  if (!fade) return;
  if (atOnce == "true")
    fade->CloseAtOnce(script);
  else
    fade->CloseWithFade(script);
}

void EnableButton(const TString& name, bool enabled) {
  auto* button = dynamic_cast<TGUI_MenuButton*>(FindScreenWindowByName(name));
  if (!button) return;
  if (enabled) button->SelectLayer(0);
  button->SetEnabled(enabled);
}

bool SaveBeforeQuit() {
  const bool playing = FindScreenWindowByName("GameWindow") != nullptr;
  if (playing) StoreLevelIntoProfile();
  const bool written = TZRProfileManager::Get().Save();
  return written && !(playing && !gHost.storeProgress && LevelProgressHeld(TZRLevel::Get()));
}

void QuitGame() {
  SaveBeforeQuit();
  RunShellText(kQuitText);
}

void ShowQuitGameWindow() {
  if (!FindScreenWindowByName("mainmenu")) {
    RunShellText(kQuitText);
    return;
  }
  TWindowManager* manager = GetWindowManager();
  if (TWindow* game = FindScreenWindowByName("GameWindow"); game && manager) {
    TWindow* previous = manager->GetFocus();
    manager->SetFocus(game);
    game->OnSetFocus(previous);
    TPlatformEvent event;
    event.kind = TPlatformEvent::kActivation;
    event.x = 0;
    event.y = 0;
    manager->HandleEvent(event);
  }
  if (BlockingMiniGameShown()) return;
  RunShellText("PlaySfx(mainMenuOpenSound);Pause();DoModal('scripts/yesno_quit.lua');Resume();");
}

void ShowPauseWindow() {
  if (FindScreenWindowByName("PauseWindow")) return;
  if (BlockingMiniGameShown()) return;
  RunShellText("PlaySfx(mainMenuOpenSound);DoModal(\"scripts/pause.lua\");");
  TZRGameCursors::Get().Select(TZRGameCursors::kDefault);
}

bool WasProgressSavedOnLeaving() { return gLeftWithSave; }

bool HasCurrentPlayer() {
  const TZRProfileManager& profiles = TZRProfileManager::Get();
  return profiles.IsSelected() && profiles.GetCurrentIndex() >= 0;
}

void CloseGameToMenu() {
  gLeftWithSave = SaveLevelForTheMenu();
  TTextureRef image = DrawIntoTarget(FindScreenWindowByName("PauseWindow"));
  if (auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"))) loading->SetFinalImage(image);
  if (auto* game = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName("GameWindow"))) game->SetSnapshot(image);
  RunShellText("CloseWindow('yesno_menu');");
  RunShellText("CloseFade('PauseWindow','CloseWindow()','true');");
  RunShellText("CloseFade('GameWindow','CloseWindow()','true');");
  RunShellText("CloseFade('loading','CloseWindow()');PlayMenuMusic();");
}

void StartNextLevel() {
  auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"));
  if (loading) loading->RewindSandglass();
  // Nothing of the finished level is restored into the next one.
  TZRProfileManager::Get().GetCurrent().ClearProgress();
  if (auto* game = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName("GameWindow")))
    game->SetSnapshot(loading ? loading->GetSnapshot() : nullptr);
  RunShellText("CloseFade('GameWindow','CloseWindow()');");
}

void QuitLevelToMainMenu() {
  gGameFinished = true;
  TTextureRef image = DrawIntoTarget(FindScreenWindowByName("GameWindow"));
  if (auto* loading = dynamic_cast<TZRLoadingWindow*>(FindScreenWindowByName("loading"))) loading->SetFinalImage(image);
  RunShellText("CloseWindow('GameWindow');");
  RunShellText("CloseFade('loading','CloseWindow()');PlayMenuMusic();");
}

void ShowNoSoundMessage() {
  RunShellText("Pause();DisplayDialog{'scripts/ok1.lua',body='soundmessage',title=''};Resume();");
}

void ShowScreenModeMessage() { RunShellText("DoModal(\"scripts/screen_msg_ok.lua\");"); }

bool HasSoundDevice() {
  if (gHost.hasSoundDevice) return gHost.hasSoundDevice();
  TSoundManager* sound = GetSoundManager();
  return sound && sound->IsInitialised() && sound->GetDevice();
}

void DrawImageInRect(const TTextureRef& texture, float x, float y, float w, float h, float alpha) {
  if (!texture || !(w > 0) || !(h > 0)) return;
  const int tw = texture->GetWidth(), th = texture->GetHeight();
  if (tw <= 0 || th <= 0) return;
  TDrawParams params(TVec2{x + w * 0.5f, y + h * 0.5f}, alpha, 1.0f, 0);
  params.transform.m[0][0] = w / static_cast<float>(tw);
  params.transform.m[1][1] = h / static_cast<float>(th);
  texture->Draw(params);
}

int Utf8SequenceLength(unsigned char lead) {
  if (lead == 0) return 0;
  if (lead < 192) return 1;
  if (lead < 224) return 2;
  if (lead < 240) return 3;
  return 4;
}

int Utf8CharCount(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const char* p = text; *p;) {
    int n = Utf8SequenceLength(static_cast<unsigned char>(*p));
    // A sequence cut short by the terminator still counts as one character.
    for (int i = 1; i < n; ++i)
      if (!p[i]) n = i;
    p += n;
    ++count;
  }
  return count;
}
