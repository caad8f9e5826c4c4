// Connects the running level's host hooks to the game shell: platform timer, sound channels,
// cursors, string table, settings, the current profile and the screen flow.
#pragma once

#include "core/base/tstring.h"

class TZRLevel;

// The string table's text of a label, "#####" without a table or the label.
TString GameString(const TString& label);

// Fills every hook the shell answers (the panel and overlay hooks are bound by their own
// binders); the game's main function calls it once at start-up.
void BindLevelToShell(TZRLevel& level);
