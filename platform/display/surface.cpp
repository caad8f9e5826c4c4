// DirectDraw-style surfaces, clippers and the device context used for GDI-style copies.
#include "platform/display/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/presenter.h"
#include "platform/display/rasteriser.h"
#include "platform/os/zeroedmemory.h"

namespace pdx {

namespace {

// One counter for every log, so that a moment means the same for all surfaces.
std::atomic<uint64_t> g_moments{0};
std::atomic<uint64_t> g_stores{0};

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Overlapping or sharing an edge.
bool Touch(const Rect& a, const Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Inside(const Rect& r, uint32_t w, uint32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right <= static_cast<int32_t>(w) && r.bottom <= static_cast<int32_t>(h) &&
         !r.Empty();
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The first and one past the last byte where a and b differ; false when they are equal. Each end is
// found from its own side in blocks, so bytes between the two differences are not read at all, and
// equal runs are read once.
bool DifferingBytes(const uint8_t* a, const uint8_t* b, size_t n, size_t* first, size_t* end) {
  constexpr size_t kBlock = 128;
  size_t f = 0;
  while (f + kBlock <= n && std::memcmp(a + f, b + f, kBlock) == 0) f += kBlock;
  while (f + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + f, 8);
    std::memcpy(&y, b + f, 8);
    if (x != y) break;
    f += 8;
  }
  while (f < n && a[f] == b[f]) ++f;
  if (f == n) return false;
  size_t e = n;
  while (e >= f + kBlock && std::memcmp(a + e - kBlock, b + e - kBlock, kBlock) == 0) e -= kBlock;
  while (e >= f + 8) {
    uint64_t x, y;
    std::memcpy(&x, a + e - 8, 8);
    std::memcpy(&y, b + e - 8, 8);
    if (x != y) break;
    e -= 8;
  }
  while (a[e - 1] == b[e - 1]) --e;
  *first = f;
  *end = e;
  return true;
}

// The runs of bytes where a and b differ, each from its first differing byte to one past its last, cut
// wherever `gap` equal bytes in a row lie between differences (found in blocks of that size, so a longer
// stretch may be cut later than its start): changes far apart on one row (particles at either end of
// the screen) come out apart, not with the row between them. A row that differs throughout is read in
// blocks, each looked at no further than its first word that differs.
template <class Visit>
void ForEachDifferingRun(const uint8_t* a, const uint8_t* b, size_t n, size_t gap, Visit&& visit) {
  size_t from, end;
  if (!DifferingBytes(a, b, n, &from, &end)) return;
  for (;;) {
    size_t scan = from;
    bool cut = false;
    for (; scan + gap < end; scan += gap) {
      uint64_t x, y;
      std::memcpy(&x, a + scan, 8);
      std::memcpy(&y, b + scan, 8);
      if (x == y && std::memcmp(a + scan, b + scan, gap) == 0) {
        cut = true;
        break;
      }
    }
    if (!cut) {
      visit(from, end);
      return;
    }
    // The block before the equal one holds a difference (the first is from's own): the run ends there.
    size_t last = scan;
    while (a[last - 1] == b[last - 1]) --last;
    visit(from, last);
    size_t next, runEnd;
    // end - 1 differs, so a difference follows the equal block.
    DifferingBytes(a + scan + gap, b + scan + gap, end - scan - gap, &next, &runEnd);
    from = scan + gap + next;
  }
}

// Per row of a destination, the columns from `from` up to `to` (none when from >= to).
struct RowSpans {
  std::vector<int32_t> from, to;
  void Mark(const Rect& r, const Rect& within) {
    const int32_t l = std::max(r.left, within.left), h = std::min(r.right, within.right);
    if (l >= h) return;
    for (int32_t y = std::max(r.top, within.top); y < std::min(r.bottom, within.bottom); ++y) {
      from[y] = std::min(from[y], l);
      to[y] = std::max(to[y], h);
    }
  }
};

// Nearest-pixel copy of (sx, sy, sw, sh) into (x, y, w, h); pixels falling outside either surface are skipped.
// An unscaled copy between surfaces of one format writes only the pixels that differ and lists where
// they are; any other copy lists everything it wrote. `only`, for an unscaled copy, limits it to the
// columns of the destination's rows where the two may differ.
void StretchCopy(Surface* dest, int x, int y, int w, int h, const Surface* src, int sx, int sy, int sw, int sh,
                 ChangedRects* changed, const RowSpans* only = nullptr) {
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
      if (only) {
        from = std::max(from, only->from[ty] - x);
        to = std::min(to, only->to[ty] - x);
      }
      if (from >= to) continue;
      uint8_t* d = drow + static_cast<ptrdiff_t>(x + from) * dc.bytes;
      const uint8_t* s = srow + static_cast<ptrdiff_t>(sx + from) * sc.bytes;
      const size_t n = static_cast<size_t>(to - from) * dc.bytes;
      if (src == dest) {
        std::memmove(d, s, n);
        if (changed) changed->Add(Rect{x + from, ty, x + to, ty + 1});
        continue;
      }
      size_t first, end;
      if (!DifferingBytes(d, s, n, &first, &end)) continue;
      first -= first % dc.bytes;
      end += (dc.bytes - end % dc.bytes) % dc.bytes;
      std::memcpy(d + first, s + first, end - first);
      if (changed)
        changed->Add(Rect{x + from + static_cast<int32_t>(first / dc.bytes), ty,
                          x + from + static_cast<int32_t>(end / dc.bytes), ty + 1});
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
    if (changed) changed->Add(Rect{std::max(x, 0), ty, std::min(x + w, dw), ty + 1});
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

namespace {

int64_t Area(const Rect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); }

}  // namespace

void ChangedRects::Add(const Rect& r) {
  if (r.Empty()) return;
  // Rows of one band grow its rectangle. Bands side by side on the same rows (rows come top to bottom,
  // a change on the left, then one on the right) each grow their own, so that what is compared, copied
  // and shown is what changed, not the space between.
  constexpr size_t kLookBack = 8;
  for (size_t i = count; i > 0 && i + kLookBack > count; --i) {
    Rect& band = rects[i - 1];
    if (r.top <= band.bottom && Touch(band, r)) {
      band = Union(band, r);
      return;
    }
  }
  if (count == kMax) {
    // No room left: the rectangle that grows least takes it.
    size_t best = 0;
    int64_t least = INT64_MAX;
    for (size_t i = 0; i < count; ++i) {
      const int64_t grows = Area(Union(rects[i], r)) - Area(rects[i]);
      if (grows < least) {
        least = grows;
        best = i;
      }
    }
    rects[best] = Union(rects[best], r);
    return;
  }
  rects[count++] = r;
}

void DamageLog::Note(const Rect& r, const void* origin, Lasting lasting) {
  if (r.Empty()) return;
  last_ = ++g_moments;
  if (!entries_.empty()) {
    Entry& e = entries_.back();
    // Neighbours grow one entry, as long as that takes in little that neither holds: changes that lie
    // apart stay apart for those who visit them (the flip compares what they hold).
    if (e.origin == origin && e.lasting == lasting && Touch(e.rect, r) &&
        Area(Union(e.rect, r)) - Area(e.rect) - Area(r) <= kSlack) {
      e.rect = Union(e.rect, r);
      e.seq = last_;
      return;
    }
  }
  if (entries_.size() == kKeep) {
    lost_ = entries_.front().seq;
    entries_.pop_front();
  }
  entries_.push_back(Entry{last_, r, origin, lasting});
}

bool CopyPixels(Surface* dest, const Rect& d, Surface* src, const Rect& s, ChangedRects* changed) {
  if (!dest || !src || !Inside(d, dest->width(), dest->height()) || !Inside(s, src->width(), src->height()))
    return false;
  ChangedRects local;
  ChangedRects& out = changed ? *changed : local;
  const size_t before = out.count;
  // A copy made again between the same two stores and rectangles (a window's frame to the screen, frame
  // after frame) leaves the two equal there: afterwards they can differ only where either changed
  // since, and the rest is not compared again.
  const bool repeatable =
      src != dest && src->format() == dest->format() && d.Width() == s.Width() && d.Height() == s.Height();
  Surface::CopyMemo& memo = dest->lastCopy_;
  RowSpans spans;
  bool limited = false;
  if (repeatable && memo.known && memo.srcStore == src->storeId() && memo.destStore == dest->storeId() && memo.d == d &&
      memo.s == s) {
    spans.from.assign(dest->height(), d.right);
    spans.to.assign(dest->height(), d.left);
    const int32_t dx = d.left - s.left, dy = d.top - s.top;
    auto fromSource = [&](const Rect& r) { spans.Mark(Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, d); };
    auto fromDest = [&](const Rect& r) { spans.Mark(r, d); };
    limited =
        src->damage().Since(memo.moment, nullptr, fromSource) && dest->damage().Since(memo.moment, nullptr, fromDest);
  }
  StretchCopy(dest, d.left, d.top, d.Width(), d.Height(), src, s.left, s.top, s.Width(), s.Height(), &out,
              limited ? &spans : nullptr);
  // The first rectangle may have grown from one that was there before.
  for (size_t i = before > 0 ? before - 1 : 0; i < out.count; ++i) dest->NoteChange(out.rects[i]);
  memo.known = repeatable;
  if (repeatable) {
    memo.srcStore = src->storeId();
    memo.destStore = dest->storeId();
    memo.d = d;
    memo.s = s;
    memo.moment = g_moments.load();
  }
  return true;
}

bool BitBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
            uint32_t rop) {
  return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool StretchBlt(DeviceContext* dest, int x, int y, int width, int height, DeviceContext* src, int srcX, int srcY,
                int srcWidth, int srcHeight, uint32_t rop) {
  Lock lock(Machine::Get().mutex());
  if (!ValidDc(dest) || !ValidDc(src) || rop != SRCCOPY) return false;
  Machine::Get().FlushDrawsFor(dest->surface());
  Machine::Get().FlushDrawsFor(src->surface());
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  ChangedRects changed;
  StretchCopy(dest->surface(), x, y, width, height, src->surface(), srcX, srcY, srcWidth, srcHeight, &changed);
  for (size_t i = 0; i < changed.count; ++i) dest->surface()->NoteChange(changed.rects[i]);
  return true;
}

Surface::Surface(DirectDraw* owner, uint32_t width, uint32_t height, const PixelFormat& format, const SurfaceCaps& caps)
    : owner_(owner), width_(width), height_(height), format_(format), codec_(format), caps_(caps), storeId_(++g_stores) {
  owner_->AddRef();
  pitch_ = static_cast<int32_t>((width * BytesPerPixel(format) + 3) & ~3u);
  pixels_ = PixelBuffer(static_cast<size_t>(pitch_) * height);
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
  Machine::Get().FlushDrawsFor(this);
  return codec_.Unpack(codec_.Read(pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_ + x * codec_.bytes));
}

void Surface::SetPixel(uint32_t x, uint32_t y, uint32_t argb, DamageLog::Lasting lasting) {
  if (x >= width_ || y >= height_) return;
  Machine::Get().FlushDrawsFor(this);
  codec_.Write(pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_ + x * codec_.bytes, codec_.Pack(argb));
  NoteChange(
      Rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x) + 1, static_cast<int32_t>(y) + 1},
      nullptr, lasting);
}

void Surface::ReadPixels(const Rect& r, uint32_t* out, size_t stride) const {
  if (r.right <= r.left || r.bottom <= r.top) return;
  Machine::Get().FlushDrawsFor(this);
  const int32_t w = static_cast<int32_t>(width_), h = static_cast<int32_t>(height_);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = out + static_cast<size_t>(y - r.top) * stride;
    const bool rowInside = y >= 0 && y < h;
    for (int32_t x = r.left; x < r.right; ++x)
      row[x - r.left] = rowInside && x >= 0 && x < w
                            ? codec_.Unpack(codec_.Read(pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_ +
                                                        static_cast<ptrdiff_t>(x) * codec_.bytes))
                            : 0;
  }
}

