// Render-target blocks (drawing into a texture through the back surface), the copies back into the
// texture, and the start-up self-test that measures the pixel-centre offset of 2-D drawing.
#include <algorithm>
#include <bit>

#include "core/base/debuglog.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "platform/display/pixelformat.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxerror.h"
#include "win32/dxrendertexture.h"

using namespace pdx;

// Draws into textures by way of the back surface. BeginRenderTarget sets an unscaled viewport in
// the top-left corner, loads or clears it if the mode asks, and opens a frame; EndRenderTarget
// closes the frame and copies the corner into the texture. The pair share the mode, texture and
// viewport in data_, so one block is open at a time. The self-test uses such a block to find the
// pixel-centre offset at which a small probe lands exactly.
#define TARGET_ERROR(r) LogDxError((r), "dxrendertarget", __LINE__)

// --- the built-in render texture ---------------------------------------------------------------

TDxRenderTexture::~TDxRenderTexture() { ReleaseSurface(); }

// Drops the old surface first, so after a failure the texture has none. It needs a DirectDraw
// object and returns false while there is no display.
bool TDxRenderTexture::CreateSurface() {
  ReleaseSurface();
  TDxDisplayHandler* handler = TDxDisplayHandler::Get();
  DirectDraw* dd = handler ? handler->GetData()->directDraw : nullptr;
  if (!dd || width_ <= 0 || height_ <= 0) return false;
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(width_);
  desc.height = static_cast<uint32_t>(height_);
  desc.pixelFormat = MakeFormat(alpha_ ? FormatKind::A8R8G8B8 : FormatKind::X8R8G8B8);
  desc.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
  const Result r = dd->CreateSurface(&desc, &surface_, nullptr);
  if (Failed(r)) {
    surface_ = nullptr;
    // Out of video memory is passed on from here and can start the low-memory switch.
    TARGET_ERROR(r);
    return false;
  }
  return true;
}

void TDxRenderTexture::ReleaseSurface() {
  if (locked_) Unlock();
  SafeRelease(surface_);
}

