// TVL_GameInterfaceStateTask: the game's notebook: each open task as a handwritten line that comes
// in, slides up when a line above it goes, and is crossed out by an eraser when its task is done.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "game/play/panel/tzrgameinterfacestatetask.h"

class TAnimatedSprite;

// A notebook line is a row of the task list; the fitted text and point size are the notebook's.
using SNoteLine = TZRGameInterfaceStateTask::STaskRow;

class TVL_GameInterfaceStateTask : public TZRGameInterfaceStateTask {
 public:
  static constexpr int kMaximumLines = 16;
  static constexpr float kLineSlideRate = 60.0f;
  static constexpr int kLinePointSize = 20;
  // A line too long for the page is set smaller, down to this; only beyond it does it wrap.
  static constexpr int kSmallestLinePointSize = 12;
  static constexpr int kLineX = 858;
  static constexpr int kLineHeight = 26;

  static std::shared_ptr<TVL_GameInterfaceStateTask> Create(TZRLevel& level);
  explicit TVL_GameInterfaceStateTask(TZRLevel& level);

  void Draw(float alpha) override;
  void Init() override;
  bool OnMouseDown(const TPlatformEvent&) override { return false; }
  bool OnMouseMove(const TPlatformEvent&) override { return false; }
  // The page is emptied, but the marks stay: a task once listed is not written again.
  void Reset() override { rows_.clear(); }
  void Release() override;

  void StartEraser(int x, int y);

  const std::vector<SNoteLine>& Lines() const { return rows_; }
  int EraserX() const { return eraserX_; }
  int EraserY() const { return eraserY_; }
  const std::shared_ptr<TAnimatedSprite>& Eraser() const { return eraser_; }
  // The line's text as drawn: with the object count when more than one is left.
  TString LineText(const SNoteLine& line) const;
  // The line's colour: black, red for room and place switches, grey when nothing is here.
  TVec4 LineColour(const SNoteLine& line) const;
  // How wide a line may be: from its left edge to the page's right edge (the screen's without a
  // page), less a margin.
  int LineWidth() const;
  // Lays the line's text block out as it is drawn: the largest size at which it fits the page on
  // one line. Answers that size.
  int FitLine(SNoteLine& line);
  TTextLayout* RowText() const { return rowText_.get(); }

 protected:
  void PrepareArmedTask(struct STask& task) override;
  bool FillRow(const struct STask& task, SNoteLine& line) override;
  void OnRowLeaving(const SNoteLine& line) override;

 private:
  // The task's objects left in the level and in the room shown.
  std::pair<int, int> Counts(const SNoteLine& line) const;
  TVec4 ColourFor(const SNoteLine& line, const std::pair<int, int>& counts) const;
  int FitText(SNoteLine& line, const TString& text);

  std::shared_ptr<TAnimatedSprite> eraser_;
  int eraserX_ = 0;
  int eraserY_ = 0;
};
