// A test-only way to end a run by itself: with VELMORA_TEST_CLOSE_AFTER_FRAMES=N in the environment
// the window is asked to close once N frames were drawn, and with VELMORA_TEST_SCREENSHOT=file the
// last frame is written there as PNG first. Nothing a player does sets them.
#pragma once

#include <cstdint>
#include <string>

class TPlatform;
class TWindowManager;

class TTestCloseHook {
 public:
  TTestCloseHook();
  void AfterEvent(TPlatform& platform, TWindowManager* wm);
  void Finish() {}

 private:
  int framesLeft_ = -1;
  uint32_t lastFrame_ = 0;
  bool closeSent_ = false;
  std::string screenshot_;
};
