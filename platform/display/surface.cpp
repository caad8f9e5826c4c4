// DirectDraw-style surfaces, clippers and the device context used for GDI-style copies.
#include "platform/display/surface.h"

#include <algorithm>

#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/presenter.h"

namespace pdx {

namespace {

bool Inside(const Rect& r, uint32_t w, uint32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right <= static_cast<int32_t>(w) && r.bottom <= static_cast<int32_t>(h) &&
         !r.Empty();
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Nearest-pixel copy of (sx, sy, sw, sh) into (x, y, w, h); pixels falling outside either surface are skipped.
void StretchCopy(Surface* dest, int x, int y, int w, int h, const Surface* src, int sx, int sy, int sw, int sh) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  std::vector<uint8_t> copy;
  const uint8_t* sbits = src->bits();
  int32_t spitch = src->pitch();
  if (src == dest) {  // overlapping copies read from a snapshot
    copy.assign(src->bits(), src->bits() + static_cast<size_t>(src->pitch()) * src->height());
    sbits = copy.data();
  }
  const PixelCodec& sc = src->codec();
  const PixelCodec& dc = dest->codec();
  const bool same = src->format() == dest->format();
  const int dw = static_cast<int>(dest->width()), dh = static_cast<int>(dest->height());
  const int srcW = static_cast<int>(src->width()), srcH = static_cast<int>(src->height());
  for (int j = 0; j < h; ++j) {
    const int ty = y + j;
    if (ty < 0 || ty >= dh) continue;
    const int fy = sy + static_cast<int>((static_cast<int64_t>(2 * j + 1) * sh) / (2 * static_cast<int64_t>(h)));
    if (fy < 0 || fy >= srcH) continue;
    const uint8_t* srow = sbits + static_cast<ptrdiff_t>(fy) * spitch;
    uint8_t* drow = dest->bits() + static_cast<ptrdiff_t>(ty) * dest->pitch();
    if (same && sw == w) {
      int from = std::max({0, -x, -sx}), to = std::min({w, dw - x, srcW - sx});
      if (from < to)
        std::memmove(drow + static_cast<ptrdiff_t>(x + from) * dc.bytes,
                     srow + static_cast<ptrdiff_t>(sx + from) * sc.bytes, static_cast<size_t>(to - from) * dc.bytes);
      continue;
    }
    for (int i = 0; i < w; ++i) {
      const int tx = x + i;
      if (tx < 0 || tx >= dw) continue;
      const int fx = sx + static_cast<int>((static_cast<int64_t>(2 * i + 1) * sw) / (2 * static_cast<int64_t>(w)));
      if (fx < 0 || fx >= srcW) continue;
      const uint32_t raw = sc.Read(srow + static_cast<ptrdiff_t>(fx) * sc.bytes);
      dc.Write(drow + static_cast<ptrdiff_t>(tx) * dc.bytes, same ? raw : dc.Pack(sc.Unpack(raw)));
    }
  }
}

bool ValidDc(DeviceContext* dc) { return dc && dc->surface() && !(dc->surface()->format().flags & DDPF_ZBUFFER); }

}  // namespace

Result Clipper::SetHWnd(uint32_t, WindowHandle window) {
  Lock lock(Machine::Get().mutex());
  window_ = window;
  return DD_OK;
}

Result Clipper::GetHWnd(WindowHandle* out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = window_;
  return DD_OK;
}

bool CopyPixels(Surface* dest, const Rect& d, Surface* src, const Rect& s) {
  if (!dest || !src || !Inside(d, dest->width(), dest->height()) || !Inside(s, src->width(), src->height()))
    return false;
  StretchCopy(dest, d.left, d.top, d.Width(), d.Height(), src, s.left, s.top, s.Width(), s.Height());
  return true;
}

bool BitBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
            uint32_t rop) {
  return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool StretchBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
                int srcWidth, int srcHeight, uint32_t rop) {
  Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (!ValidDc(dest) || !ValidDc(src) || rop != SRCCOPY) return false;
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  StretchCopy(dest->surface(), x, y, width, height, src->surface(), srcX, srcY, srcWidth, srcHeight);
  return true;
}

