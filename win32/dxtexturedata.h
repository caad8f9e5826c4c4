// TDxTextureData: a texture's device surface (D3DX texture or plain DirectDraw surface), its uploads,
// read-back, locks, copies and rebuilding after the display was lost.
#pragma once

#include <cstdint>
#include <memory>

#include "core/render/ttexturedata.h"
#include "platform/display/pdxtypes.h"

namespace pdx {
class Surface;
}

class TDxTextureData : public TTextureData {
 public:
  TDxTextureData() = default;
  ~TDxTextureData() override;

  void FreeSurface() override;
  bool Restore() override;
  bool SetPixels(int stride, int height, const uint32_t* pixels) override;
  bool CreateSurface(int width, int height, bool clear) override;
  void Blit(int x, int y, const TRect* source, const TTextureRef& target) override;
  void Clear() override;
  bool Lock(uint32_t** pixels, int* pitch) override;
  void Unlock() override;
  pdx::Surface* GetSurface() const override { return surface_; }

  // Converts the image area of the surface into 32-bit pixels, rows stride pixels apart.
  bool ReadPixels(int stride, uint32_t* pixels);

  int GetMipLevels() const { return mipLevels_; }
  bool IsMadeByD3DX() const { return madeByD3DX_; }

 protected:
  bool RequiresSquareTextures() const override;

 private:
  bool CreateDirectDrawSurface(int width, int height, const pdx::SurfaceDesc& mode, pdx::Result* result);
  bool CreateD3DXSurface(int width, int height, const pdx::SurfaceDesc& mode, pdx::Result* result);
  // The upload through a lock with per-format packing, used for every surface D3DX did not make
  // and for writing a lock buffer back.
  bool WritePixels(int stride, int height, const uint32_t* pixels);

  pdx::Surface* surface_ = nullptr;
  int32_t mipLevels_ = 0;  // -1: the whole chain
  bool madeByD3DX_ = false;
  std::unique_ptr<uint32_t[]> lockBuffer_;
  bool lockedDirectly_ = false;
};

// Makes every new texture's data a TDxTextureData, and the display's own render targets textures.
void InstallDxTextureData();
// Forgets the alpha format chosen for simple textures; a new device chooses again.
void ClearTextureAlphaFormat();
