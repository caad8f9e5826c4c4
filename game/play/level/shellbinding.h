// Connects the running level's host hooks to the game shell: platform timer, sound channels,
// images, cursors, string table, settings, the current profile and the screen flow.
#pragma once

#include <memory>

#include "core/base/tstring.h"

class TZRLevel;
class TZRScreenFlow;

// The string table's text of a label, "#####" without a table or the label.
TString GameString(const TString& label);

// Fills every hook the shell answers, the screen flow's through the flow given (none: those stay
// unset); the panel and overlay hooks are bound by their own binders. The play calls it once as it
// starts.
void BindLevelToShell(TZRLevel& level, std::shared_ptr<TZRScreenFlow> flow);
