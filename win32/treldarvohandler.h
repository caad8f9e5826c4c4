// The portals' game-state handler: turns the game's named states into the host protocol.
#pragma once

#include "core/base/tgamestate.h"
#include "core/base/tstring.h"

class TRelDarvoHandler : public TGameStateHandler {
 public:
  TRelDarvoHandler();
  ~TRelDarvoHandler() override;
  TRelDarvoHandler(const TRelDarvoHandler&) = delete;
  TRelDarvoHandler& operator=(const TRelDarvoHandler&) = delete;

  bool OnStateChanged(const char* name, const char* value) override;
  // "systemmode" and "restartbutton" are answered here; the text lives until the next call.
  const char* QueryState(const char* name, const char* value) override;
  bool IsRestartRequested() override;
  bool IsJumpToMenuRequested() override;
  bool IsGameMuted() override;
  bool IsInHostBreak() override;

  // Whether a portal handler exists; the portals share one.
  static bool IsRegistered();

 private:
  bool m_thirdPortal = false;
  TString m_answer;
};
