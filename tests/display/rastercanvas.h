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

// The tiles a mask lets through (`tiles`, a byte a tile, row by row) listed as the mask's runs: row r's
// maximal runs of tiles let through, [runs[2i], runs[2i + 1]) for i from runStart[r] up to runStart[r + 1].
inline void ListTileRuns(const pdx::raster::TileMask& mask, const std::vector<uint8_t>& tiles,
                         std::vector<uint32_t>& runs, std::vector<uint32_t>& runStart) {
  runs.clear();
  runStart.clear();
  for (int row = 0; row < mask.rows; ++row) {
    runStart.push_back(static_cast<uint32_t>(runs.size() / 2));
    const uint8_t* line = tiles.data() + static_cast<size_t>(row) * mask.cols;
    for (int col = 0; col < mask.cols;) {
      if (!line[col]) {
        ++col;
        continue;
      }
      runs.push_back(static_cast<uint32_t>(col));
      while (col < mask.cols && line[col]) ++col;
      runs.push_back(static_cast<uint32_t>(col));
    }
  }
  runStart.push_back(static_cast<uint32_t>(runs.size() / 2));
}

}  // namespace pdxtest
