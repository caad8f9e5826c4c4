// The lamp's square of light and the four rectangles of dark around it.
#include "game/play/level/lightsquare.h"

#include "game/gameconstants.h"

SLightSquare LightSquareAround(int x, int y, int maskWidth, float widths) {
  SLightSquare square;
  int side = static_cast<int>(static_cast<float>(maskWidth) * widths);
  if (side % 2) ++side;
  const int half = side / 2;
  square.side = side;
  square.dark[0] = {0, 0, kLogicalWidth, y - half};
  square.dark[1] = {0, y - half, x - half, side};
  square.dark[2] = {x + half, y - half, kLogicalWidth - x - half, side};
  square.dark[3] = {0, y + half, kLogicalWidth, kLogicalHeight - y - half};
  square.light = {x - half, y - half, side, side};
  return square;
}
