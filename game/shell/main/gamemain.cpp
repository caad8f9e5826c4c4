// The game's main function: start-up of the shell's objects, the message loop and the shut-down.
#include "game/shell/main/gamemain.h"

#include <cstdio>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/ui/tbutton.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/main/screenrecovery.h"
#include "game/testhooks/testclosehook.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"

namespace {

void Note(const TZRGameParts& parts, const char* step) {
  if (parts.observeStep) parts.observeStep(step);
}

// What one run of the game keeps: its parts, the way back to a working screen, and how the run
// ended.
struct TGameRun {
  explicit TGameRun(const TZRGameParts& gameParts) : parts(gameParts) {}
  const TZRGameParts& parts;
  TZRScreenRecovery screens;
  // Set once the session asked the game to end; false there when the profiles were not saved.
  // The signal handler only sets the platform's flag: the loop reads it and fills these.
  bool endRequested = false;
  bool savedAtEnd = true;
};

struct TCursorFile {
  int slot;
  const char* file;
  int hotX, hotY;
};
constexpr const char* kCursorFolder = "assets/interface/cursor/";
constexpr TCursorFile kFirstCursor{kCursorDefault, "curcor.png", 2, 1};
constexpr TCursorFile kOtherCursors[] = {
    {kCursorItem, "curcoruse.png", 2, 5}, {kCursorSwitch, "arrowf.png", 15, 11},
    {kCursorPlace, "glass.png", 15, 11},  {kCursorCamera, "camera.png", 63, 63},
    {kCursorUse, "hand.png", 18, 15},     {kCursorTalk, "curcoruse_speak.png", 2, 1},
    {kCursorBlocked, "fee.png", 2, 1},
};

void LoadCursor(const TCursorFile& c) {
  TZRGameCursors::Get().Load(c.slot, TString::Concat(kCursorFolder, c.file), c.hotX, c.hotY);
}

TWindow* FindScreenWindow(const char* name) {
  TWindowManager* manager = GetWindowManager();
  TScreen* root = manager ? manager->GetRoot() : nullptr;
  return root ? root->FindChild(name) : nullptr;
}

void ShowPauseWhenPlaying(const TZRGameParts& parts) {
  if (FindScreenWindow("GameWindow") && parts.showPauseWindow) parts.showPauseWindow();
}

// After a display switch or an activation change: snapshots, the cursor image, fade windows.
void RefreshAfterDisplayChange(const TZRGameParts& parts) {
  if (parts.refreshSnapshots) parts.refreshSnapshots();
  TZRGameCursors::Get().Refresh();
  for (const char* name : {"logo", "ok_screen"})
    if (TWindow* window = FindScreenWindow(name); window && parts.retakeSnapshot) parts.retakeSnapshot(*window);
}

void SetWindowTitle(TPlatform& platform) {
  TStringTable* table = platform.GetStringTable();
  if (!table) return;
  platform.SetWindowTitle(table->GetString("windowtitle", "", "", "", "", ""));
  table->quiet = true;
}

void ChooseProfile(TZRGameSettings& settings) {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  if (!settings.IsInited()) {
    if (profiles.GetCount() > 0) profiles.SelectByName(profiles.GetName(0));
    return;
  }
  const TString name = settings.GetCurrentProfileName();
  if (profiles.FindIndex(name) >= 0)
    profiles.SelectByName(name);
  else if (profiles.GetCount() > 0) {
    profiles.SelectByName(profiles.GetName(0));
    settings.SetCurrProfile(profiles.GetName(0));
  }
}

void SetUpCursors(TPlatform& platform, TZRGameSettings& settings, const TZRGameParts& parts) {
  TZRGameCursors& cursors = TZRGameCursors::Get();
  const bool drawn = TZRProfileManager::Get().GetCurrent().cursorFlag != 0;
  cursors.SetDrawnCursors(drawn);
  platform.SetCursorVisible(drawn);
  cursors.Refresh();
  platform.SetCursorVisible(true);
  Note(parts, "cursors:mode");

  ApplyDisplayMode(settings.IsFullScreen());
  Note(parts, "display");

  LoadCursor(kFirstCursor);
  cursors.Select(kCursorDefault);
  cursors.Apply();
  settings.SetFullScreen(platform.IsFullScreen());
  for (const TCursorFile& c : kOtherCursors) LoadCursor(c);
  cursors.Select(kCursorDefault);
  Note(parts, "cursors:loaded");
}

void OnDisplayToggled(TPlatform& platform, const TZRGameParts& parts) {
  // The level stops while the display changes under it; the player resumes when ready.
  ShowPauseWhenPlaying(parts);
  bool full = platform.IsFullScreen();
  // From the wide mode the display tries a window of the wide width, which a desktop of that
  // width cannot hold, and stays full screen; the player asked for a window, and the standard
  // one fits.
  if (full && GetExtraScreenWidth() > 0) full = false;
  ApplyDisplayMode(full);
  full = platform.IsFullScreen();
  RefreshAfterDisplayChange(parts);
  if (TZRGameSettings* settings = TZRGameSettings::Get()) settings->SetFullScreen(full);
  if (auto* button = dynamic_cast<TButton*>(FindScreenWindow("fullscreen"))) button->SetToggleState(full);
}

uint32_t TopModalTime(TWindowManager* manager) {
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  return top ? top->GetClock().GetTime() : TPlatform::GetTimer();
}

void FetchAndHandle(TPlatform& platform, TWindowManager* manager, TPlatformEvent& event, TTestCloseHook& testClose,
                    TZRScreenRecovery& screens) {
  // One record across the loop: the pump fills every field but these.
  event.y = 0;
  event.modifiers = 0;
  platform.GetEvent(&event);
  if (manager) manager->HandleEvent(event);
  screens.RestartIfStopped(manager);
  testClose.AfterEvent(platform, manager);
}

// The session asked the game to end: what the player has is saved, and the loop ends at once.
// Whether it all reached the disk is said once the settings are written too.
void EndAtTheSessionsRequest(TPlatform& platform, TGameRun& run) {
  run.endRequested = true;
  run.savedAtEnd = run.parts.saveBeforeEnd ? run.parts.saveBeforeEnd() : true;
  DebugLog(run.savedAtEnd ? "The session asks the game to end; the progress is saved and the game ends"
                           : "The session asks the game to end; the progress could not be saved, the game ends");
  platform.Quit(0);
}

// A session's end whose saves failed is no success: standard error and the log say so, and the
// exit status is not 0.
int ReportSessionEnd(const TGameRun& run, bool settingsSaved, int code) {
  if (!run.endRequested || (run.savedAtEnd && settingsSaved)) return code;
  const TString log = DebugLogGetPath();
  const char* what = "the settings";
  if (!run.savedAtEnd) what = settingsSaved ? "the progress and profiles" : "the progress, profiles and settings";
  DebugLog("The game ended at the session's request, but %s could not be saved", what);
  std::fprintf(stderr, "velmora: ended at the session's request, but %s could not be saved (%s%s)\n", what,
               log.Length() ? "the log is " : "no log is kept", log.CStr());
  return code != 0 ? code : 1;
}

// What the loop does with the event just handled, besides the window manager's own handling.
void OnLoopEvent(TPlatform& platform, TWindowManager* manager, const TPlatformEvent& event, const TZRGameParts& parts) {
  switch (event.kind) {
    case TPlatformEvent::kCloseRequested:
      if (parts.showQuitGameWindow)
        parts.showQuitGameWindow();
      else
        platform.Quit(0);
      break;
    case TPlatformEvent::kFullScreenToggled:
      OnDisplayToggled(platform, parts);
      break;
    case TPlatformEvent::kActivation:
      ShowPauseWhenPlaying(parts);
      RefreshAfterDisplayChange(parts);
      break;
    default:
      GetGameSound().Update(TopModalTime(manager));
      break;
  }
}

// Returns the exit code the test hook asks for (0 in a player's run).
int RunLoop(TPlatform& platform, TZRGameSettings& settings, TGameRun& run) {
  TWindowManager* manager = platform.GetWindowManager();
  TTestCloseHook testClose;
  TPlatformEvent event;
  bool ending = false;
  FetchAndHandle(platform, manager, event, testClose, run.screens);
  for (;;) {
    if (event.kind == TPlatformEvent::kQuit) break;
    if (!ending && platform.IsEndRequested()) {
      ending = true;
      EndAtTheSessionsRequest(platform, run);
    }
    // Once the game ends nothing may ask the player anything or open a window.
    if (!ending) OnLoopEvent(platform, manager, event, run.parts);
    settings.SetRunningTime(static_cast<int64_t>(TPlatform::GetTimer()) + settings.GetRunningTimeBase());
    TZRGameCursors::Get().Apply();
    FetchAndHandle(platform, manager, event, testClose, run.screens);
  }
  return testClose.Finish();
}

}  // namespace

