// TZRNoticeBanner: the player's notices (userfilenotice.h) shown one after another in a box at the
// top of the screen, over whatever screen is up (the play field too), each for a few seconds.
#pragma once

#include <cstdint>

#include "core/base/tstring.h"
#include "core/render/textlayoutptr.h"

class TZRNoticeBanner {
 public:
  static constexpr uint32_t kShowMs = 9000;
  // Centred on the screen, it stays clear of the play field's panel on the right.
  static constexpr int kWidth = 640;
  static constexpr int kTop = 12;

  static TZRNoticeBanner& Get();
  TZRNoticeBanner();
  ~TZRNoticeBanner();

  // At now (ms): the notice shown ends after kShowMs and the next waiting one takes its place.
  // The text shown now; empty when none.
  const TString& Update(uint32_t now);
  // The box and its text, at the top of the game's screen; nothing while no notice shows.
  void Draw();
  void Reset();

 private:
  TString shown_;
  uint32_t since_ = 0;
  TextLayoutPtr layout_;
};

// The frame's last layer: the banner brought up to date and drawn; while it shows, the screen is
// drawn again every frame, so that it also goes on time over a screen that stands still.
void DrawPlayerNotices();