bool TDxRenderTexture::Lock(uint32_t** pixels, int* pitch) {
  // Locks do not nest; a second one fails until Unlock.
  if (!surface_ || locked_) return false;
  SurfaceDesc desc;
  if (Failed(surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  // The pitch is handed out in pixels, not bytes: 4096 bytes become 1024. Rows may be padded, so
  // callers must step by it and not by the width.
  locked_ = true;
  *pixels = static_cast<uint32_t*>(desc.surface);
  *pitch = desc.pitch / 4;
  return true;
}

void TDxRenderTexture::Unlock() {
  if (!locked_) return;
  surface_->Unlock(nullptr);
  locked_ = false;
}

namespace {

TRenderTargetFactory& Factory() {
  static TRenderTargetFactory factory;
  return factory;
}

// The channel with its top bit moved to bit 7.
uint32_t Extract(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  const int low = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // For a 16-bit pixel with red mask 0xF800 the shift is 11 + 5 - 8 = 8, so full red gives 0xF8.
  // Blue with mask 0x1F gives -3 and is shifted left, also to 0xF8.
  const int shift = low + bits - 8;
  const uint32_t value = pixel & mask;
  return (shift >= 0 ? value >> shift : value << -shift) & 0xFF;
}

// One source pixel by the surface's bit count; false for depths the copies do not read.
bool ReadPixel(const uint8_t* row, int x, uint32_t bits, uint32_t* out) {
  switch (bits) {
    case 15:
    case 16:
      *out = reinterpret_cast<const uint16_t*>(row)[x];
      return true;
    case 24: {
      // Three-byte pixels are not aligned, so the value is put together byte by byte, lowest
      // first, to match the channel masks.
      const uint8_t* p = row + x * 3;
      *out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
      return true;
    }
    case 32:
      *out = reinterpret_cast<const uint32_t*>(row)[x];
      return true;
    default:
      return false;
  }
}

}  // namespace

void SetRenderTargetFactory(TRenderTargetFactory factory) { Factory() = std::move(factory); }

TRenderTextureRef CreateRenderTargetTexture(int width, int height, bool alpha) {
  // A factory's answer is final: if it returns null, the built-in texture is not tried.
  if (Factory()) return Factory()(width, height, alpha);
  auto texture = std::make_shared<TDxRenderTexture>(width, height, alpha);
  if (!texture->CreateSurface()) return nullptr;
  return texture;
}

// --- blocks --------------------------------------------------------------------------------------

void TDxDisplayHandler::RestoreViewportScale() {
  TDisplayHost& host = GetDisplayHost();
  host.SetViewportScale(host.GetSavedViewportScale());
}

// After true the caller must call EndRenderTarget. After false there is nothing to end, as the
// viewport and scale have been put back or were not changed.
bool TDxDisplayHandler::BeginRenderTarget(const TRenderTextureRef& texture, int mode) {
  TDxDisplayData& d = *data_;
  if (!d.device || d.directXBroken || !texture) return false;
  Surface* source = texture->GetSurface();
  if (!source) {
    MarkDirectXBroken();
    return false;
  }
  d.renderTargetMode = mode;
  d.renderTargetTexture = texture;
  // The back surface may still be in use by the last flip, so nothing is drawn or copied before
  // that is over.
  WaitForFlip();
  // At scale 1 one texture pixel is one pixel of the back surface.
  GetDisplayHost().SetViewportScale(1.0f);
  PushViewport(0, 0, texture->GetWidth(), texture->GetHeight());
  d.savedRenderTargetViewport = d.viewport;
  GetDisplayHost().InvalidateWindows();
  auto undo = [&] {
    d.renderTargetTexture.reset();
    PopViewport();
    RestoreViewportScale();
  };
  // These modes draw on top of what the texture already holds. The copy is cut to the display: a
  // 1024x512 texture on an 800x600 display brings in 800x512.
  if (mode == 2 || mode == 3) {
    const TRect& s = d.savedRenderTargetViewport;
    const Rect rect{0, 0, std::min(s.right, d.displayRect.right), std::min(s.bottom, d.displayRect.bottom)};
    const Result r = d.renderTarget ? d.renderTarget->Blt(&rect, source, &rect, DDBLT_WAIT, nullptr) : E_POINTER;
    if (Failed(r)) {
      TARGET_ERROR(r);
      DebugLog("BeginRenderTarget failed because of the above DX error.");
      undo();
      return false;
    }
  }
  // Red becomes alpha at the end of this mode, so whatever is not drawn stays transparent.
  if (mode == 4) FillRect(0, 0, texture->GetWidth(), texture->GetHeight(), TVec4(0, 0, 0, 0), TRenderTextureRef());
  WaitForFlip();
  if (BeginDraw(false)) return true;
  undo();
  return false;
}

void TDxDisplayHandler::EndRenderTarget() {
  TDxDisplayData& d = *data_;
  // Done before the test, so a call without an open block still restores the scale.
  RestoreViewportScale();
  if (!d.renderTargetTexture) return;
  // Keeps the texture alive until the copies are finished, whatever happens to the shared
  // reference.
  const TRenderTextureRef texture = d.renderTargetTexture;
  EndDraw(false);
  PopViewport();
  TRect rect(0, 0, std::min(d.savedRenderTargetViewport.right, d.displayRect.right),
             std::min(d.savedRenderTargetViewport.bottom, d.displayRect.bottom));
  d.savedRenderTargetViewport = d.displayRect;
  const int mode = d.renderTargetMode;
  if (mode >= 0 && mode <= 3) {
    bool copied = false;
    // A blit needs matching formats, and the built-in textures have 32 bits. Other depths, and a
    // failed blit, take the converting copy.
    if (GetContext()->GetDisplayModeDesc().pixelFormat.bitCount == 32) {
      Surface* dest = texture->GetSurface();
      if (!dest) {
        MarkDirectXBroken();
        d.renderTargetTexture.reset();
        return;
      }
      const Rect r{rect.left, rect.top, rect.right, rect.bottom};
      const Result result = d.renderTarget ? dest->Blt(&r, d.renderTarget, &r, DDBLT_WAIT, nullptr) : E_POINTER;
      if (Failed(result))
        TARGET_ERROR(result);
      else
        copied = true;
    }
    if (!copied) CopyBackBufferToTexture(texture, rect);
    // Drawing leaves arbitrary alpha in the back surface, so it is made opaque here; mode 1 skips
    // this step.
    if (mode != 1) ForceOpaqueAlpha(texture);
  } else if (mode == 4) {
    CopyRedToAlpha(texture);
  }
  d.renderTargetTexture.reset();
}

namespace {

// Only the corner the render target was drawn in: a lock counts as a change of what it spans, and a
// change of the whole back buffer would have the display draw the next frame anew.
Result LockCorner(Surface* source, int w, int h, SurfaceDesc* desc) {
  const Rect corner{0, 0, w, h};
  return source->Lock(&corner, desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
}

}  // namespace

// Tries GDI first, since StretchBlt converts between formats. If either device context is refused,
// the pixels are read through a lock and converted one by one from the top-left corner.
void TDxDisplayHandler::CopyBackBufferToTexture(const TRenderTextureRef& texture, const TRect& rect) {
  Surface* source = data_->renderTarget;
  if (!source || !texture) return;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  Surface* dest = texture->GetSurface();
  DeviceContext* sourceDc = nullptr;
  DeviceContext* destDc = nullptr;
  if (Succeeded(source->GetDC(&sourceDc))) {
    if (dest && Succeeded(dest->GetDC(&destDc))) {
      StretchBlt(destDc, rect.left, rect.top, width, height, sourceDc, rect.left, rect.top, width, height, SRCCOPY);
      dest->ReleaseDC(destDc);
      source->ReleaseDC(sourceDc);
      return;
    }
    // A surface cannot be locked while its device context is out.
    source->ReleaseDC(sourceDc);
  }
  const int w = std::min({width, texture->GetWidth(), static_cast<int>(source->width())});
  const int h = std::min({height, texture->GetHeight(), static_cast<int>(source->height())});
  if (w <= 0 || h <= 0) return;
  SurfaceDesc desc;
  Result r = LockCorner(source, w, h, &desc);
  if (Failed(r)) {
    TARGET_ERROR(r);
    return;
  }
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (texture->Lock(&pixels, &pitch)) {
    const PixelFormat& f = desc.pixelFormat;
    for (int y = 0; y < h; ++y) {
      // The source pitch counts bytes, while the texture's pitch below counts pixels.
      const uint8_t* row = static_cast<const uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(y) * desc.pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t p;
        // An unsupported depth ends each row at once, which leaves the texture as it was.
        if (!ReadPixel(row, x, f.bitCount, &p)) break;
        pixels[y * pitch + x] = 0xFF000000u | (Extract(p, f.rMask) << 16) | (Extract(p, f.gMask) << 8) |
                                Extract(p, f.bMask);
      }
    }
    texture->Unlock();
  }
  // Runs even if the texture could not be locked, or the back surface would stay locked.
  r = source->Unlock(nullptr);
  if (Failed(r)) TARGET_ERROR(r);
}

void TDxDisplayHandler::ForceOpaqueAlpha(const TRenderTextureRef& texture) {
  if (!texture || !texture->HasAlpha()) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch)) return;
  for (int y = 0; y < texture->GetHeight(); ++y)
    for (int x = 0; x < texture->GetWidth(); ++x) pixels[y * pitch + x] |= 0xFF000000u;
  texture->Unlock();
}

