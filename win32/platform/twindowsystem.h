// The window manager as the platform object sees it. The window system lives above the platform's
// libraries, so the program installs a factory that makes it; without one the platform runs with none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/trect.h"

class TWindowManager;

class TWindowSystem {
 public:
  virtual ~TWindowSystem() = default;
  virtual TWindowManager* GetWindowManager() = 0;
  // The first display-mode change: the root screen window is made and sized.
  virtual void CreateRoot(int width, int height) = 0;
  virtual bool HasRoot() = 0;
  virtual TRect GetRootRect() = 0;
  // The window script on a new interpreter state, attached to the window manager.
  virtual void AttachScript() = 0;
  // The string table loaded: the window manager is told so.
  virtual void ExchangeScriptFlag(int flag) = 0;
  virtual void Invalidate() = 0;
  virtual bool IsMoviePlaying() = 0;
  virtual bool IsMovieInputBlocked() = 0;
  virtual void CloseMovie() = 0;
  // Milliseconds until the window manager's next tick has work (timers, a redraw, messages); 0 for
  // the next tick (a window system that cannot tell is ticked as often as ever), UINT32_MAX for
  // nothing due until an event.
  virtual uint32_t NextDueIn() { return 0; }
  // Milliseconds until the window manager can draw its next frame, when tasks due before then may
  // wait for that frame's tick; 0 when they keep their own times.
  virtual uint32_t FrameGatherIn() { return 0; }
};

using TWindowSystemFactory = std::function<std::unique_ptr<TWindowSystem>()>;
void SetWindowSystemFactory(TWindowSystemFactory factory);
std::unique_ptr<TWindowSystem> CreateWindowSystem();
