// TTexture: the shared image asset (file or render target) on the display device, and its draws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/tasset.h"
#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/render/tdrawparams.h"
#include "core/render/trendertexture.h"
#include "core/render/ttexturedata.h"

class TTexture : public TAsset, public TRenderTexture {
 public:
  MG_CLASS_IDENTITY(TTexture, TAsset)

  // The display installs the maker of its texture data; without one every texture has none.
  using TDataFactory = std::function<std::unique_ptr<TTextureData>()>;
  static void SetTextureDataFactory(TDataFactory factory);

  // Request bits: kTextureRequestMipMap, kTextureRequestAlphaOn, kTextureRequestAlphaOff. Each getter
  // returns the live texture under its key, else loads one; empty on failure.
  static TTextureRef Get(const TString& name, int bits = 0);
  // The mask's red channel becomes the alpha channel.
  static TTextureRef GetWithMask(const TString& name, const TString& mask, int bits = 0);
  static TTextureRef GetSimple(const TString& name);
  static TTextureRef CreateRenderTarget(int width, int height, bool alpha);
  // A new texture registered under the key; an empty key stands for the texture's own address.
  static TTextureRef Create(const TString& key);

  static TString MakeAssetKey(const TString& name, bool alpha, bool mipMap, bool simple) {
    return MakeTextureAssetKey(name, alpha, mipMap, simple);
  }
  static TString MakeMaskedAssetKey(const TString& name, const TString& mask, bool mipMap, bool simple) {
    return MakeMaskedTextureAssetKey(name, mask, mipMap, simple);
  }
  static TString MakeRenderTargetKey(const TTexture* texture) { return MakeRenderTargetTextureKey(texture); }

  ~TTexture() override;
  TTexture(const TTexture&) = delete;
  TTexture& operator=(const TTexture&) = delete;

  void ReleaseDeviceData() override;
  void Restore() override;
  virtual void Draw(const TDrawParams& params);
  // Centred on (x, y), scaled, then turned by rotation radians about its middle.
  virtual void DrawAt(float x, float y, float opacity, float scale, float rotation, int flags);
  // Copies source (null: the whole image) to (x, y) of target, or of the screen when target is empty.
  // Ignored while the renderer is drawing.
  virtual void CopyPixels(int x, int y, const TRect* source, const TTextureRef& target);

  int GetWidth() const override;
  int GetHeight() const override;
  bool IsSimple() const override;
  bool HasAlpha() const override;
  pdx::Surface* GetSurface() override;
  bool Lock(uint32_t** pixels, int* pitch) override;
  void Unlock() override;

  // The image size with both margins, each rounded down to an even number: the surface size.
  void GetSurfaceSize(int* width, int* height) const;
  TString GetFileNameWithMask() const;
  TTextureData* GetTextureData() const { return data_.get(); }

 protected:
  // Kinds that extend the texture (animated textures) are made by their own getters.
  TTexture();

 private:
  std::unique_ptr<TTextureData> data_;
};