void Surface::WritePixels(const Rect& r, const uint32_t* in, size_t stride, DamageLog::Lasting lasting) {
  const Rect clipped{std::max<int32_t>(r.left, 0), std::max<int32_t>(r.top, 0),
                     std::min<int32_t>(r.right, static_cast<int32_t>(width_)),
                     std::min<int32_t>(r.bottom, static_cast<int32_t>(height_))};
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return;
  Machine::Get().FlushDrawsFor(this);
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
    const uint32_t* row = in + static_cast<size_t>(y - r.top) * stride;
    uint8_t* line = pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_;
    for (int32_t x = clipped.left; x < clipped.right; ++x)
      codec_.Write(line + static_cast<ptrdiff_t>(x) * codec_.bytes, codec_.Pack(row[x - r.left]));
  }
  NoteChange(clipped, nullptr, lasting);
}

void Surface::NoteChange(const Rect& r, const void* origin, DamageLog::Lasting lasting) {
  pristine_ = false;
  Record(r, origin, lasting);
}

void Surface::Record(const Rect& r, const void* origin, DamageLog::Lasting lasting) {
  damage_.Note(r, origin, lasting);
  // Whatever writes a primary's pixels, the presenter is shown them with the next present.
  if (isPrimary()) unshown_.Add(r);
}

