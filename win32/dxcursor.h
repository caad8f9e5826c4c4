// The software mouse cursor's state: prepared image runs, the two save-unders and where the cursor
// was last drawn. The drawing itself is part of TDXContext (dxcursor.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/ttask.h"

class TDXContext;
class TTexture;

// A horizontal stretch of visible cursor pixels: each is the colour already multiplied by its
// alpha (red, green, blue in the low three bytes) with 255 - alpha in the top byte.
struct TCursorRun {
  int16_t x = 0, y = 0;
  std::vector<uint32_t> pixels;
};

// What is under the cursor at one place: the target's pixels in the cursor image's coordinates.
struct TSaveUnder {
  std::vector<uint32_t> pixels;
  bool visible = false;
};

// Restores the cursor image after the display has restored its surfaces; lives on the platform's
// restore tasks (which own it) and keeps going while it has a context.
class MouseTextureListener : public TTask {
 public:
  explicit MouseTextureListener(TDXContext* context) : context_(context) {}
  ~MouseTextureListener() override;
  bool Run() override;
  void Detach() { context_ = nullptr; }

 private:
  TDXContext* context_;
};

struct TCursorState {
  MouseTextureListener* listener = nullptr;
  int saveIndex = 0;
  uint32_t lastDrawTime = 0;
  bool drawingIntoBackBuffer = false;
  TSaveUnder save[2];
  bool surfacesExist = false;
  bool drawn = false, unusable = false, restorePending = false, recreate = false;
  TPoint position{-1, -1}, lastDrawn{-1, -1}, hotOffset{0, 0};
  int width = 0, height = 0;
  bool positionKnown = false;
  std::shared_ptr<TTexture> mainTexture, overlayTexture;
  std::vector<TCursorRun> mainRuns, overlayRuns;
  bool overlayActive = false, shown = true;
  TPoint overlayHot{0, 0};
  bool restoring = false;
  // A windowed present draws the cursor into the frame for its copy to the screen and takes it out
  // right after (TDXContext::Present), with forFrameOnly set meanwhile. Such a draw is noted as a
  // transient change of the back buffer; where it went (frameRect) and the back buffer's last change
  // then (frameMark) tell whether the removal undoes exactly that draw, pixel for pixel, and so may be
  // transient too. frameDrawn: drawn so and not yet taken out so.
  bool forFrameOnly = false;
  bool frameDrawn = false;
  TRect frameRect;
  uint64_t frameMark = 0;
  // Full screen, the frame with the cursor is flipped to the screen and its store comes back as the
  // back buffer one present later: the frame's own bytes under the cursor, by pixel store, put back then
  // (TDXContext::TakeCursorOffFlippedFrame). `mark`: the store's last change after the draw.
  struct TFlippedCursor {
    uint64_t store = 0;
    TRect rect;
    uint64_t mark = 0;
    std::vector<uint8_t> bytes;
  };
  TFlippedCursor flipped[2];
};

// Runs of a cursor picture given as ARGB rows: alpha 0 is transparent, other alpha blends; with
// keyed, pixels whose red and blue are at least 248 and green is 0 are transparent as well.
std::vector<TCursorRun> BuildCursorRunsFromPixels(const uint32_t* pixels, int pitch, int width, int height,
                                                  bool keyed);
// One pixel of the target under a prepared cursor pixel.
uint32_t BlendCursorPixel(uint32_t target, uint32_t prepared);
