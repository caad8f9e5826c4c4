// The demo screen's script function, until the game shell's own screens arrive: a particle
// effect in a window of its own.
#pragma once

struct lua_State;

// DemoScreenEffect(file, x, y, w, h) on the window script: the effect runs with its emitter at
// the centre of a w by h window at (x, y) on the screen.
void RegisterDemoScreenFunctions(lua_State* L);
