// The log line of a failing sound-device call.
#include "core/sound/sounderror.h"

#include "core/base/debuglog.h"

void LogSoundError(pds::Result result, const char* file, int line) {
  // The display's out-of-video-memory handling is not reachable from here; our device never
  // reports that code, so the line alone is written.
  DebugLog("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), file, line);
}
