// The run of a fuzz input as a window script: see fuzz_windowdriver.h.
#include "fuzz_windowdriver.h"

#include <memory>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/ttask.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "fuzz_scriptlibs.h"
#include "tests/support/drawrecorder.h"
#include "tests/support/fakeplatform.h"

namespace fuzzwindows {
namespace {

uint32_t g_now = 1000;

void Send(TWindowManager &manager, int kind, int x = 0, int y = 0, int data = 0) {
  TPlatformEvent event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  event.data = data;
  manager.HandleEvent(event);
}

void Drive(bool asDialog, const TSetup &setup) {
  auto manager = std::make_unique<TWindowManager>();
  manager->SetRoot(std::make_unique<TScreen>());
  manager->AttachScript(std::make_unique<TWindowScript>());
  TWindowScript *script = manager->GetWindowScript();
  lua_State *L = script ? script->GetState() : nullptr;
  if (L != nullptr && fuzzlibs::Prepare(L, fuzzlibs::kFuzzFilesOnly)) {
    if (setup) setup(*manager, L);
    fuzzlibs::StartCap(L);
    fuzzlibs::Begin(L);
    if (asDialog)
      script->DoLuaString("return function() gResult = DoModal('fuzz/window.lua') end", -1, 1);
    else
      script->RunScript("fuzz/window.lua");
    // Clicks across the screen, the keys a dialog answers (Enter, Escape, Tab) and ticks between.
    static const int kKeys[] = {13, 27, 9, 'A'};
    for (int step = 0; step < 8; ++step) {
      g_now += 40;
      fuzzlibs::Begin(L);
      TPlatform::GetTaskList().Run(0);
      Send(*manager, TPlatformEvent::kTick);
      const int x = 64 + step * 112, y = 48 + step * 84;
      Send(*manager, TPlatformEvent::kMouseMove, x, y);
      Send(*manager, TPlatformEvent::kLeftDown, x, y);
      Send(*manager, TPlatformEvent::kLeftUp, x, y);
      Send(*manager, TPlatformEvent::kKeyDown, 0, 0, kKeys[step % 4]);
      Send(*manager, TPlatformEvent::kChar, 0, 0, 'a' + step);
      Send(*manager, TPlatformEvent::kKeyUp, 0, 0, kKeys[step % 4]);
      manager->DispatchMessages();
      // Every step draws, so every window's drawing is reached, not only the first frame's.
      manager->Invalidate();
      manager->UpdateFrame();
    }
    fuzzlibs::End(L);
  }
  manager.reset();
  TPlatform::GetTaskList().DeleteAll();
}

}  // namespace

void RunWindowScript(const uint8_t *data, size_t size, const TSetup &setup) {
  TPlatform::SetTimeSource([] { return g_now; });
  {
    testsupport::TFakePlatformScope platform;
    drawrecorder::TDrawRecorderScope recorder;
    // The screen's own clip, as the platform sets it for a display: windows are drawn within it.
    recorder.Renderer().PushClipRect(TRect(0, 0, 1024, 768));
    TAssetManager assets;
    SetAssetManager(&assets);
    ClearAssetPaths();
    RegisterMemoryFile("fuzz/window.lua", data, static_cast<uint32_t>(size));
    Drive(false, setup);
    Drive(true, setup);
    ClearAssetPaths();
    SetAssetManager(nullptr);
  }
  TPlatform::SetTimeSource(nullptr);
}

}  // namespace fuzzwindows