// Makes a mask from what was drawn and keeps the texture's colour: red 0x80 over 0x00112233 gives
// 0x80112233.
void TDxDisplayHandler::CopyRedToAlpha(const TRenderTextureRef& texture) {
  Surface* source = data_->renderTarget;
  if (!source || !texture || !texture->HasAlpha()) return;
  const int w = std::min<int>(texture->GetWidth(), static_cast<int>(source->width()));
  const int h = std::min<int>(texture->GetHeight(), static_cast<int>(source->height()));
  if (w <= 0 || h <= 0) return;
  SurfaceDesc desc;
  Result r = LockCorner(source, w, h, &desc);
  if (Failed(r)) {
    TARGET_ERROR(r);
    return;
  }
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (texture->Lock(&pixels, &pitch)) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(y) * desc.pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t p;
        if (!ReadPixel(row, x, desc.pixelFormat.bitCount, &p)) break;
        uint32_t& t = pixels[y * pitch + x];
        t = (t & 0x00FFFFFFu) | (Extract(p, desc.pixelFormat.rMask) << 24);
      }
    }
    texture->Unlock();
  }
  r = source->Unlock(nullptr);
  if (Failed(r)) TARGET_ERROR(r);
}

// --- the self-test -------------------------------------------------------------------------------

namespace {

// The whole probe, unscaled, its top-left pixel at the transform's origin.
void DrawProbe(TRenderer* renderer, const TRenderTextureRef& probe, const TDrawParams& params) {
  const float w = static_cast<float>(probe->GetWidth()), h = static_cast<float>(probe->GetHeight());
  TVec2 corners[4] = {TVec2(0, 0), TVec2(w, 0), TVec2(w, h), TVec2(0, h)};
  const TVec2 textureCorners[2] = {TVec2(0, 0), TVec2(1, 1)};
  TVertex quad[4];
  BuildTexturedQuad(TVec2(0, 0), quad, corners, textureCorners, params.transform, params.opacity, params.colour);
  renderer->SetTexture(probe);
  TVertexList list;
  list.InitFormat2(quad, 4);
  renderer->DrawVertices(kPrimTriangleFan, &list);
}

// Ignores alpha, which differs between surfaces.
bool IsBlack(uint32_t pixel) { return (pixel & 0x00FFFFFFu) == 0; }

}  // namespace

