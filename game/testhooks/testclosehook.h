// A test-only way to end a run by itself: with VELMORA_TEST_CLOSE_AFTER_FRAMES=N in the environment
// the run is ended once N frames were drawn, and with VELMORA_TEST_SCREENSHOT=file the frame drawn
// then is written there as PNG first. VELMORA_TEST_END_WITH says how the run is ended, as a player
// would: "close" (the window's close box, the default), "escape" (the Escape key pressed and
// released) or "click:X,Y" (the pointer moved to X,Y of the game's screen, then the left button
// pressed and released there). When the game has not ended some seconds later, the hook says so on
// standard error, closes the window and Finish gives a failure code. Nothing a player does sets them.
#pragma once

#include <cstdint>
#include <string>

class TPlatform;
class TWindowManager;

class TTestCloseHook {
 public:
  TTestCloseHook();
  void AfterEvent(TPlatform& platform, TWindowManager* wm);
  // The exit code the run should end with: 0, or 3 when the way of ending it did not end it.
  int Finish() const { return failed_ ? 3 : 0; }

 private:
  void WriteScreenshot();

  int framesLeft_ = -1;
  uint32_t lastFrame_ = 0;
  std::string screenshot_;
  std::string endWith_ = "close";
  int clickX_ = 0, clickY_ = 0;
  // Frames since the ending began: the steps of a click are spread over frames, so that the
  // pointer has arrived before the button goes down.
  int step_ = -1;
  bool failed_ = false;
};
