// The one form of every failing DirectDraw or Direct3D call in the log, and the out-of-video-memory report.
#pragma once

#include "platform/display/pdxtypes.h"

// Logs "DX Error: ..." with the result, the source name and the line; out of video memory is reported
// to the display handler first.
void LogDxError(pdx::Result result, const char* file, int line);

// Logs only failures; returns the result unchanged.
inline pdx::Result CheckDx(pdx::Result result, const char* file, int line) {
  if (pdx::Failed(result)) LogDxError(result, file, line);
  return result;
}