PixelBuffer::PixelBuffer(size_t bytes) : data_(static_cast<uint8_t*>(plat::AllocateZeroed(bytes ? bytes : 1))), size_(bytes) {
  if (!data_) throw std::bad_alloc();
}

PixelBuffer::~PixelBuffer() { plat::FreeZeroed(data_); }

const uint32_t* Surface::Expanded() {
  if (codec_.bytes == 4 && (codec_.kind == FormatKind::A8R8G8B8 || codec_.kind == FormatKind::X8R8G8B8)) return nullptr;
  if (format_.flags & DDPF_ZBUFFER) return nullptr;
  if (expandedVersion_ != contentVersion() || expanded_.size() != static_cast<size_t>(width_) * height_) {
    expanded_.resize(static_cast<size_t>(width_) * height_);
    for (uint32_t y = 0; y < height_; ++y) {
      const uint8_t* row = pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_;
      uint32_t* out = expanded_.data() + static_cast<size_t>(y) * width_;
      for (uint32_t x = 0; x < width_; ++x) out[x] = codec_.Unpack(codec_.Read(row + x * codec_.bytes));
    }
    expandedVersion_ = contentVersion();
  }
  return expanded_.data();
}

const uint16_t* Surface::AlphaSpans() {
  if (!pdx::HasAlpha(format_) || (format_.flags & DDPF_ZBUFFER) || width_ == 0 || height_ == 0 ||
      static_cast<uint64_t>(width_) * height_ > kMostSpanned)
    return nullptr;
  const size_t words = static_cast<size_t>(raster::kAlphaSpanWords) * height_;
  if (alphaSpansVersion_ != contentVersion() || alphaSpans_.size() != words) {
    if (static_cast<uint64_t>(width_) * height_ > kSoonSpanned && alphaSpansAsked_ != contentVersion()) {
      alphaSpansAsked_ = contentVersion();
      return nullptr;
    }
    raster::Level level;
    level.width = static_cast<int>(width_);
    level.height = static_cast<int>(height_);
    if (const uint32_t* expanded = Expanded()) {
      level.bits = reinterpret_cast<const uint8_t*>(expanded);
      level.pitch = static_cast<int32_t>(width_ * 4);
      level.codec = PixelCodec(MakeFormat(FormatKind::A8R8G8B8));
    } else {
      level.bits = pixels_.data();
      level.pitch = pitch_;
      level.codec = codec_;
    }
    alphaSpans_.resize(words);
    if (!raster::FindAlphaSpans(level, alphaSpans_.data())) {
      alphaSpans_.clear();
      return nullptr;
    }
    alphaSpansVersion_ = contentVersion();
  }
  return alphaSpans_.data();
}

