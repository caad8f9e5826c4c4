// DirectDraw-style surfaces, clippers and the device context used for GDI-style copies.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/display/object.h"
#include "platform/display/pdxtypes.h"
#include "platform/display/pixelformat.h"

namespace pdx {

class DirectDraw;
class Surface;

// What changed in the pixels of a surface, and who changed them, for those that keep what they made of
// it (the device's frame cache). Entries carry the numbers of one counter shared by every log, so a
// number names one moment for all surfaces.
//
// A transient change is one its maker undoes, pixel for pixel, before anything else reads or writes
// the pixels (the software cursor, drawn into a frame for its copy to the screen and taken out right
// after): whoever shows or copies the pixels sees it, but one that keeps what it made of them may
// leave it out, since the pixels it made are back by the time it looks again.
class DamageLog {
 public:
  enum class Lasting : uint8_t { kYes, kTransient };
  // Records that `r` changed; `origin` tells who changed it (null: no one in particular).
  void Note(const Rect& r, const void* origin, Lasting lasting = Lasting::kYes);
  // The moment of the latest change (the counter's value then), transient ones included.
  uint64_t Mark() const { return last_; }
  // Calls `visit` for every rectangle changed after `since` by someone other than `skip` (null skips no
  // one: changes without an origin are changes all the same), transient ones only when asked; false
  // when the log no longer reaches back that far (then anything may have changed).
  template <class Visit>
  bool Since(uint64_t since, const void* skip, Visit&& visit, bool transient = true) const {
    if (since < lost_) return false;
    for (const Entry& e : entries_)
      if (e.seq > since && (!skip || e.origin != skip) && (transient || e.lasting == Lasting::kYes)) visit(e.rect);
    return true;
  }

 private:
  struct Entry {
    uint64_t seq = 0;
    Rect rect;
    const void* origin = nullptr;
    Lasting lasting = Lasting::kYes;
  };
  // Enough for a frame of changes noted tile run by tile run, in both stores of a flip chain.
  static constexpr size_t kKeep = 512;
  // Pixels that neither of two touching changes holds, taken in when one entry holds them both.
  static constexpr int64_t kSlack = 1024;
  std::deque<Entry> entries_;
  uint64_t last_ = 0;  // the latest change
  uint64_t lost_ = 0;  // queries from before this moment see everything
};

// Zeroed pixel memory: a new surface's pages cost nothing until they are written (a texture larger
// than its picture never touches the rest).
class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(size_t bytes);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  PixelBuffer(PixelBuffer&& other) noexcept { swap(other); }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void swap(PixelBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Rectangles of a surface that changed; past its capacity the one that grows least takes a new one in.
struct ChangedRects {
  static constexpr size_t kMax = 48;
  Rect rects[kMax];
  size_t count = 0;
  void Add(const Rect& r);
};

class Clipper : public Object {
 public:
  Result SetHWnd(uint32_t flags, WindowHandle window);
  Result GetHWnd(WindowHandle* out) const;

 private:
  friend class DirectDraw;
  Clipper() = default;
  WindowHandle window_ = nullptr;
};

// The handle GetDC gives out; valid until ReleaseDC.
class DeviceContext {
 public:
  Surface* surface() const { return surface_; }

 private:
  friend class Surface;
  explicit DeviceContext(Surface* surface) : surface_(surface) {}
  Surface* surface_;
};

// GDI-style copies between device contexts; rectangles are clipped to both surfaces.
bool BitBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
            uint32_t rop);
bool StretchBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
                int srcWidth, int srcHeight, uint32_t rop);

