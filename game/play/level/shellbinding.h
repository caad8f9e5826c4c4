// Connects the running level's host hooks to the game shell: platform timer, sound channels,
// cursors, string table, settings, the current profile and the screen flow.
#pragma once

class TZRLevel;

// Fills every hook the shell answers (the panel and overlay hooks are bound by their own
// binders); the game's main function calls it once at start-up.
void BindLevelToShell(TZRLevel& level);