void Surface::FillRaw(const Rect& r, uint32_t raw) {
  // Zeroes over memory that holds nothing but zeroes change nothing (and would touch every page).
  if (pristine_ && raw == 0) {
    Record(r, nullptr);
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = pixels_.data() + static_cast<ptrdiff_t>(y) * pitch_;
    for (int32_t x = r.left; x < r.right; ++x) codec_.Write(row + static_cast<ptrdiff_t>(x) * codec_.bytes, raw);
  }
  NoteChange(r);
}

Rect Surface::VisibleArea() const {
  const Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  Rect window;
  WindowHandle handle = nullptr;
  if (clipper_) clipper_->GetHWnd(&handle);
  if (Machine::Get().QueryWindowRect(handle, &window)) return Intersect(window, whole);
  return whole;
}

void Surface::NotifyPresent(const Rect* changed, size_t count) {
  if (!isPrimary()) return;
  ChangedRects all = unshown_;
  unshown_.count = 0;
  for (size_t i = 0; i < count; ++i) all.Add(changed[i]);
  const Rect area = VisibleArea();
  if (area.Empty()) {
    shownArea_ = Rect{};
    return;
  }
  FrameView view;
  view.pixels = pixels_.data() + static_cast<ptrdiff_t>(area.top) * pitch_ + area.left * codec_.bytes;
  view.pitch = pitch_;
  view.width = static_cast<uint32_t>(area.Width());
  view.height = static_cast<uint32_t>(area.Height());
  view.format = format_;
  // The changes, moved into the area's coordinates.
  Rect local[ChangedRects::kMax];
  size_t n = 0;
  for (size_t i = 0; i < all.count; ++i) {
    Rect r = Intersect(all.rects[i], area);
    if (r.Empty()) continue;
    r = Rect{r.left - area.left, r.top - area.top, r.right - area.left, r.bottom - area.top};
    if (n == ChangedRects::kMax)
      local[n - 1] = Union(local[n - 1], r);
    else
      local[n++] = r;
  }
  // The presenter holds the pixels of the area it was shown last; another area is new to it.
  view.everything = area != shownArea_;
  shownArea_ = area;
  view.changed = local;
  view.changedCount = n;
  Machine::Get().presenter()->Show(view);
}

