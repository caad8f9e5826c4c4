// Makes the running level's overlays (conversation panel, tutorial, mini-game manager), which the
// level owns, and connects them to the level's overlay hooks.
#pragma once

class TZRLevel;
struct TZROverlayHost;

// Creates whichever of the three does not exist yet and fills the hooks; the overlays' own host
// (sound, strings, cursors) is left as it is.
void BindLevelOverlays(TZRLevel& level);
// The overlays' host made from the level's one host: its clock, strings, sound ids, ambience,
// cursors and tutorial flag, whether this level's conversation panel is open (the tutorial leaves
// clicks to an open conversation) and whether the room shown is a close-up.
TZROverlayHost LevelOverlayHost(TZRLevel& level);
// The overlays as the running game has them: made and bound as above, each given the level's
// overlay host, and the game's mini-games registered once.
void InstallLevelOverlays(TZRLevel& level);
// Empties the hooks and releases the overlays (process exit).
void ReleaseLevelOverlays(TZRLevel& level);