Surface::Surface(DirectDraw* owner, uint32_t width, uint32_t height, const PixelFormat& format, const SurfaceCaps& caps)
    : owner_(owner), width_(width), height_(height), format_(format), codec_(format), caps_(caps) {
  owner_->AddRef();
  pitch_ = static_cast<int32_t>((width * BytesPerPixel(format) + 3) & ~3u);
  pixels_.assign(static_cast<size_t>(pitch_) * height, 0);
}

Surface::~Surface() {
  for (Surface* s : attached_) s->Release();
  SafeRelease(clipper_);
  delete dc_;
  Machine::Get().FreeVideoMemory(videoBytes_);
  owner_->Forget(this);
  owner_->Release();
}

Result Surface::CheckUsable() const { return lost_ ? DDERR_SURFACELOST : DD_OK; }

Result Surface::WaitRule(bool wait) {
  Machine& m = Machine::Get();
  if (wait) {
    m.faults().stillDrawing = 0;  // waiting lets the pending work finish
    return DD_OK;
  }
  return m.ConsumeStillDrawing() ? DDERR_WASSTILLDRAWING : DD_OK;
}

void Surface::Attach(Surface* child) { attached_.push_back(child); }

Surface* Surface::zBuffer() const {
  for (Surface* s : attached_)
    if (s->caps_.caps & DDSCAPS_ZBUFFER) return s;
  return nullptr;
}

Surface* Surface::nextMipLevel() const {
  for (Surface* s : attached_)
    if (s->caps_.caps & DDSCAPS_MIPMAP) return s;
  return nullptr;
}

uint32_t Surface::GetPixel(uint32_t x, uint32_t y) const {
  if (x >= width_ || y >= height_) return 0;
  Machine::Get().FlushDraws();
  return codec_.Unpack(codec_.Read(pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_ + x * codec_.bytes));
}

void Surface::SetPixel(uint32_t x, uint32_t y, uint32_t argb) {
  if (x >= width_ || y >= height_) return;
  Machine::Get().FlushDraws();
  codec_.Write(pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_ + x * codec_.bytes, codec_.Pack(argb));
}

void Surface::FillRaw(const Rect& r, uint32_t raw) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_;
    for (int32_t x = r.left; x < r.right; ++x) codec_.Write(row + static_cast<ptrdiff_t>(x) * codec_.bytes, raw);
  }
}

Rect Surface::VisibleArea() const {
  const Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  Rect window;
  WindowHandle handle = nullptr;
  if (clipper_) clipper_->GetHWnd(&handle);
  if (Machine::Get().QueryWindowRect(handle, &window)) return Intersect(window, whole);
  return whole;
}

void Surface::NotifyPresent() {
  if (!isPrimary()) return;
  const Rect area = VisibleArea();
  if (area.Empty()) return;
  FrameView view;
  view.pixels = pixels_.data() + static_cast<ptrdiff_t>(area.top) * pitch_ + area.left * codec_.bytes;
  view.pitch = pitch_;
  view.width = static_cast<uint32_t>(area.Width());
  view.height = static_cast<uint32_t>(area.Height());
  view.format = format_;
  Machine::Get().presenter()->Show(view);
}

Result Surface::Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void*) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (!desc) return DDERR_INVALIDPARAMS;
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::Lock); Failed(r)) return r;
  const Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  const Rect r = rect ? *rect : whole;
  if (!Inside(r, width_, height_)) return DDERR_INVALIDRECT;
  if (Result w = WaitRule((flags & DDLOCK_WAIT) != 0); Failed(w)) return w;
  GetSurfaceDesc(desc);
  desc->flags |= DDSD_LPSURFACE;
  desc->surface = pixels_.data() + static_cast<ptrdiff_t>(r.top) * pitch_ + r.left * codec_.bytes;
  ++locks_;
  return DD_OK;
}

