// TZRGameWindow: the window in which a level is played: drives the running level's parts once per
// tick, draws them in layer order, offers them the mouse, autosaves and records the level's times.
#pragma once

#include <cstdint>
#include <memory>

#include "core/ui/twindow.h"

class TZRLevel;

class TZRGameWindow : public TWindow {
 public:
  static constexpr uint32_t kAutoSaveMs = 5000;

  explicit TZRGameWindow(TZRLevel& level);
  // The play's window: it keeps the level while it lives, so that a play field the framework
  // deletes only after the play has gone still finds its level (emptied by then).
  explicit TZRGameWindow(std::shared_ptr<TZRLevel> level);
  ~TZRGameWindow() override;
  MG_WINDOW_CLASS(TZRGameWindow, TWindow)

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  bool OnTaskAnimate() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseButton(const TPoint& point, int code) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnKeyDown(int key, int modifiers) override;

  // One tick with the animation clock at now (ms); OnTaskAnimate passes the window's clock.
  void Tick(uint32_t clockNow);
  void UpdateIntroState();
  bool IsSceneVisible() const { return sceneVisible_; }

 private:
  // What the cursor over the play field depends on besides the pointer: when any of it changes
  // under a pointer that stands still, the cursor is chosen again at once.
  struct SCursorContext {
    int selectedItem = -1;
    bool dialogOpen = false, miniGameShown = false, tutorialActive = false;
    int panelState = -1;
    int roomMode = 0, currentRoom = -1, targetRoom = -1;
    uint32_t taskStates = 0;  // a digest of every task's state
    bool operator==(const SCursorContext&) const = default;
  };
  SCursorContext CursorContext();
  void TakeFocus();
  // The pointer offered to the level's parts, as a move to that point does.
  void RouteMouseMove(const TPoint& point);
  void RefreshCursorIfContextChanged();

  std::shared_ptr<TZRLevel> keep_;
  TZRLevel& level_;
  uint32_t lastTick_ = 0;
  uint32_t lastAutoSave_ = 0;
  bool sceneVisible_ = false;
  bool pointerKnown_ = false;
  TPoint pointer_{0, 0};
  SCursorContext cursorContext_;
};