class Surface : public Object {
 public:
  Result Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void* event);
  Result Unlock(const Rect* rect);
  // Colour fill (DDBLT_COLORFILL with fx->fillColor) or a copy, stretched when the rectangles differ.
  Result Blt(const Rect* destRect, Surface* src, const Rect* srcRect, uint32_t flags, const BltFx* fx);
  Result BltFast(uint32_t x, uint32_t y, Surface* src, const Rect* srcRect, uint32_t flags);
  Result Flip(Surface* targetOverride, uint32_t flags);
  // DDSCAPS_BACKBUFFER, DDSCAPS_ZBUFFER or DDSCAPS_MIPMAP; adds a reference to the surface found.
  Result GetAttachedSurface(const SurfaceCaps* caps, Surface** out);
  // Attaches a z-buffer to a render surface; the surface takes a reference.
  Result AddAttachedSurface(Surface* attach);
  Result DeleteAttachedSurface(uint32_t flags, Surface* attach);
  Result GetFlipStatus(uint32_t flags);
  Result GetBltStatus(uint32_t flags);
  Result IsLost();
  Result Restore();
  Result GetDC(DeviceContext** out);
  Result ReleaseDC(DeviceContext* dc);
  Result GetPixelFormat(PixelFormat* out);
  Result GetSurfaceDesc(SurfaceDesc* out);
  Result GetCaps(SurfaceCaps* out);
  Result SetClipper(Clipper* clipper);
  Result GetClipper(Clipper** out);

  // Direct access for the device, the presenters and tests.
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  Rect Whole() const { return Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)}; }
  const PixelFormat& format() const { return format_; }
  const PixelCodec& codec() const { return codec_; }
  uint8_t* bits() { return pixels_.data(); }
  const uint8_t* bits() const { return pixels_.data(); }
  int32_t pitch() const { return pitch_; }
  uint32_t caps() const { return caps_.caps; }
  bool lost() const { return lost_; }
  bool isPrimary() const { return (caps_.caps & DDSCAPS_PRIMARYSURFACE) != 0; }
  Surface* zBuffer() const;       // attached z-buffer, not referenced
  Surface* nextMipLevel() const;  // next smaller mip level, not referenced
  DirectDraw* owner() const { return owner_; }
  // One pixel as ARGB (formats without alpha read as opaque).
  uint32_t GetPixel(uint32_t x, uint32_t y) const;
  void SetPixel(uint32_t x, uint32_t y, uint32_t argb, DamageLog::Lasting lasting = DamageLog::Lasting::kYes);
  // A rectangle of pixels as 0xAARRGGBB, `stride` pixels from one row to the next in the caller's
  // array (row r, column c at r * stride + c). Pixels outside the surface read as 0 and are not
  // written; a write is one change, not one a pixel.
  void ReadPixels(const Rect& r, uint32_t* out, size_t stride) const;
  void WritePixels(const Rect& r, const uint32_t* in, size_t stride,
                   DamageLog::Lasting lasting = DamageLog::Lasting::kYes);
  void MarkLost() { lost_ = true; }
  // Primary surfaces pass their visible area to the presenter, with the rectangles that changed: those
  // given and every change of the pixels the presenter has not been shown yet, whoever made it.
  void NotifyPresent(const Rect* changed, size_t count);
  void NotifyPresent(const Rect& changed) { NotifyPresent(&changed, 1); }
  // Every change of the pixels is noted here (flips exchange the logs with the pixels).
  const DamageLog& damage() const { return damage_; }
  void NoteChange(const Rect& r, const void* origin = nullptr, DamageLog::Lasting lasting = DamageLog::Lasting::kYes);
  // Which pixel store the surface holds now: flips exchange stores between the two surfaces.
  uint64_t storeId() const { return storeId_; }
  // The moment of the last change of the pixels; no two changes anywhere share it.
  uint64_t contentVersion() const { return damage_.Mark(); }
  // The pixels as 32-bit ARGB rows of width() pixels, for surfaces of other formats: made from the pixels
  // when first asked after a change. Null for 32-bit ARGB formats, which are read as they are.
  const uint32_t* Expanded();
  // The rows' alpha spans as the rasteriser samples the pixels (raster::Level::alphaSpans), made when
  // first asked after a change. Null for formats without alpha and for surfaces larger than kMostSpanned
  // texels. A surface larger than kSoonSpanned gets them only when asked again with its pixels as they
  // were at the last ask: a picture drawn frame after frame is looked at once, while a target drawn
  // into every frame, whose every change would cost a look at all of it, is not.
  static constexpr uint32_t kSoonSpanned = 256 * 256;
  static constexpr uint32_t kMostSpanned = 2048 * 2048;
  const uint16_t* AlphaSpans();

 private:
  friend class DirectDraw;
  Surface(DirectDraw* owner, uint32_t width, uint32_t height, const PixelFormat& format, const SurfaceCaps& caps);
  ~Surface() override;
  Result CheckUsable() const;
  Result WaitRule(bool wait);
  void FillRaw(const Rect& r, uint32_t raw);
  void Record(const Rect& r, const void* origin, DamageLog::Lasting lasting = DamageLog::Lasting::kYes);
  void Attach(Surface* child);  // takes over the reference
  Rect VisibleArea() const;

  DirectDraw* owner_;
  uint32_t width_, height_;
  PixelFormat format_;
  PixelCodec codec_;
  SurfaceCaps caps_;
  int32_t pitch_ = 0;
  PixelBuffer pixels_;
  bool pristine_ = true;  // nothing written since the zeroed allocation
  std::vector<Surface*> attached_;  // owned references: back buffer, z-buffer, mip levels
  Surface* flipPartner_ = nullptr;  // the back buffer of a front surface, not referenced
  Clipper* clipper_ = nullptr;      // referenced
  DeviceContext* dc_ = nullptr;
  int locks_ = 0;
  bool lost_ = false;
  bool wasLost_ = false;
  uint32_t videoBytes_ = 0;
  Rect lockedRect_;  // what the open locks may change
  DamageLog damage_;
  uint64_t storeId_;
  std::vector<uint32_t> expanded_;
  uint64_t expandedVersion_ = ~0ull;
  std::vector<uint16_t> alphaSpans_;
  uint64_t alphaSpansVersion_ = ~0ull;
  uint64_t alphaSpansAsked_ = ~0ull;  // the pixels' moment at the last ask that made no spans
  // A front surface's last flip: where its two stores differed then, and when.
  ChangedRects flipDiffer_;
  uint64_t flipMoment_ = 0;
  bool flipKnown_ = false;
  // A primary's changes not yet passed to the presenter, and the area it showed last (another area
  // is shown whole).
  ChangedRects unshown_;
  Rect shownArea_;
  // The last copy into this surface that left its rectangle equal to the source's (CopyPixels).
  struct CopyMemo {
    bool known = false;
    uint64_t srcStore = 0, destStore = 0;
    Rect d, s;
    uint64_t moment = 0;  // both are known equal there as of this moment
  } lastCopy_;
  friend bool CopyPixels(Surface*, const Rect&, Surface*, const Rect&, ChangedRects*);
};

// Copies src rectangle into dest rectangle (nearest-pixel stretch, format conversion); both must lie inside
// their surfaces. Overlapping copies within one surface are safe. The destination's changes are noted
// (an unscaled copy writes only the pixels that differ) and, when asked, listed in `changed`.
bool CopyPixels(Surface* dest, const Rect& destRect, Surface* src, const Rect& srcRect,
                ChangedRects* changed = nullptr);

}  // namespace pdx
