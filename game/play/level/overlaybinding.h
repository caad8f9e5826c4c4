// Makes the running level's overlays (conversation panel, tutorial, mini-game manager), which the
// level owns, and connects them to the level's overlay hooks.
#pragma once

class TZRLevel;

// Creates whichever of the three does not exist yet and fills the hooks; the overlays' own host
// (sound, strings, cursors) is set by the caller through their SetHost.
void BindLevelOverlays(TZRLevel& level);
// Empties the hooks and releases the overlays (process exit).
void ReleaseLevelOverlays(TZRLevel& level);
