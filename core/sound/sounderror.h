// The log line of a failing sound-device call.
#pragma once

#include "platform/audio/dstypes.h"

inline constexpr const char* kSoundManagerSource = ".\\soundmanager";
inline constexpr const char* kSoundStreamSource = ".\\soundstream";

// "DX Error: ..." with an empty text, the result, the source name and the line.
void LogSoundError(pds::Result result, const char* file, int line);

// Logs only failures; returns the result unchanged.
inline pds::Result CheckSound(pds::Result result, const char* file, int line) {
  if (pds::Failed(result)) LogSoundError(result, file, line);
  return result;
}
