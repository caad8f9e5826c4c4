// The benchmark's peer: the same synthetic frame drawn with SDL2's own software renderer
// (SDL_RenderCopy, SDL_RenderCopyEx and SDL_RenderGeometry into a memory surface).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pdx {

// A picture as ARGB words, row after row.
struct BenchImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// One synthetic game frame, independent of any renderer.
struct BenchFrame {
  struct Sprite {
    float x, y;          // top-left corner for plain sprites, centre for transformed ones
    float angle, scale;  // radians; 0 and 1 for plain 1:1 sprites
    bool transformed;
  };
  struct Particle {
    float x, y;
    uint32_t color;  // ARGB tint
  };
  struct Span {
    float x0, x1, y;
    uint32_t color;  // ARGB, alpha is the coverage
  };
  uint32_t width = 1024, height = 768;
  BenchImage background, sprite, particle;
  // The background scrolled left by this many pixels, wrapping round (0: where it always is).
  int backgroundShift = 0;
  std::vector<Sprite> sprites;
  std::vector<Particle> particles;  // 8 x 8 each, additive
  std::vector<Span> spans;          // one pixel high
};

class SdlSoftPeer {
 public:
  SdlSoftPeer();
  ~SdlSoftPeer();
  // Creates the target surface, the software renderer and the textures; false when SDL cannot.
  bool Init(const BenchFrame& frame);
  // Draws the frame as it is now: its sprites and particles may have moved since the last call.
  void Render(const BenchFrame& frame);
  uint32_t PixelAt(uint32_t x, uint32_t y) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pdx
