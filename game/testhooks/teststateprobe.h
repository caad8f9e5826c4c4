// The running level's state as the test event script's "expect" asks for it: "task:NAME" gives
// waiting, armed or done; "room" the room shown and "roommode" its manager's mode (0 takes clicks);
// "panel" the interface panel's mode (0 notebook, 1 camera, 3 bugs) once it is the one clicks meet;
// "level" the level being played, once it is loaded; "inventory" the carried items' names joined by commas; "dialog",
// "intro" and "tutorial" what the overlay shows and whether it takes a click now (closed or none,
// else the page and ready or fading; the tutorial: showing or fading).
#pragma once

#include <string>

class TZRLevel;

std::string DescribeLevelState(TZRLevel& level, const std::string& what);
// Answers the script from TZRLevel::Get(); only a run with a test event script asks.
void InstallTestStateProbe();
