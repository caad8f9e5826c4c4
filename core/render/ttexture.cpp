// The texture asset: getters and keys, device-loss hooks, quads through the renderer, pixel copies.
#include "core/render/ttexture.h"

#include <algorithm>
#include <utility>

#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/render/tvertex.h"

namespace {

// Finds or loads shared image textures, draws them as quads in 2D and copies their pixels. A
// getter builds a key, returns the live asset under it, or else creates and registers a texture,
// sets flags on its data and then loads or makes the surface. The data object comes from the
// factory when a texture is constructed, so the factory has to be installed before the first
// texture; without it new requests return null. The factory sits in a function static, so it
// exists even when another file's static initialiser asks for it.
TTexture::TDataFactory& DataFactory() {
  static TTexture::TDataFactory factory;
  return factory;
}

// Images found by the asset map load as textures with no request bits.
bool RegisterTextureKind() {
  // Runs during static initialisation, through the constant below. The loader is moved into the
  // map, so each pass builds a fresh one.
  for (const char* extension : {"jpg", "png", "jp2"}) {
    TAssetLoader loader;
    loader.kind = &TTexture::ClassId;
    loader.makeKey = [](const TString& fullName, const TString&) {
      return TTexture::MakeAssetKey(fullName, false, false, false);
    };
    loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> { return TTexture::Get(loadName, 0); };
    TAssetMap::RegisterLoader(extension, std::move(loader));
  }
  return true;
}
[[maybe_unused]] const bool g_textureKindRegistered = RegisterTextureKind();

// Without an asset manager nothing counts as live: each request then makes its own texture, and
// Create skips the registration too.
TTextureRef FindLive(const TString& key) {
  TAssetManager* manager = GetAssetManager();
  return manager ? AssetAsTexture(manager->Find(key).get()) : nullptr;
}

}  // namespace

std::shared_ptr<TTexture> AssetAsTexture(TAsset* asset) { return AssetAs<TTexture>(asset); }

void TTexture::SetTextureDataFactory(TDataFactory factory) { DataFactory() = std::move(factory); }

TTexture::TTexture() {
  if (DataFactory()) data_ = DataFactory()();
}

// A texture with no data or no file name gives up the key built from its address, since a later
// texture may get the same address. The name has to be read before the data is released.
TTexture::~TTexture() {
  if (!data_ || data_->GetFileName().Length() == 0) {
    if (TAssetManager* manager = GetAssetManager()) manager->Remove(MakeRenderTargetKey(this));
  }
  data_.reset();
}

TTextureRef TTexture::Create(const TString& key) {
  TTextureRef texture(new TTexture());
  // The address key can only be made once the object exists, so construction comes before the key.
  const TString assetKey = key.Length() > 0 ? key : MakeRenderTargetKey(texture.get());
  if (TAssetManager* manager = GetAssetManager()) manager->Register(assetKey, texture);
  return texture;
}

TTextureRef TTexture::Get(const TString& name, int bits) {
  // The key tells alpha-on and mip-map requests apart but does not carry alpha-off, so an
  // alpha-off request can share a live texture loaded with no bits.
  const TString key =
      MakeAssetKey(name, (bits & kTextureRequestAlphaOn) != 0, (bits & kTextureRequestMipMap) != 0, false);
  if (TTextureRef live = FindLive(key)) return live;
  TTextureRef texture = Create(key);
  if (!texture->data_) return nullptr;
  // Flags go in before Load, which reads them for the side limit, alpha detection and surface
  // shape.
  texture->data_->AddFlags(TextureFlagsForRequest(bits));
  if (!texture->data_->Load(name.CStr(), nullptr)) return nullptr;
  return texture;
}