Result Surface::Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void*) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDrawsFor(this);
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
  if (locks_ == 0) lockedRect_ = Rect{};
  ++locks_;
  // A read-only lock changes nothing. Another lets its holder write while it is open: the change counts
  // from now and again at the unlock.
  if (flags & DDLOCK_READONLY) return DD_OK;
  lockedRect_ = lockedRect_.Empty() ? r : Union(lockedRect_, r);
  NoteChange(r);
  return DD_OK;
}

Result Surface::Unlock(const Rect*) {
  pdx::Lock lock(Machine::Get().mutex());
  if (locks_ == 0) return DDERR_NOTLOCKED;
  --locks_;
  const Rect changed = lockedRect_;
  if (changed.Empty()) {
    NotifyPresent(nullptr, 0);  // only read: a primary shows what others changed
    return DD_OK;
  }
  NoteChange(changed);
  NotifyPresent(changed);
  return DD_OK;
}

Result Surface::Blt(const Rect* destRect, Surface* src, const Rect* srcRect, uint32_t flags, const BltFx* fx) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDrawsFor(this);
  if (src) Machine::Get().FlushDrawsFor(src);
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
    NotifyPresent(d);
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
  ChangedRects changed;
  CopyPixels(this, d, src, s, &changed);
  if (isPrimary() && fx && (flags & DDBLT_DDFX) && (fx->fx & DDBLTFX_NOTEARING)) Machine::Get().NotePresent();
  NotifyPresent(changed.rects, changed.count);
  return DD_OK;
}

Result Surface::BltFast(uint32_t x, uint32_t y, Surface* src, const Rect* srcRect, uint32_t flags) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!src) return DDERR_INVALIDPARAMS;
  Machine::Get().FlushDrawsFor(this);
  Machine::Get().FlushDrawsFor(src);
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
  ChangedRects changed;
  CopyPixels(this, d, src, s, &changed);
  NotifyPresent(changed.rects, changed.count);
  return DD_OK;
}

