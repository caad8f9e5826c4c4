// The run of one fuzz input as a window script, shared by the framework's window-script target and
// the game's: the script run as the screen script and once as a dialog opened with DoModal, then
// driven by ticks, clicks, keys and frames on a fake clock and a recording renderer, under the
// script budget and memory cap. The target adds what its scripts may reach (window types, script
// functions) through the setup it passes.
#ifndef tests_fuzz_fuzz_windowdriver_h
#define tests_fuzz_fuzz_windowdriver_h

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/script/lua/lua.h"

class TWindowManager;

namespace fuzzwindows {

// Called for each run with the manager (its root and script in place) before the script starts.
using TSetup = std::function<void(TWindowManager &manager, lua_State *L)>;

// The whole input as "fuzz/window.lua", run twice (screen script, then dialog).
void RunWindowScript(const uint8_t *data, size_t size, const TSetup &setup);

}  // namespace fuzzwindows

#endif