TTextureRef TTexture::GetWithMask(const TString& name, const TString& mask, int bits) {
  const TString key = MakeMaskedAssetKey(name, mask, (bits & kTextureRequestMipMap) != 0, false);
  if (TTextureRef live = FindLive(key)) return live;
  TTextureRef texture = Create(key);
  if (!texture->data_) return nullptr;
  texture->data_->AddFlags(kTextureAlpha);
  if (bits & kTextureRequestMipMap) texture->data_->AddFlags(kTextureMipMap);
  if (!texture->data_->Load(name.CStr(), mask.CStr())) return nullptr;
  return texture;
}

TTextureRef TTexture::GetSimple(const TString& name) {
  // The simple mark is part of the key, so the same file asked for through Get is a separate
  // texture. Draw turns simple ones away.
  const TString key = MakeAssetKey(name, false, false, true);
  if (TTextureRef live = FindLive(key)) return live;
  TTextureRef texture = Create(key);
  if (!texture->data_) return nullptr;
  texture->data_->AddFlags(kTextureSimple | kTextureDetectAlpha);
  if (!texture->data_->Load(name.CStr(), nullptr)) return nullptr;
  return texture;
}

TTextureRef TTexture::CreateRenderTarget(int width, int height, bool alpha) {
  // The empty key makes Create use the address. No file is loaded, so the name stays empty, and
  // the destructor relies on that to remove the key.
  TTextureRef texture = Create(TString());
  if (!texture->data_) return nullptr;
  texture->data_->AddFlags(kTextureRenderTarget);
  if (alpha) texture->data_->AddFlags(kTextureAlpha);
  if (!texture->data_->CreateSurface(width, height, true)) return nullptr;
  return texture;
}

void TTexture::ReleaseDeviceData() {
  if (data_) data_->FreeSurface();
}

void TTexture::Restore() {
  if (data_) data_->Restore();
}

void TTexture::Draw(const TDrawParams& params) {
  TRenderer* renderer = TRenderer::Peek();
  if (!data_ || !renderer || !renderer->IsIn2d() || IsSimple()) return;

  const TRect source = (params.flags & TDrawParams::kUseSourceRect)
                           ? params.sourceRect
                           : TRect(0, 0, data_->GetImageWidth(), data_->GetImageHeight());
  const float l = static_cast<float>(source.left), t = static_cast<float>(source.top);
  const float r = static_cast<float>(source.right), b = static_cast<float>(source.bottom);
  const float w = r - l, h = b - t;
  // Corners are laid out around the point the transform places. By default that is the middle, so
  // a 100 by 50 source runs from (-50, -25) to (50, 25).
  const TVec2 origin = (params.flags & TDrawParams::kUseCentre) ? TVec2(-params.centre.x, -params.centre.y)
                                                               : TVec2((l - r) / 2.0f, (t - b) / 2.0f);
  TVec2 corners[4] = {origin, TVec2(origin.x + w, origin.y), TVec2(origin.x + w, origin.y + h),
                      TVec2(origin.x, origin.y + h)};
  // Mirroring swaps corner positions and leaves the texture coordinates in order, so the image's
  // top row lands at the bottom.
  if (params.flags & TDrawParams::kMirrorVertical) {
    std::swap(corners[0].y, corners[2].y);
    std::swap(corners[1].y, corners[3].y);
  }
  if (params.flags & TDrawParams::kMirrorHorizontal) {
    std::swap(corners[0].x, corners[1].x);
    std::swap(corners[2].x, corners[3].x);
  }
  // Texture coordinates are fractions of the surface, which can be larger than the image: pixel 64
  // of a 256-wide surface is 0.25.
  const float surfaceWidth = static_cast<float>(data_->GetSurfaceWidth());
  const float surfaceHeight = static_cast<float>(data_->GetSurfaceHeight());
  const TVec2 textureCorners[2] = {TVec2(l / surfaceWidth, t / surfaceHeight),
                                   TVec2(r / surfaceWidth, b / surfaceHeight)};
  TVertex vertices[4];
  BuildTexturedQuad(TVec2(0, 0), vertices, corners, textureCorners, params.transform, params.opacity, params.colour);

  static TEnabledSetting culling("softwaretextureculling");
  if (culling.Get()) {
    TRect clip = renderer->GetClipRect();
    // An empty clip width skips the test. Otherwise the clip is moved to viewport coordinates, 110
    // becoming 10 in a viewport that starts at 100, and compared with the bounds of the
    // transformed quad. A quad that just touches the clip is still drawn.
    if (clip.right > clip.left) {
      const TRect viewport = renderer->GetViewport();
      clip = TRect(clip.left - viewport.left, clip.top - viewport.top, clip.right - viewport.left,
                   clip.bottom - viewport.top);
      float minX = vertices[0].x, maxX = vertices[0].x, minY = vertices[0].y, maxY = vertices[0].y;
      for (const TVertex& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
      }
      if (clip.right < minX || clip.left > maxX || clip.bottom < minY || clip.top > maxY) return;
    }
  }

  renderer->SetTexture(AssetAs<TTexture>(this));
  if (params.blendMode != -1) renderer->SetBlendMode(params.blendMode);
  TVertexList list;
  // The fan makes triangles 0-1-2 and 0-2-3, so the corners have to run round the quad in order.
  list.InitFormat2(vertices, 4);
  renderer->DrawVertices(kPrimTriangleFan, &list);
  list.Free();
}

