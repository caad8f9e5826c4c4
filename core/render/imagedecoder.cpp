// Buffer rules shared by the image decoders.
#include "core/render/imagedecoder.h"

#include <new>

int ImageSideFor(int width, int height, int maxSide) {
  if (width <= 0 || height <= 0 || maxSide <= 0) return 0;
  const int larger = width > height ? width : height;
  if (larger > maxSide) return 0;
  int side = 1;
  while (side < larger) {
    if (side > maxSide / 2) return 0;
    side *= 2;
  }
  return side;
}

uint32_t* NewImagePixels(int side) {
  if (side <= 0 || side > kLargeImageSideLimit) return nullptr;
  const size_t count = static_cast<size_t>(side) * static_cast<size_t>(side);
  return new (std::nothrow) uint32_t[count]();
}
