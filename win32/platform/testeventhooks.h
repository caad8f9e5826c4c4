// The main window's event source with the test event script's hooks into the display and the log
// (see platform/window/testeventscript.h): SDL's events alone unless VELMORA_TEST_EVENTS is set.
#pragma once

#include <memory>

#include "platform/window/eventsource.h"

std::unique_ptr<plat::EventSource> MakeWindowEventSource();