Result Surface::Unlock(const Rect*) {
  pdx::Lock lock(Machine::Get().mutex());
  if (locks_ == 0) return DDERR_NOTLOCKED;
  --locks_;
  NotifyPresent();
  return DD_OK;
}

Result Surface::Blt(const Rect* destRect, Surface* src, const Rect* srcRect, uint32_t flags, const BltFx* fx) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::Blt); Failed(r)) return r;
  const Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  Rect d = destRect ? *destRect : whole;
  const bool clipped = clipper_ != nullptr;
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    if (clipped) d = Intersect(d, VisibleArea());
    if (d.Empty() && clipped) return DD_OK;
    if (!Inside(d, width_, height_)) return DDERR_INVALIDRECT;
    if (Result w = WaitRule((flags & DDBLT_WAIT) != 0); Failed(w)) return w;
    FillRaw(d, fx->fillColor);
    NotifyPresent();
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  if (Result r = src->CheckUsable(); Failed(r)) return r;
  Rect s = srcRect ? *srcRect : Rect{0, 0, static_cast<int32_t>(src->width_), static_cast<int32_t>(src->height_)};
  if (!Inside(s, src->width_, src->height_) || d.Empty()) return DDERR_INVALIDRECT;
  if (clipped) {
    // Clip the destination to the window and move the source edges by the same share.
    const Rect c = Intersect(d, VisibleArea());
    if (c.Empty()) return DD_OK;
    const double sx = double(s.Width()) / d.Width(), sy = double(s.Height()) / d.Height();
    Rect ns{s.left + int32_t((c.left - d.left) * sx), s.top + int32_t((c.top - d.top) * sy),
            s.right - int32_t((d.right - c.right) * sx), s.bottom - int32_t((d.bottom - c.bottom) * sy)};
    if (ns.Empty()) return DD_OK;
    d = c;
    s = ns;
  }
  if (!Inside(d, width_, height_)) return DDERR_INVALIDRECT;
  if (Result w = WaitRule((flags & DDBLT_WAIT) != 0); Failed(w)) return w;
  CopyPixels(this, d, src, s);
  NotifyPresent();
  return DD_OK;
}

Result Surface::BltFast(uint32_t x, uint32_t y, Surface* src, const Rect* srcRect, uint32_t flags) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (!src) return DDERR_INVALIDPARAMS;
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = src->CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::BltFast); Failed(r)) return r;
  const Rect s = srcRect ? *srcRect : Rect{0, 0, static_cast<int32_t>(src->width_), static_cast<int32_t>(src->height_)};
  if (!Inside(s, src->width_, src->height_)) return DDERR_INVALIDRECT;
  if (x > width_ || y > height_) return DDERR_INVALIDRECT;
  const Rect d{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x) + s.Width(),
               static_cast<int32_t>(y) + s.Height()};
  if (!Inside(d, width_, height_)) return DDERR_INVALIDRECT;
  if (Result w = WaitRule((flags & DDBLTFAST_WAIT) != 0); Failed(w)) return w;
  CopyPixels(this, d, src, s);
  NotifyPresent();
  return DD_OK;
}

Result Surface::Flip(Surface*, uint32_t flags) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (!flipPartner_) return DDERR_INVALIDOBJECT;
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = flipPartner_->CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::Flip); Failed(r)) return r;
  if (Result w = WaitRule((flags & DDFLIP_WAIT) != 0); Failed(w)) return w;
  pixels_.swap(flipPartner_->pixels_);
  NotifyPresent();
  return DD_OK;
}