void ConfigureFramework() {
  SetConfig("gamename", "Velmora");
  SetConfig("publisher", "Orvanta");
  SetConfig("utf8mode", "1");
  SetConfig("automergemask", "1");
  SetConfig("verbosedebug", "1");
  SetConfig("hittestchildren", "1");
  // The encryption key is a setting of the asset tree ("encryptionkey" in settings.xml), read at
  // start-up, so the program carries no key of its own.
  SetConfig("tsgamehandle", "Velmora Game");
  for (int i = 1; i <= 2; ++i) SetConfig(TString::Format("%s%d", "tsgamemodename", i), TString::Format("marrowgate_gamemode%d", i));
  for (int i = 1; i <= 2; ++i) SetConfig(TString::Format("%s%d", "tsgamemedalname", i), TString::Format("marrowgate_medal%d", i));
}

int GameMain(TPlatform* platform, const TZRGameParts& parts) {
  if (!platform) return 0;
  platform->SetCursorVisible(false);
  SetConfig("viewportscale", "1.4");
  SetConfig("brokenindexedverts", "1");
  SetConfig("mac_fix_common_and_user_dirs", "1");
  if (TRenderer* renderer = TRenderer::Peek()) {
    renderer->SetOption("new_subtractive", "1");
    renderer->SetOption("new_render_blend", "1");
    renderer->SetOption("mac_use_hw_cursors", "1");
    renderer->SetOption("fps", "0");
    renderer->SetOption("texture_rectangle", "1");
  }
  SetWindowTitle(*platform);
  Note(parts, "options");

  TZRProfileManager::Get().Load();
  // A folder that takes no new file loses everything the player does: they are told at start.
  CheckUserFolder(GetDiskUserFiles());
  Note(parts, "profiles");
  TZRGameSettings& settings = *TZRGameSettings::Create();
  settings.Load();
  // Choosing the profile below may write the settings: they carry the time just read, not 0.
  settings.SetRunningTime(static_cast<int64_t>(TPlatform::GetTimer()) + settings.GetRunningTimeBase());
  Note(parts, "settings");
  ChooseProfile(settings);
  Note(parts, "profile");
  SetUpCursors(*platform, settings, parts);

  std::shared_ptr<void> play = parts.startPlay ? parts.startPlay() : nullptr;
  Note(parts, "play");
  GetGameSound().ApplySettings();
  Note(parts, "sound");
  TWindowManager* manager = platform->GetWindowManager();
  if (manager && parts.registerWindowTypes)
    parts.registerWindowTypes(*manager, [&parts] { RefreshAfterDisplayChange(parts); });
  if (parts.registerScriptFunctions) parts.registerScriptFunctions();
  Note(parts, "registered");
  TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
  const bool started = script && script->RunScript("scripts/mainloop.lua");
  Note(parts, "mainloop");
  int code = 1;
  TGameRun run{parts};
  if (started) {
    // The bars beside the centred play area belong to every frame shown on a wide display.
    if (manager) manager->SetFrameOverlay([&parts] {
      FillSideBars();
      if (parts.drawOverScreens) parts.drawOverScreens();
    });
    code = RunLoop(*platform, settings, run);
    if (manager) manager->SetFrameOverlay(nullptr);
  } else {
    // Without its screens the game would show an empty window for ever: it ends, saying why.
    const TString log = DebugLogGetPath();
    DebugLog("GameMain: scripts/mainloop.lua did not run");
    std::fprintf(stderr, "velmora: scripts/mainloop.lua is missing or failed to run (%s%s)\n",
                 log.Length() ? "the log is " : "no log is kept", log.CStr());
  }
  Note(parts, "loop:end");

  code = ReportSessionEnd(run, settings.Save(), code);
  Note(parts, "settings:saved");
  if (parts.endPlay) parts.endPlay();
  Note(parts, "play:ended");
  TZRGameSettings::Destroy();
  Note(parts, "settings:destroyed");
  play.reset();
  Note(parts, "play:destroyed");
  // Nothing of the game may outlive the framework's managers, which go once this returns.
  GetGameSound().ReleaseAll();
  TZRGameCursors::Get().ReleaseImages();
  if (parts.releaseStatics) parts.releaseStatics();
  Note(parts, "statics:released");
  return code;
}
