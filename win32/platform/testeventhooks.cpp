// The test event script's screenshots (the display's last frame) and log waits (every log line
// since start), given only to a script the environment asked for.
#include "win32/platform/testeventhooks.h"

#include <cstdlib>
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "platform/display/pngio.h"
#include "platform/window/testeventscript.h"
#include "win32/dxdisplayhandler.h"

namespace {
TTestWindowProbe& WindowProbe() {
  static TTestWindowProbe probe;
  return probe;
}
TTestStateProbe& StateProbe() {
  static TTestStateProbe probe;
  return probe;
}
}  // namespace

void SetTestWindowProbe(TTestWindowProbe probe) { WindowProbe() = std::move(probe); }
void SetTestStateProbe(TTestStateProbe probe) { StateProbe() = std::move(probe); }

std::unique_ptr<plat::EventSource> MakeWindowEventSource() {
  plat::TestEventScript::Hooks hooks;
  hooks.windowShown = [](const std::string& name, int* left, int* top, int* right, int* bottom) {
    return WindowProbe() && WindowProbe()(name, left, top, right, bottom);
  };
  hooks.state = [](const std::string& what) { return StateProbe() ? StateProbe()(what) : std::string(); };
  hooks.screenshot = [](const std::string& path) {
    TDxDisplayHandler* display = TDxDisplayHandler::Get();
    pdx::Surface* frame = display && display->GetContext() ? display->GetContext()->GetPresentedFrame() : nullptr;
    return frame && pdx::WriteSurfacePng(frame, path);
  };
  hooks.frameSize = [](int* width, int* height) {
    TDxDisplayHandler* display = TDxDisplayHandler::Get();
    pdx::Surface* frame = display && display->GetContext() ? display->GetContext()->GetPresentedFrame() : nullptr;
    if (!frame) return false;
    *width = int(frame->width());
    *height = int(frame->height());
    return true;
  };
  // Only a run with a script collects the log's lines, from the start.
  const char* script = std::getenv("VELMORA_TEST_EVENTS");
  if (script && *script) {
    hooks.logContains = [capture = std::make_shared<TDebugLogCapture>()](const std::string& text) {
      return capture->Contains(text);
    };
  }
  return plat::MakeMainEventSource(std::move(hooks));
}
