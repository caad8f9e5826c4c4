// Back to the main menu when the screens' script stopped.
#include "game/shell/main/screenrecovery.h"

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"

namespace {

// A menu whose own start fails at once would restart for ever; a few tries are enough.
constexpr int kMaxRestarts = 5;
// A restart this long after the last one is a new failure, not the same one again.
constexpr uint32_t kQuietMs = 10000;

}  // namespace

bool TZRScreenRecovery::RestartIfStopped(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
  if (!script) return false;
  if (script->IsSuspended()) {
    seenWaiting_ = true;
    return false;
  }
  if (!seenWaiting_) return false;
  const uint32_t now = TPlatform::GetTimer();
  if (restarts_ > 0 && now - lastRestart_ > kQuietMs) restarts_ = 0;
  if (restarts_ >= kMaxRestarts) return false;
  if (restarts_ == kMaxRestarts - 1)
    DebugLog("The screens' script stopped again; this is the last time the main menu is opened for it");
  ++restarts_;
  lastRestart_ = now;
  DebugLog("The screens' script stopped (the script error is logged above); back to the main menu");
  // The layers the stopped script had opened can no longer be answered.
  while (manager->GetTopModal() && manager->GetTopModal() != manager->GetRoot()) manager->PopModal();
  manager->DeleteQueuedWindows();
  script->DoLuaString("if MenuFlow then return MenuFlow() end");
  if (!script->IsSuspended()) {
    DebugLog("The main menu could not be opened again (no MenuFlow in the screens' script)");
    return false;
  }
  return true;
}
