// The running level's state as the test event script's "expect" asks for it: "task:NAME" gives
// waiting, armed or done; "room" the room shown; "level" the level being played; "inventory" the
// carried items' names joined by commas.
#pragma once

#include <string>

class TZRLevel;

std::string DescribeLevelState(TZRLevel& level, const std::string& what);
// Answers the script from TZRLevel::Get(); only a run with a test event script asks.
void InstallTestStateProbe();
