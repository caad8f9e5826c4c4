// The running level's state as the test event script's "expect" asks for it: "task:NAME" gives
// waiting, armed or done; "room" the room shown and "roommode" its manager's mode (0 takes clicks);
// "panel" the interface panel's mode (0 notebook, 1 camera, 3 bugs) once it is the one clicks meet;
// "level" the level being played, once it is loaded; "inventory" the carried items' names joined by commas; "dialog",
// "intro" and "tutorial" what the overlay shows and whether it takes a click now (closed or none,
// else the page and ready or fading; the tutorial: showing or fading). Of the screens: "screen" the
// name of the layer on top; "gamewindow" hidden, fading or shown (the play field takes clicks once
// shown). Of the frames: "frames" (or "frames:MS") the count, median and 99th percentile of the last
// ten seconds' frames (or of MS milliseconds), frames a second and the share of the screen drawn
// again; "frames:start:NAME", "frames:stop:NAME" and "frames:spans:NAME" the same over the spans
// opened and closed by that name.
#pragma once

#include <functional>

class TZRLevel;

// Answers the script from the running level the source gives (the level's questions answer empty
// without one); only a run with a test event script asks.
void InstallTestStateProbe(std::function<TZRLevel*()> level);
