// TZRLoadingWindow: the screen over which a level loads one step per frame, with its sandglass;
// it asks the scripts for the play field once the level is in, and stays as the backdrop of the
// transitions between levels and back to the menu.
#pragma once

#include <functional>
#include <memory>

#include "core/render/textlayoutptr.h"
#include "game/shell/screens/tguifadewindow.h"

class TAnimatedSprite;

// The level loader the window drives; without a loader there is nothing to load.
struct TZRLoadingHost {
  std::function<bool()> loadStep;        // one step; true once the level is in
  std::function<bool()> sandglassPlays;  // the sandglass animation runs (tests)
};

class TZRLoadingWindow : public TGUI_FadeWindow {
 public:
  explicit TZRLoadingWindow(TZRLoadingHost host = {});
  ~TZRLoadingWindow() override;
  MG_WINDOW_CLASS(TZRLoadingWindow, TGUI_FadeWindow)


  void PostDraw() override;
  bool OnTaskAnimate() override;
  // It animates on every step, faded in or not.
  int32_t RestingDelay() const override { return kStepMs; }

  void SetFinalImage(TTextureRef image) { finalImage_ = std::move(image); }
  TTextureRef GetSnapshot() const { return ownSnapshot_; }
  // Back to the sandglass's first frame, for the next level.
  void RewindSandglass();
  // Times "ShowGameWindow();" ran (once per load).
  int GetShowCount() const { return shows_; }

 private:
  bool LoadStep();
  bool SandglassPlays();

  TZRLoadingHost host_;
  std::shared_ptr<TAnimatedSprite> sandglass_;
  TTextureRef black_;
  TTextureRef finalImage_;
  TTextureRef ownSnapshot_;
  TextLayoutPtr text_;
  // The play field was asked for in this load; cleared when the loader starts a new load.
  bool shown_ = false;
  bool refused_ = false;
  int shows_ = 0;
};
