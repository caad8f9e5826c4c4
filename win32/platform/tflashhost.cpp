// TFlashHost: plays one movie from the asset folder over the main window. This system has no movie
// player, so a movie never starts and callers take their no-movie path.
#include "win32/platform/tflashhost.h"

#include "core/base/tsettings.h"

bool TFlashHost::Play(bool loop, bool setTexts, bool /*takeMouse*/) {
  // Without a player nothing is created, so the cursor never needs hiding or restoring; a broken
  // display refuses first, as with a player.
  if (GetConfig("dxbroken", "0").ToInt() != 0) return false;
  return LoadMovie(loop, setTexts);
}

bool TFlashHost::LoadMovie(bool, bool) {
  // No player reports a version, so no movie reaches the version test.
  return false;
}
