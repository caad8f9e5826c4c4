// Presenter interface: where primary-surface pixels go to be seen (a window, or memory for tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/pdxtypes.h"

namespace pdx {

// A view of the pixels a primary surface shows: ARGB-convertible rows of the given format.
struct FrameView {
  const uint8_t* pixels = nullptr;  // the first pixel of the area
  int32_t pitch = 0;                // bytes per row
  uint32_t width = 0, height = 0;   // size of the area
  PixelFormat format;
  // What changed since the last view of this surface, in the area's coordinates: everything, or the
  // listed rectangles (none when nothing changed). A presenter may redraw more than it is told.
  bool everything = true;
  const Rect* changed = nullptr;
  size_t changedCount = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The display changes between a window of a given client size and full screen at a mode size.
  virtual void SetMode(uint32_t width, uint32_t height, bool fullScreen) = 0;
  // The visible area changed; may be called from any thread that writes the primary surface.
  virtual void Show(const FrameView& frame) = 0;
};

}  // namespace pdx
