// TVL_GameInterfaceStateTask: the game's notebook: each open task as a handwritten line that comes
// in, slides up when a line above it goes, and is crossed out by an eraser when its task is done.
#pragma once

#include <memory>
#include <vector>

#include "game/play/panel/tzrgameinterfacestatetask.h"

class TAnimatedSprite;

struct SNoteLine {
  uint8_t phase = 0;  // 0 appearing, 1 shown, 2 leaving
  float y = 0.0f;
  float alpha = 0.0f;
  int task = -1;
  TString text;
};

class TVL_GameInterfaceStateTask : public TZRGameInterfaceStateTask {
 public:
  static constexpr int kMaximumLines = 16;
  static constexpr float kLineSlideRate = 60.0f;

  static std::shared_ptr<TVL_GameInterfaceStateTask> Create(TZRLevel& level);
  explicit TVL_GameInterfaceStateTask(TZRLevel& level);

  void Draw(float alpha) override;
  void Init() override;
  void Update(float dt) override;
  bool OnMouseDown(const TPlatformEvent&) override { return false; }
  bool OnMouseMove(const TPlatformEvent&) override { return false; }
  void Reset() override { lines_.clear(); }
  void Release() override;

  void StartEraser(int x, int y);

  const std::vector<SNoteLine>& Lines() const { return lines_; }
  int EraserX() const { return eraserX_; }
  int EraserY() const { return eraserY_; }
  const std::shared_ptr<TAnimatedSprite>& Eraser() const { return eraser_; }
  // The line's text as drawn: with the object count when more than one is left.
  TString LineText(const SNoteLine& line) const;
  // The line's colour: black, red for room and place switches, grey when nothing is here.
  TVec4 LineColour(const SNoteLine& line) const;

 private:
  std::vector<SNoteLine> lines_;
  std::shared_ptr<TAnimatedSprite> eraser_;
  int eraserX_ = 0;
  int eraserY_ = 0;
};
