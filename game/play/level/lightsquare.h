// The square of light a lamp throws around the pointer in the dark, and the dark around it: the
// dark rooms' light and the main menu's lamp-off spot.
#pragma once

#include <array>

struct SLightSquare {
  struct SBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const SBox&) const = default;
  };
  int side = 0;                // across, in pixels; even, so that the square is centred on its point
  std::array<SBox, 4> dark{};  // the logical screen above the square, left and right of it, below it
  SBox light{};
};

// The square `widths` mask pictures across (the mask `maskWidth` pixels wide) centred on (x, y).
SLightSquare LightSquareAround(int x, int y, int maskWidth, float widths);