Result Surface::GetAttachedSurface(const SurfaceCaps* caps, Surface** out) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!caps || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  for (Surface* s : attached_) {
    if ((s->caps_.caps & caps->caps) == caps->caps && (s->caps_.caps2 & caps->caps2) == caps->caps2) {
      s->AddRef();
      *out = s;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

Result Surface::AddAttachedSurface(Surface* attach) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!attach || attach == this || !(attach->caps_.caps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDPARAMS;
  if (attach->width_ != width_ || attach->height_ != height_) return DDERR_INVALIDPARAMS;
  if (std::find(attached_.begin(), attached_.end(), attach) != attached_.end()) return DDERR_INVALIDPARAMS;
  attach->AddRef();
  attached_.push_back(attach);
  return DD_OK;
}

Result Surface::DeleteAttachedSurface(uint32_t, Surface* attach) {
  pdx::Lock lock(Machine::Get().mutex());
  for (auto it = attached_.begin(); it != attached_.end(); ++it) {
    if (*it == attach || (!attach && ((*it)->caps_.caps & DDSCAPS_ZBUFFER))) {
      Surface* s = *it;
      attached_.erase(it);
      if (s == flipPartner_) flipPartner_ = nullptr;
      s->Release();
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

Result Surface::GetFlipStatus(uint32_t) {
  pdx::Lock lock(Machine::Get().mutex());
  if (Result r = CheckUsable(); Failed(r)) return r;
  return Machine::Get().ConsumeStillDrawing() ? DDERR_WASSTILLDRAWING : DD_OK;
}

Result Surface::GetBltStatus(uint32_t) {
  pdx::Lock lock(Machine::Get().mutex());
  if (Result r = CheckUsable(); Failed(r)) return r;
  return Machine::Get().ConsumeStillDrawing() ? DDERR_WASSTILLDRAWING : DD_OK;
}

Result Surface::IsLost() {
  pdx::Lock lock(Machine::Get().mutex());
  return CheckUsable();
}

Result Surface::Restore() {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (Result r = Machine::Get().ScriptedFailure(Op::Restore); Failed(r)) return r;
  if (lost_) {
    lost_ = false;
    // What a lost surface holds afterwards is undefined; the marker makes missed redraws visible.
    if (format_.flags & DDPF_ZBUFFER) {
      std::fill(pixels_.begin(), pixels_.end(), 0);
    } else {
      FillRaw(Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)},
              codec_.Pack(Machine::Get().faults().lostMarkerColor));
    }
  }
  for (Surface* s : attached_) s->Restore();
  return DD_OK;
}

Result Surface::GetDC(DeviceContext** out) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDraws();
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::GetDC); Failed(r)) return r;
  if (format_.flags & DDPF_ZBUFFER) return DDERR_UNSUPPORTED;
  if (dc_) return DDERR_SURFACEBUSY;
  dc_ = new DeviceContext(this);
  ++locks_;
  *out = dc_;
  return DD_OK;
}

Result Surface::ReleaseDC(DeviceContext* dc) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!dc || dc != dc_) return DDERR_INVALIDPARAMS;
  delete dc_;
  dc_ = nullptr;
  --locks_;
  NotifyPresent();
  return DD_OK;
}

Result Surface::GetPixelFormat(PixelFormat* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = format_;
  return DD_OK;
}

Result Surface::GetSurfaceDesc(SurfaceDesc* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = SurfaceDesc{};
  out->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  out->width = width_;
  out->height = height_;
  out->pitch = pitch_;
  out->pixelFormat = format_;
  out->caps = caps_;
  if (flipPartner_) {
    out->flags |= DDSD_BACKBUFFERCOUNT;
    out->backBufferCount = 1;
  }
  if (caps_.caps & DDSCAPS_MIPMAP) {
    out->flags |= DDSD_MIPMAPCOUNT;
    out->mipMapCount = 1;
    for (const Surface* s = nextMipLevel(); s; s = s->nextMipLevel()) ++out->mipMapCount;
  }
  return DD_OK;
}

Result Surface::GetCaps(SurfaceCaps* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = caps_;
  return DD_OK;
}

Result Surface::SetClipper(Clipper* clipper) {
  pdx::Lock lock(Machine::Get().mutex());
  if (clipper) clipper->AddRef();
  SafeRelease(clipper_);
  clipper_ = clipper;
  return DD_OK;
}

Result Surface::GetClipper(Clipper** out) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!out) return DDERR_INVALIDPARAMS;
  *out = clipper_;
  if (!clipper_) return DDERR_NOTFOUND;
  clipper_->AddRef();
  return DD_OK;
}

}  // namespace pdx
