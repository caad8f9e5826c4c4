// What the screen flow stores of the running level on the way out of it, and the one question it
// asks of the level's overlays.
#pragma once

class TZRLevel;

// The level's progress written into the current profile's block (as far as it may store); false when
// its play is held back from the profile (its saved block could not be kept aside).
bool StoreLevelIntoProfile(TZRLevel& level);
// The level stored as an autosave does it and the profiles written, for the way back to the menu;
// true when the player's progress is in the file.
bool SaveLevelForTheMenu(TZRLevel& level);
// An intro, taxi or final mini-game is visible: the pause and quit windows wait for it.
bool BlockingMiniGameShown(const TZRLevel& level);
