// DirectX error lines and the platform host default.
#include "win32/dxerror.h"

#include "core/base/debuglog.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"

// Sends failed DirectX results to the log and hands out the platform host, which is a built-in
// default until SetDisplayHost supplies one.
void LogDxError(pdx::Result result, const char* file, int line) {
  if (result == pdx::DDERR_OUTOFVIDEOMEMORY) {
    if (TDxDisplayHandler* handler = TDxDisplayHandler::Get()) handler->HandleOutOfVideoMemory();
  }
  DebugLog("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), file, line);
}

namespace {
TDisplayHost* g_host = nullptr;
}

TDisplayHost& GetDisplayHost() {
  static TDisplayHost fallback;
  return g_host ? *g_host : fallback;
}

// The host is not owned and must outlive its use; null brings the default back.
void SetDisplayHost(TDisplayHost* host) { g_host = host; }
