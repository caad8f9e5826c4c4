// The narrow view of a texture that the renderer and the display back end need; textures implement it,
// so a texture reference converts to a render-texture reference wherever the texture type is complete.
#pragma once

#include <cstdint>
#include <memory>

namespace pdx {
class Surface;
}

class TRenderTexture {
 public:
  virtual ~TRenderTexture() = default;

  // A simple texture lives in memory only: it is never bound and never rendered into.
  virtual bool IsSimple() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual bool HasAlpha() const = 0;
  // The device surface holding the picture; null while the texture has none (device lost, not loaded).
  virtual pdx::Surface* GetSurface() = 0;
  // 32-bit pixels, blue, green, red, alpha in memory order; pitch in pixels. False when it cannot be locked.
  virtual bool Lock(uint32_t** pixels, int* pitch) = 0;
  virtual void Unlock() = 0;
};

using TRenderTextureRef = std::shared_ptr<TRenderTexture>;