void TTexture::DrawAt(float x, float y, float opacity, float scale, float rotation, int flags) {
  TRenderer* renderer = TRenderer::Peek();
  if (!data_ || !renderer || !renderer->IsIn2d()) return;
  TDrawParams params(TVec2(x, y), opacity, scale, flags);
  params.transform.Rotate(rotation);
  Draw(params);
}

void TTexture::CopyPixels(int x, int y, const TRect* source, const TTextureRef& target) {
  if (!data_) return;
  if (TRenderer* renderer = TRenderer::Peek(); renderer && renderer->IsDrawing()) return;
  if (!source) {
    data_->Blit(x, y, nullptr, target);
    return;
  }
  // Held inside the image as signed values: a negative right or bottom stays an empty rectangle.
  TRect rect = *source;
  // Cutting left or top does not move x and y: a source starting at -10 is passed on starting at 0
  // with the same destination.
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, data_->GetImageWidth());
  rect.bottom = std::min(rect.bottom, data_->GetImageHeight());
  if (rect.IsEmpty()) return;
  data_->Blit(x, y, &rect, target);
}

int TTexture::GetWidth() const { return data_ ? data_->GetImageWidth() : 0; }
int TTexture::GetHeight() const { return data_ ? data_->GetImageHeight() : 0; }
bool TTexture::IsSimple() const { return data_ && data_->HasFlag(kTextureSimple); }
bool TTexture::HasAlpha() const { return data_ && data_->HasFlag(kTextureAlpha); }
pdx::Surface* TTexture::GetSurface() { return data_ ? data_->GetSurface() : nullptr; }

bool TTexture::Lock(uint32_t** pixels, int* pitch) { return data_ && data_->Lock(pixels, pitch); }

void TTexture::Unlock() {
  if (data_) data_->Unlock();
}

// Adding one and clearing the low bit wins back the pixel lost when the loader halves an odd
// margin: an image 101 wide on a 256 surface has offset 77, and 101 + 154 + 1 is 256. Both
// pointers are written on each path, so neither may be null.
void TTexture::GetSurfaceSize(int* width, int* height) const {
  if (!data_) {
    *width = *height = 0;
    return;
  }
  *width = (data_->GetImageWidth() + 2 * data_->GetHorizontalOffset() + 1) & ~1;
  *height = (data_->GetImageHeight() + 2 * data_->GetVerticalOffset() + 1) & ~1;
}

TString TTexture::GetFileNameWithMask() const {
  if (!data_) return TString();
  return data_->GetFileName() + "." + data_->GetMaskName();
}
