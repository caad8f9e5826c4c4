// TDxRenderTexture: a plain 32-bit texture surface on the current device, used for render targets
// and probes until the texture code supplies its own textures.
#pragma once

#include <cstdint>
#include <vector>

#include "core/render/trendertexture.h"
#include "platform/display/surface.h"

class TDxRenderTexture : public TRenderTexture {
 public:
  TDxRenderTexture(int width, int height, bool alpha) : width_(width), height_(height), alpha_(alpha) {}
  ~TDxRenderTexture() override;

  // Makes the surface on the handler's device; false without a device or when it cannot be made.
  bool CreateSurface();
  void ReleaseSurface();

  bool IsSimple() const override { return false; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  bool HasAlpha() const override { return alpha_; }
  pdx::Surface* GetSurface() override { return surface_; }
  bool Lock(uint32_t** pixels, int* pitch) override;
  void Unlock() override;

 private:
  int width_, height_;
  bool alpha_;
  pdx::Surface* surface_ = nullptr;
  bool locked_ = false;
};
