// TTextureData: the device side of a texture (file, sizes, flags) and the loader from file to surface.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/render/texturename.h"

namespace pdx {
class Surface;
}

class TTexture;
using TTextureRef = std::shared_ptr<TTexture>;

// The display implements the surface operations; the loader here only decides what to decode
// and which surface to ask for.
class TTextureData {
 public:
  TTextureData() = default;
  virtual ~TTextureData() = default;
  TTextureData(const TTextureData&) = delete;
  TTextureData& operator=(const TTextureData&) = delete;

  // Releases the surface; names, sizes and flags stay for Restore.
  virtual void FreeSurface() = 0;
  // Rebuilds the surface after the display came back; true when it was rebuilt.
  virtual bool Restore() = 0;
  // Uploads rows of 32-bit pixels (bytes blue, green, red, alpha), stride pixels apart.
  virtual bool SetPixels(int stride, int height, const uint32_t* pixels) = 0;
  virtual bool CreateSurface(int width, int height, bool clear) = 0;
  // Copies source (null: the whole image) to (x, y) of the target, or of the screen without one.
  virtual void Blit(int x, int y, const TRect* source, const TTextureRef& target) = 0;
  virtual void Clear() = 0;
  // 32-bit access to the surface; pitch in pixels.
  virtual bool Lock(uint32_t** pixels, int* pitch) = 0;
  virtual void Unlock() = 0;
  // The device surface, null while there is none (not made yet, released, or refused).
  virtual pdx::Surface* GetSurface() const { return nullptr; }

  // Loads a file ("name?options", options optional) into a new surface. Missing extensions
  // are tried as .png, .jpg, .jp2; a mask file's red channel becomes the alpha channel. Also
  // true when the display could not make the surface yet (Restore builds it later).
  bool Load(const char* name, const char* mask);

  const TString& GetFileName() const { return m_fileName; }
  const TString& GetMaskName() const { return m_maskName; }
  int GetImageWidth() const { return m_imageWidth; }
  int GetImageHeight() const { return m_imageHeight; }
  int GetSurfaceWidth() const { return m_surfaceWidth; }
  int GetSurfaceHeight() const { return m_surfaceHeight; }
  int GetHorizontalOffset() const { return m_horizontalOffset; }
  int GetVerticalOffset() const { return m_verticalOffset; }
  uint8_t GetFlags() const { return m_flags; }
  bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
  void SetFlags(uint8_t flags) { m_flags = flags; }
  void AddFlags(uint8_t flags) { m_flags = static_cast<uint8_t>(m_flags | flags); }
  void RemoveFlags(uint8_t flags) { m_flags = static_cast<uint8_t>(m_flags & ~flags); }

 protected:
  // Whether the device takes only square textures (non-simple surfaces are then made square).
  virtual bool RequiresSquareTextures() const = 0;

  TString m_fileName;  // as passed to Load, option text included; empty for render targets
  TString m_maskName;
  int32_t m_imageWidth = 0;
  int32_t m_imageHeight = 0;
  int32_t m_surfaceWidth = 0;
  int32_t m_surfaceHeight = 0;
  int32_t m_horizontalOffset = 0;
  int32_t m_verticalOffset = 0;
  uint8_t m_flags = 0;

 private:
  // Decodes the existing file (mask already found) and makes the surface.
  bool LoadFound(const TString& fullName, const TTextureName& name, const TString& mask);
  void TakeDetectedAlpha(bool alphaInUse);
};
