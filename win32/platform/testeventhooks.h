// The main window's event source with the test event script's hooks into the display and the log
// (see platform/window/testeventscript.h): SDL's events alone unless VELMORA_TEST_EVENTS is set.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/window/eventsource.h"

std::unique_ptr<plat::EventSource> MakeWindowEventSource();

// Whether a window of a name is on the screen, for the script's waits: the window system lives
// above this library, so the game installs the answer once its window manager runs.
// The answer also gives the window's rectangle on the screen.
using TTestWindowProbe = std::function<bool(const std::string& name, int* left, int* top, int* right, int* bottom)>;
void SetTestWindowProbe(TTestWindowProbe probe);

// What the game says of a name for the script's "expect" (a task's state, the room shown); empty
// when it does not know the name. The game installs it; unset, every expect waits in vain.
using TTestStateProbe = std::function<std::string(const std::string& what)>;
void SetTestStateProbe(TTestStateProbe probe);
