// The way back to a working screen when the screens' script stopped: a script error inside a
// screen (a button's command, a dialog it opened) ends the script that runs the screens, which
// would leave the game on a screen that no longer answers.
#pragma once

#include <cstdint>

class TWindowManager;

// One per run of the game's loop (or per test), so that each run starts with a clean count.
class TZRScreenRecovery {
 public:
  // When the screens' script, once seen waiting, is no longer waiting for messages (it failed, or
  // it returned), every layer above the root is closed and the script's "MenuFlow" is started
  // again: the main menu. True when it did so. It gives up, with a log line, after too many
  // restarts in a row without the menu once answering in between.
  bool RestartIfStopped(TWindowManager* manager);

 private:
  int restarts_ = 0;
  uint32_t lastRestart_ = 0;
  // A script that never waited (a start-up without screens) has nothing to go back to.
  bool seenWaiting_ = false;
};
