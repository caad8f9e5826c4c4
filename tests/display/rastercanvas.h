// A target of 32-bit pixels with its depth, for tests that draw through the rasteriser directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"

namespace pdxtest {

struct RasterCanvas {
  int width, height;
  pdx::FormatKind kind;
  std::vector<uint32_t> pixels;
  std::vector<float> z;

  RasterCanvas(int w, int h, pdx::FormatKind k)
      : width(w), height(h), kind(k), pixels(size_t(w) * h), z(size_t(w) * h) {}
  pdx::raster::Target AsTarget(bool depth) {
    pdx::raster::Target t;
    t.bits = reinterpret_cast<uint8_t*>(pixels.data());
    t.pitch = width * 4;
    t.width = width;
    t.height = height;
    t.codec = pdx::PixelCodec(pdx::MakeFormat(kind));
    if (depth) {
      t.z = z.data();
      t.zPitch = width;
    }
    return t;
  }
};

}  // namespace pdxtest