Result Surface::Flip(Surface*, uint32_t flags) {
  pdx::Lock lock(Machine::Get().mutex());
  if (!flipPartner_) return DDERR_INVALIDOBJECT;
  Machine::Get().FlushDrawsFor(this);
  Machine::Get().FlushDrawsFor(flipPartner_);
  if (Result r = CheckUsable(); Failed(r)) return r;
  if (Result r = flipPartner_->CheckUsable(); Failed(r)) return r;
  if (Result r = Machine::Get().ScriptedFailure(Op::Flip); Failed(r)) return r;
  if (Result w = WaitRule((flags & DDFLIP_WAIT) != 0); Failed(w)) return w;
  // The stores change places, each with what is known of its pixels.
  Surface& other = *flipPartner_;
  pixels_.swap(other.pixels_);
  std::swap(pristine_, other.pristine_);
  std::swap(damage_, other.damage_);
  std::swap(storeId_, other.storeId_);
  expanded_.swap(other.expanded_);
  std::swap(expandedVersion_, other.expandedVersion_);
  alphaSpans_.swap(other.alphaSpans_);
  std::swap(alphaSpansVersion_, other.alphaSpansVersion_);
  std::swap(alphaSpansAsked_, other.alphaSpansAsked_);
  // What the presenter must redraw: where the picture shown now differs from the one shown before. The
  // two stores can differ only where they differed at the last flip or where either changed since.
  ChangedRects changed;
  const Rect area = VisibleArea();
  if (other.pixels_.size() == pixels_.size() && other.pitch_ == pitch_ && !area.Empty()) {
    // Where the two can differ, in bands of rows: in each band, the columns of the changes noted there,
    // apart where they lie apart, each with the rows it holds in the band. Changes far apart on the
    // same rows are compared and shown apart, without the pixels between them.
    constexpr int32_t kBand = 16;
    struct Part {
      int32_t band, left, right, top, bottom;
    };
    std::vector<Part> parts;
    auto mark = [&](const Rect& r) {
      const Rect c = Intersect(r, area);
      if (c.Empty()) return;
      for (int32_t b = (c.top - area.top) / kBand; area.top + b * kBand < c.bottom; ++b) {
        const int32_t top = std::max(c.top, area.top + b * kBand), bottom = std::min(c.bottom, area.top + (b + 1) * kBand);
        parts.push_back(Part{b, c.left, c.right, top, bottom});
      }
    };
    if (flipKnown_ && damage_.Since(flipMoment_, nullptr, mark) && other.damage_.Since(flipMoment_, nullptr, mark)) {
      for (size_t i = 0; i < flipDiffer_.count; ++i) mark(flipDiffer_.rects[i]);
    } else {
      parts.clear();
      mark(area);
    }
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.band != b.band ? a.band < b.band : a.left < b.left; });
    // Changes this many pixels apart on a row are shown apart.
    constexpr size_t kApart = 64;
    auto compare = [&](const Part& p) {
      const size_t bytes = codec_.bytes;
      for (int32_t y = p.top; y < p.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * pitch_ + static_cast<size_t>(p.left) * bytes;
        ForEachDifferingRun(pixels_.data() + at, other.pixels_.data() + at,
                            static_cast<size_t>(p.right - p.left) * bytes, kApart * bytes,
                            [&](size_t first, size_t end) {
                              changed.Add(Rect{p.left + static_cast<int32_t>(first / bytes), y,
                                               p.left + static_cast<int32_t>((end + bytes - 1) / bytes), y + 1});
                            });
      }
    };
    for (size_t i = 0; i < parts.size();) {
      // The parts of one band that overlap or touch are compared as one.
      Part run = parts[i++];
      while (i < parts.size() && parts[i].band == run.band && parts[i].left <= run.right) {
        run.right = std::max(run.right, parts[i].right);
        run.top = std::min(run.top, parts[i].top);
        run.bottom = std::max(run.bottom, parts[i].bottom);
        ++i;
      }
      compare(run);
    }
    flipKnown_ = true;
  } else {
    changed.Add(Whole());
    flipKnown_ = false;
  }
  flipDiffer_ = changed;
  flipMoment_ = g_moments.load();
  Machine::Get().NotePresent();
  NotifyPresent(changed.rects, changed.count);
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
  return Machine::Get().ConsumeStillDrawing() || Machine::Get().PresentPending() ? DDERR_WASSTILLDRAWING : DD_OK;
}

Result Surface::GetBltStatus(uint32_t) {
  pdx::Lock lock(Machine::Get().mutex());
  if (Result r = CheckUsable(); Failed(r)) return r;
  return Machine::Get().ConsumeStillDrawing() || Machine::Get().PresentPending() ? DDERR_WASSTILLDRAWING : DD_OK;
}

Result Surface::IsLost() {
  pdx::Lock lock(Machine::Get().mutex());
  return CheckUsable();
}

Result Surface::Restore() {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDrawsFor(this);
  if (Result r = Machine::Get().ScriptedFailure(Op::Restore); Failed(r)) return r;
  if (lost_) {
    lost_ = false;
    // What a lost surface holds afterwards is undefined; the marker makes missed redraws visible.
    if (format_.flags & DDPF_ZBUFFER) {
      std::memset(pixels_.data(), 0, pixels_.size());
      NoteChange(Whole());
    } else {
      FillRaw(Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)},
              codec_.Pack(Machine::Get().faults().lostMarkerColor));
      // The screen shows what the surface holds now, not the picture from before it was lost.
      NotifyPresent(nullptr, 0);
    }
  }
  for (Surface* s : attached_) s->Restore();
  return DD_OK;
}

Result Surface::GetDC(DeviceContext** out) {
  pdx::Lock lock(Machine::Get().mutex());
  Machine::Get().FlushDrawsFor(this);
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
  NotifyPresent(Whole());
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