// Draws a probe at ten offsets side by side, reads the result back and keeps the first offset at
// which both marked corners land on their own pixels.
void TDxDisplayHandler::RunRenderSelfTest() {
  TDxDisplayData& d = *data_;
  TRenderer* renderer = TRenderer::Peek();
  if (d.selfTestDone || !renderer) return;
  // Set before the work, so a failure to create or lock a texture is not tried again.
  d.selfTestDone = true;
  auto finish = [&] {
    renderer->PushClipRect(d.displayRect);
    renderer->FillRect(d.displayRect, TVec4(0, 0, 0, 1), TRenderTextureRef());
    renderer->PopClipRect();
  };
  TRenderTextureRef probe = CreateRenderTargetTexture(16, 16, false);
  if (!probe) return;
  renderer->FillRect(TRect(0, 0, 16, 16), TVec4(1, 1, 1, 1), probe);
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!probe->Lock(&pixels, &pitch)) {
    finish();
    return;
  }
  // Two opposite corners of the white probe turn black. Checking both catches a shift in either
  // direction as well as a wrong size.
  pixels[0] &= 0xFF000000u;
  pixels[15 * pitch + 15] &= 0xFF000000u;
  probe->Unlock();
  TRenderTextureRef target = CreateRenderTargetTexture(1024, 512, true);
  if (!target) {
    finish();
    return;
  }
  // The background is red, so a spot that no probe covered cannot pass for black.
  renderer->FillRect(TRect(0, 0, 512, 512), TVec4(1, 0, 0, 1), target);
  if (!renderer->BeginRenderTarget(target, 0)) {
    d.selfTestDone = false;  // runs again at the next display set-up
    return;
  }
  const bool began = renderer->Begin2d();
  renderer->SetTextureFilter(0);
  for (int i = 0; i < 10; ++i) {
    // Runs from -0.5 for the first probe through 0 for the sixth to 0.4 for the last, each 16
    // pixels further right.
    d.pixelCentreOffset = static_cast<float>(i * 0.1 - 0.5);
    TDrawParams params(TVec2(16.0f * i, 0), 1.0f, 1.0f, TDrawParams::kUseCentre);
    DrawProbe(renderer, probe, params);
  }
  renderer->SetTextureFilter(1);
  if (began) renderer->End2d();
  renderer->EndRenderTarget();

  bool matched = false;
  if (target->Lock(&pixels, &pitch)) {
    for (int i = 0; i < 10 && !matched; ++i) {
      // Set before the test, so the loop ends with the matching offset in place. For i = 3 that is
      // -0.2, checked at x 48 in row 0 and x 63 in row 15.
      d.pixelCentreOffset = static_cast<float>(i * 0.1 - 0.5);
      if (IsBlack(pixels[16 * i]) && IsBlack(pixels[15 * pitch + 16 * i + 15])) matched = true;
    }
    target->Unlock();
  }
  // Also covers a target that could not be locked; otherwise the last offset tried would remain.
  if (!matched) d.pixelCentreOffset = -0.5f;
  finish();
}
