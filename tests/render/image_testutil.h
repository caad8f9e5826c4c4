// Test helpers for the image decoders: small PNG, JPEG and JPEG-2000 files made in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// Serves byte blocks as memory files under logical names; forgets every asset path when it goes.
class MemoryFiles {
 public:
  MemoryFiles() = default;
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;
  // Returns the name, valid while this lives.
  const char* Serve(const std::string& name, Bytes bytes);

 private:
  std::deque<Bytes> files_;
  std::deque<std::string> names_;
};

struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = 2;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  Bytes samples;       // rows packed as the file stores them (16-bit samples big-endian)
  Bytes palette;       // RGB triples
  Bytes transparency;  // tRNS: palette alphas, or a 16-bit grey / RGB key
  double gamma = 0.0;  // gAMA written when non-zero
};
Bytes EncodePng(const PngSpec& spec);

// components 1 (grey) or 3 (RGB), samples interleaved.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality);
// libjpeg's own decode of a memory JPEG to B, G, R, 255 rows of width pixels.
std::vector<uint32_t> ReferenceDecodeJpeg(const Bytes& file, int* width, int* height);

struct Jp2Component {
  std::vector<int> samples;  // width x height
  int precision = 8;
  bool alpha = false;
};
// Lossless; codeStream picks a bare code stream over a JP2 file. grey marks the JP2 colour space.
Bytes EncodeJpeg2000(bool codeStream, int width, int height, const std::vector<Jp2Component>& components, bool grey);

// The pixel as the decoders store it.
constexpr uint32_t Bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace imagetest
