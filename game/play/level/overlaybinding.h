// Makes the running level's overlays (conversation panel, tutorial, mini-game manager), which the
// level owns, and connects them to the level's overlay hooks.
#pragma once

class TZRLevel;
struct TZROverlayHost;

// Creates whichever of the three does not exist yet and fills the hooks; the overlays' own host
// (sound, strings, cursors) is set by the caller through their SetHost.
void BindLevelOverlays(TZRLevel& level);
// The overlays as the running game has them: made and bound as above, each given the host (whose
// conversation hook, when the caller left it empty, answers whether this level's panel is open, so the
// tutorial leaves clicks to an open conversation), and the game's mini-games registered once.
void InstallLevelOverlays(TZRLevel& level, TZROverlayHost host);
// Empties the hooks and releases the overlays (process exit).
void ReleaseLevelOverlays(TZRLevel& level);
