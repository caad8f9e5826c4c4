// The software mouse cursor: drawn by the program over the picture, onto the front surface by the
// mouse thread and into each frame before it is presented, with what lies under it kept in two
// save-unders so that moving it never needs a redraw of the frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/ttask.h"
#include "core/render/ttexture.h"
#include "platform/display/machine.h"
#include "win32/displayhost.h"
#include "win32/dxcontext.h"

namespace {

// The platform's restore tasks hold the listener; it may be gone (the list deleted it) before us.
constexpr uint32_t kFrontRedrawInterval = 16;
constexpr uint32_t kMouseThreadWait = 5;

// Multiplies each colour channel by the alpha beforehand and keeps 255 - alpha in the top byte,
// the form BlendCursorPixel takes. 0x80FF0000 with alpha 128 becomes 0x7F800000; an opaque pixel
// gets top byte 0 and replaces the target's colour completely.
uint32_t Prepare(uint32_t argb, uint32_t alpha) {
  const uint32_t r = ((argb >> 16) & 0xFF) * alpha / 255;
  const uint32_t g = ((argb >> 8) & 0xFF) * alpha / 255;
  const uint32_t b = (argb & 0xFF) * alpha / 255;
  return ((255 - alpha) << 24) | (r << 16) | (g << 8) | b;
}

// Rectangles that only touch do not intersect, as both comparisons are strict. out is written even
// when the result is false, and then holds no usable area.
bool Intersect(const TRect& a, const TRect& b, TRect* out) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

}  // namespace

// Turns the picture into horizontal runs of visible pixels, so that drawing skips the see-through
// ones. pitch counts pixels, not bytes. A row with visible pixels at 2, 3, 4 and 6 gives two runs:
// x = 2 with three pixels and x = 6 with one. A run stays within its row, since the run pointer
// starts null on each.
std::vector<TCursorRun> BuildCursorRunsFromPixels(const uint32_t* pixels, int pitch, int width, int height,
                                                  bool keyed) {
  std::vector<TCursorRun> runs;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    TCursorRun* run = nullptr;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, a = p >> 24;
      // Pictures mark see-through pixels either way (a decoder may turn the key colour into alpha
      // 0, a painted picture may carry alpha): each rule holds for every cursor.
      const bool transparent = a == 0 || (keyed && r >= 248 && g == 0 && b >= 248);
      // With keyed set, 0xFFF800F8 is see-through but 0xFFF801F8 is drawn: red and blue have some
      // tolerance, green must be exactly 0.
      if (transparent) {
        run = nullptr;
        continue;
      }
      // The pointer is taken again after each emplace_back, because growing the vector may move
      // the runs already in it.
      if (!run) {
        runs.emplace_back();
        run = &runs.back();
        run->x = static_cast<int16_t>(x);
        run->y = static_cast<int16_t>(y);
      }
      run->pixels.push_back(Prepare(p, a));
    }
  }
  return runs;
}

// Computes target * (255 - alpha) / 255 + colour per channel and keeps the target's top byte. A
// red of 200 under 0x7F800000 gives 200 * 127 / 255 = 99, plus 128 = 227. Values made by Prepare
// cannot add up to more than 255; the clamp matters only for others.
uint32_t BlendCursorPixel(uint32_t target, uint32_t prepared) {
  const uint32_t inverse = prepared >> 24;
  uint32_t out = target & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t t = (target >> shift) & 0xFF;
    const uint32_t c = (prepared >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, t * inverse / 255 + c) << shift;
  }
  return out;
}

// The context keeps a plain pointer to this listener, so it must be told to drop it when the task
// list deletes the listener first.
MouseTextureListener::~MouseTextureListener() {
  if (context_) context_->DetachCursorListenerFromTask();
}

bool MouseTextureListener::Run() {
  if (!context_) return false;
  context_->RestoreMouseImage();
  return true;
}

// Breaks the link from both ends without deleting the listener, which belongs to the platform's
// task list once it is registered.
void TDXContext::DetachCursorListener() {
  if (cursor_->listener) cursor_->listener->Detach();
  cursor_->listener = nullptr;
}

// Called from the listener's destructor, so it only forgets the pointer and does not call back
// into the object.
void TDXContext::DetachCursorListenerFromTask() { cursor_->listener = nullptr; }

bool TDXContext::HasCursorTexture() const {
  return (cursor_->mainTexture || cursor_->overlayTexture) && cursor_->width > 0;
}

// Returns the main image even while the overlay is the one drawn; the size tested is that of the
// active image.
std::shared_ptr<TTexture> TDXContext::GetCursorTexture() const {
  if (!cursor_->mainTexture || cursor_->width <= 0 || cursor_->height <= 0) return nullptr;
  return cursor_->mainTexture;
}

// Converts the host's client position to unscaled coordinates; ScaleToDisplay goes the other way.
// At scale 1.5, client x 300 becomes 200 and scales back to 300, while 301 also truncates to 200.
// If the host has no position to give, the last one and positionKnown stay as they were.
void TDXContext::UpdateCursorPosition() {
  TPoint client;
  if (!GetDisplayHost().GetCursorClientPosition(&client)) return;
  const float scale = GetDisplayHost().GetViewportScale();
  if (scale > 0) {
    cursor_->position.x = static_cast<int>(client.x / scale);
    cursor_->position.y = static_cast<int>(client.y / scale);
  } else {
    cursor_->position = client;
  }
  cursor_->positionKnown = true;
}

// Adding 0.5 and taking the floor rounds halves upwards for negative positions too: -1 at scale
// 1.5 gives -1, where a plain cast of -1.5 + 0.5 happens to agree but -1.2 + 0.5 would give 0.
TPoint TDXContext::ScaleToDisplay(const TPoint& p) const {
  const float scale = GetDisplayHost().GetViewportScale();
  return TPoint(static_cast<int>(std::floor(p.x * scale + 0.5f)), static_cast<int>(std::floor(p.y * scale + 0.5f)));
}

// Places the image at p inside area and trims dest to it, trimming src by the same amount so that
// the two stay pixel for pixel in step. With area.left 0, p.x 3, hot offset -8 and width 32, dest
// runs from -5 to 27 and is cut to 0..27, src to 5..32. The rectangles are meaningful only when
// the result is true.
bool TDXContext::ComputeCursorRects(const TRect& area, const TPoint& p, TRect* dest, TRect* src) const {
  const TCursorState& c = *cursor_;
  *dest = TRect(area.left + p.x + c.hotOffset.x, area.top + p.y + c.hotOffset.y, 0, 0);
  dest->right = dest->left + c.width;
  dest->bottom = dest->top + c.height;
  *src = TRect(0, 0, c.width, c.height);
  if (dest->right <= area.left || dest->bottom <= area.top || dest->left > area.right || dest->top > area.bottom)
    return false;
  if (dest->left < area.left) {
    src->left += area.left - dest->left;
    dest->left = area.left;
  }
  if (dest->top < area.top) {
    src->top += area.top - dest->top;
    dest->top = area.top;
  }
  if (dest->right > area.right) {
    src->right -= dest->right - area.right;
    dest->right = area.right;
  }
  if (dest->bottom > area.bottom) {
    src->bottom -= dest->bottom - area.bottom;
    dest->bottom = area.bottom;
  }
  // Catches what the first test lets through, such as a cursor starting exactly at area.right,
  // which is trimmed to zero width.
  return dest->left < dest->right && dest->top < dest->bottom;
}

// Follows the flag set by the latest DrawSoftwareCursor, so taking the cursor off addresses the
// same kind of surface it was put on.
pdx::Surface* TDXContext::CursorTarget() const {
  return cursor_->drawingIntoBackBuffer ? display_.GetBackBuffer() : display_.GetFrontBuffer();
}

// Leaves area untouched when the host has no screen window, so callers must fill it in first.
void TDXContext::ScreenArea(TRect* area) {
  TRect screen;
  if (GetDisplayHost().HasScreenWindow(&screen)) {
    const float scale = GetDisplayHost().GetViewportScale();
    *area = TRect(0, 0, static_cast<int>(std::lround(screen.right * scale)),
                  static_cast<int>(std::lround(screen.bottom * scale)));
  }
}

// Decides, before the mouse mutex is taken, whether a front draw is worth trying. While the
// position is unknown, calls without one are turned away until another call finds it out.
bool TDXContext::ShouldDrawOnFront(const TRect& area, bool positionGiven) {
  TCursorState& c = *cursor_;
  if (!c.positionKnown) {
    if (!positionGiven) return false;
    UpdateCursorPosition();
  }
  // Only calls without a position are throttled. lastDrawTime is set when a draw completes, so an
  // abandoned attempt does not delay the next one.
  if (!positionGiven && GetDisplayHost().GetTimerNow() - c.lastDrawTime < kFrontRedrawInterval) return false;
  const TPoint p = ScaleToDisplay(c.position);
  const int x = area.left + p.x + c.hotOffset.x, y = area.top + p.y + c.hotOffset.y;
  // The whole cursor must lie on the desktop: at x = 1000 with width 32 on a desktop 1024 wide, it
  // ends at 1032 and is left to the frames.
  if (c.unusable || x < 0 || y < 0 || x + c.width > desktopWidth_ || y + c.height > desktopHeight_) {
    // Not on the front: the frames draw it into the back surface. A new frame is asked for only when
    // the cursor moved since; asked for every tick, a cursor resting at the desktop's edge would have
    // a screen that stands still drawn sixty times a second.
    UpdateCursorPosition();
    if (!(c.position == c.lastDrawn)) GetDisplayHost().InvalidateWindows();
    return false;
  }
  return true;
}

// The front surface is addressed in desktop coordinates, the back one from 0,0. DrawSoftwareCursor
// builds its area the same way; if the two differed, saved pixels would go back in the wrong
// place.
TRect TDXContext::TargetArea() {
  const TRect window = display_.GetWindowRect();
  if (!cursor_->drawingIntoBackBuffer) return window;
  TRect area(0, 0, window.right - window.left, window.bottom - window.top);
  ScreenArea(&area);
  return area;
}

// Writes the current save-under back where the cursor was last drawn. Having nothing to take off
// counts as success; false means the surface is absent or lost. Callers hold the mouse mutex and
// must update drawn themselves, since success leaves it set.
bool TDXContext::RestoreSaveUnder() {
  TCursorState& c = *cursor_;
  if (c.width <= 0 || c.height <= 0 || !c.drawn) return true;
  const TSaveUnder& s = c.save[c.saveIndex];
  if (!s.visible) return true;
  // Where the cursor was last drawn, on the surface it is taken off now.
  TRect dest, src;
  if (!ComputeCursorRects(TargetArea(), ScaleToDisplay(c.lastDrawn), &dest, &src)) return true;
  pdx::Surface* target = CursorTarget();
  if (!target) return false;
  if (target->lost()) {
    // This flag makes DrawSoftwareCursor return at once until RestoreMouseImage has set the image
    // again.
    c.restorePending = true;
    c.drawn = false;
    return false;
  }
  // DrawSoftwareCursor already holds this lock when it calls here, so it is taken twice on one
  // thread. The order is mouse mutex first, then machine lock.
  pdx::Lock lock(pdx::Machine::Get().mutex());
  pdx::Machine::Get().FlushDraws();
  // Taking a cursor drawn for one present only off the very pixels it went on, with nothing else
  // written there since, undoes it exactly: transient as well.
  const bool undoesFrameDraw =
      c.drawingIntoBackBuffer && c.frameDrawn && dest == c.frameRect && target->damage().Mark() == c.frameMark;
  const auto lasting = undoesFrameDraw ? pdx::DamageLog::Lasting::kTransient : pdx::DamageLog::Lasting::kYes;
  // A save-under is always laid out for the full image, c.width pixels per row, so a clipped
  // cursor starts at src.left, src.top within it.
  target->WritePixels(pdx::Rect{dest.left, dest.top, dest.right, dest.bottom},
                      s.pixels.data() + static_cast<size_t>(src.top) * c.width + src.left,
                      static_cast<size_t>(c.width), lasting);
  if (undoesFrameDraw) c.frameDrawn = false;
  return true;
}

// Clearing drawn makes the save-under void, so the next draw neither writes it back nor copies
// background from it.
void TDXContext::RestoreBackBufferUnderCursor() {
  plat::MutexLock lock(*mouseMutex_);
  if (cursor_->width <= 0) return;
  RestoreSaveUnder();
  cursor_->drawn = false;
}

// Undoes the cursor in a full-screen frame whose store has come round to the back buffer again.
// Entries are matched by store id, not by surface, because a flip exchanges the stores behind the
// surfaces.
void TDXContext::TakeCursorOffFlippedFrame() {
  pdx::Surface* back = display_.GetBackBuffer();
  if (!back) return;
  pdx::Lock lock(pdx::Machine::Get().mutex());
  pdx::Machine::Get().FlushDraws();
  for (TCursorState::TFlippedCursor& f : cursor_->flipped) {
    if (f.store == 0 || f.store != back->storeId()) continue;
    const TRect r = f.rect;
    const pdx::Rect changed{r.left, r.top, r.right, r.bottom};
    // The entry is freed before the outcome is known, so it is used once at most; store 0 marks a
    // free entry.
    f.store = 0;
    // Untouched since the cursor went on (on the screen nothing drew over it): the bytes under it come
    // back as they were, and the frame is the device's own again. Otherwise the cursor's pixels may be
    // anywhere in it, and count as a lasting change.
    if (back->lost() || back->damage().Mark() != f.mark) {
      back->NoteChange(changed);
      continue;
    }
    const size_t bytes = back->codec().bytes, rowBytes = static_cast<size_t>(r.right - r.left) * bytes;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(back->bits() + static_cast<ptrdiff_t>(y) * back->pitch() + r.left * bytes,
                  f.bytes.data() + static_cast<size_t>(y - r.top) * rowBytes, rowBytes);
    // The bytes were copied straight into the surface, so the change has to be reported by hand.
    back->NoteChange(changed, nullptr, pdx::DamageLog::Lasting::kTransient);
  }
}

// Moves the cursor in one pass: saves the background at the new place into the spare save-under,
// blends the image over a copy of it, takes the old cursor off, then writes the result. x and y do
// not place the cursor, whose position is read from the host; x other than -1 only marks a caller
// that waits for the mutex and is not throttled. State is committed at the end, so an early return
// leaves the previous cursor described.
TPoint TDXContext::DrawSoftwareCursor(int x, int y, bool intoBackBuffer) {
  TCursorState& c = *cursor_;
  TDisplayHost& host = GetDisplayHost();
  if (c.restorePending || host.IsParked()) return c.position;
  if (!c.shown) return c.position;
  display_.UpdateBounds();
  TRect area = display_.GetWindowRect();
  if (intoBackBuffer) area = TRect(0, 0, area.right - area.left, area.bottom - area.top);
  const bool positionGiven = x != -1;
  if (!intoBackBuffer && !ShouldDrawOnFront(area, positionGiven)) return c.position;
  if (c.width <= 0 || c.height <= 0) return TPoint(x, y);
  // The mouse thread waits briefly and tries again later; every other caller waits.
  plat::MutexLock lock = (intoBackBuffer || positionGiven) ? plat::MutexLock(*mouseMutex_)
                                                           : plat::MutexLock(*mouseMutex_, kMouseThreadWait);
  if (!lock.Held()) return c.position;
  // Read again under the mutex, because the check before it ran without the lock and time may have
  // passed waiting.
  UpdateCursorPosition();
  if (!c.surfacesExist) return c.position;
  // The back buffer holds a different picture from the one the save-under was taken from, so the
  // old pixels must not be written into it.
  if (intoBackBuffer) c.drawn = false;
  c.drawingIntoBackBuffer = intoBackBuffer;
  pdx::Surface* target = CursorTarget();
  if (!target) return c.position;
  // A resting cursor on the front needs no work. Frames skip this test, as each is drawn without
  // the cursor.
  if (!intoBackBuffer && c.positionKnown && c.drawn && c.position.x == c.lastDrawn.x &&
      c.position.y == c.lastDrawn.y)
    return c.position;
  const TPoint p = ScaleToDisplay(c.position);
  // The pointer has left the window's client area. Erasing may reset the position to -1,-1, so it
  // is read again before it is returned. The nested locking relies on the mouse mutex being
  // recursive.
  if (!intoBackBuffer && display_.IsWindowed() &&
      (p.x < 0 || p.y < 0 || p.x >= area.right - area.left || p.y >= area.bottom - area.top)) {
    EraseSoftwareCursor();
    UpdateCursorPosition();
    return c.position;
  }
  if (intoBackBuffer) ScreenArea(&area);
  const bool canSave = !c.unusable && c.surfacesExist;
  // The two save-unders take turns: the old one must stay intact until its cursor has been taken
  // off, while the new one is being filled.
  const int oldIndex = c.saveIndex, newIndex = 1 - c.saveIndex;
  TSaveUnder& fresh = c.save[newIndex];
  const TSaveUnder& old = c.save[oldIndex];
  TRect dest, src;
  const bool visible = ComputeCursorRects(area, p, &dest, &src);
  // What the presenter shows again: where the cursor was and where it goes.
  pdx::Rect shown[2];
  size_t shownCount = 0;
  {
    TRect before, beforeSrc;
    if (c.drawn && old.visible && ComputeCursorRects(TargetArea(), ScaleToDisplay(c.lastDrawn), &before, &beforeSrc))
      shown[shownCount++] = pdx::Rect{before.left, before.top, before.right, before.bottom};
    if (visible) shown[shownCount++] = pdx::Rect{dest.left, dest.top, dest.right, dest.bottom};
  }
  {
    pdx::Lock machineLock(pdx::Machine::Get().mutex());
    pdx::Machine::Get().FlushDraws();
    if (target->lost()) {
      c.restorePending = true;
      c.drawn = false;
      return c.position;
    }
    fresh.visible = visible && canSave;
    if (visible && canSave) {
      target->ReadPixels(pdx::Rect{dest.left, dest.top, dest.right, dest.bottom},
                         fresh.pixels.data() + static_cast<size_t>(src.top) * c.width + src.left,
                         static_cast<size_t>(c.width));
    }
    if (visible) {
      // Where the old cursor and the new one overlap, the target shows the old cursor: the true
      // background there is in the old save-under.
      TRect overlap, oldDest, oldSrc;
      // For a cursor moved from x = 100 to 110 with width 32, columns 110 to 131 overlap, and new
      // column 0 takes old column 10. Without this, the old cursor's pixels would be saved as
      // background and left behind as a trail.
      if (c.drawn && old.visible && ComputeCursorRects(area, ScaleToDisplay(c.lastDrawn), &oldDest, &oldSrc) &&
          Intersect(oldDest, dest, &overlap)) {
        for (int ty = overlap.top; ty < overlap.bottom; ++ty)
          for (int tx = overlap.left; tx < overlap.right; ++tx) {
            const size_t from =
                static_cast<size_t>(oldSrc.top + ty - oldDest.top) * c.width + oldSrc.left + tx - oldDest.left;
            const size_t to = static_cast<size_t>(src.top + ty - dest.top) * c.width + src.left + tx - dest.left;
            fresh.pixels[to] = old.pixels[from];
          }
      }
      // Blending works on a copy, because fresh must keep the bare background for the next
      // restore.
      std::vector<uint32_t> scratch = fresh.pixels;
      const std::vector<TCursorRun>& runs = c.overlayActive ? c.overlayRuns : c.mainRuns;
      for (const TCursorRun& run : runs)
        for (size_t i = 0; i < run.pixels.size(); ++i) {
          const int rx = run.x + static_cast<int>(i);
          if (rx >= c.width || run.y >= c.height) break;
          uint32_t& px = scratch[static_cast<size_t>(run.y) * c.width + rx];
          px = BlendCursorPixel(px, run.pixels[i]);
        }
      // Must come after the new background is read and before the new cursor is written; later, it
      // would put old background over the new cursor. saveIndex still names the old save-under
      // here.
      if (!RestoreSaveUnder()) {
        host.InvalidateWindows();
        return c.position;
      }
      // Drawn for one present only when the present takes it out again: in a window right after the
      // copy, from the save-under; in full screen when the store comes back, from a copy of its bytes.
      const bool forFrame = intoBackBuffer && c.forFrameOnly && canSave;
      const auto lasting = forFrame ? pdx::DamageLog::Lasting::kTransient : pdx::DamageLog::Lasting::kYes;
      const bool flipped = forFrame && !display_.IsWindowed();
      if (flipped) {
        // Never the entry of the store on the screen, which is still to be taken off.
        pdx::Surface* front = display_.GetFrontBuffer();
        const uint64_t shown = front ? front->storeId() : 0;
        // An entry already kept for this store is reused; otherwise one not belonging to the front
        // is taken. With entries 7 and 0, front store 7 and target 9, slot 1 is chosen.
        const int slot = c.flipped[0].store == target->storeId()   ? 0
                         : c.flipped[1].store == target->storeId() ? 1
                         : c.flipped[0].store != shown             ? 0
                                                                   : 1;
        TCursorState::TFlippedCursor& f = c.flipped[slot];
        const size_t bytes = target->codec().bytes, rowBytes = static_cast<size_t>(dest.right - dest.left) * bytes;
        f.store = target->storeId();
        f.rect = dest;
        f.bytes.resize(rowBytes * static_cast<size_t>(dest.bottom - dest.top));
        // Copied in the surface's own format, after the old cursor is off and before the new one
        // goes on, so that putting it back is exact.
        for (int ty = dest.top; ty < dest.bottom; ++ty)
          std::memcpy(f.bytes.data() + static_cast<size_t>(ty - dest.top) * rowBytes,
                      target->bits() + static_cast<ptrdiff_t>(ty) * target->pitch() + dest.left * bytes, rowBytes);
      }
      target->WritePixels(pdx::Rect{dest.left, dest.top, dest.right, dest.bottom},
                          scratch.data() + static_cast<size_t>(src.top) * c.width + src.left,
                          static_cast<size_t>(c.width), lasting);
      // The mark is read after the write so that it includes the cursor's own change; any later
      // difference then means something else touched the surface.
      if (flipped) {
        for (TCursorState::TFlippedCursor& f : c.flipped)
          if (f.store == target->storeId()) f.mark = target->damage().Mark();
      } else if (forFrame) {
        c.frameDrawn = true;
        c.frameRect = dest;
        c.frameMark = target->damage().Mark();
      }
    } else if (!RestoreSaveUnder()) {
      host.InvalidateWindows();
      return c.position;
    }
    // A change on the front surface must be announced to be shown; the back buffer is shown by the
    // present that follows.
    if (!intoBackBuffer) target->NotifyPresent(shown, shownCount);
  }
  c.lastDrawn = c.position;
  c.saveIndex = newIndex;
  // Also set when the cursor is entirely clipped away; the save-under's visible flag then keeps a
  // restore from writing anything.
  c.drawn = canSave;
  c.lastDrawTime = host.GetTimerNow();
  return c.position;
}

bool TDXContext::EraseSoftwareCursor() {
  plat::MutexLock lock(*mouseMutex_);
  TCursorState& c = *cursor_;
  TRect before, beforeSrc;
  // Worked out first, because the reset below overwrites lastDrawn. If the surface proves lost,
  // RestoreSaveUnder clears drawn and no present is announced.
  const bool hadRect = c.drawn && ComputeCursorRects(TargetArea(), ScaleToDisplay(c.lastDrawn), &before, &beforeSrc);
  const bool result = RestoreSaveUnder();
  if (c.drawn && !c.drawingIntoBackBuffer && hadRect) {
    if (pdx::Surface* front = display_.GetFrontBuffer())
      front->NotifyPresent(pdx::Rect{before.left, before.top, before.right, before.bottom});
  }
  c.drawn = false;
  // Forgetting the position keeps the mouse thread from drawing until another call learns it
  // again; the requested redraw brings the picture up to date.
  if (c.positionKnown) {
    ResetCursorImage();
    GetDisplayHost().InvalidateWindows();
  }
  return result;
}

// Resets the bookkeeping only and touches no pixels, so a cursor still on a surface must be erased
// beforehand.
void TDXContext::ResetCursorImage() {
  plat::MutexLock lock(*mouseMutex_);
  TCursorState& c = *cursor_;
  c.position = c.lastDrawn = TPoint(-1, -1);
  c.positionKnown = false;
  c.drawn = false;
  c.saveIndex = 0;
  display_.UpdateBounds();
}

void TDXContext::RefreshCursorArea() {
  plat::MutexLock lock(*mouseMutex_);
  const TRect before = display_.GetWindowRect();
  display_.UpdateBounds();
  const TRect after = display_.GetWindowRect();
  if (before.left != after.left || before.top != after.top || before.right != after.right ||
      before.bottom != after.bottom) {
    // The window moved or changed size, so the saved pixels no longer match what lies at that
    // place; they are dropped, not written back.
    cursor_->drawn = false;
    UpdateCursorPosition();
  }
}

TPoint TDXContext::GetCursorPosition() {
  plat::MutexLock lock(*mouseMutex_);
  UpdateCursorPosition();
  return cursor_->position;
}

bool TDXContext::ShowCursor(bool show) {
  TCursorState& c = *cursor_;
  if (c.shown == show) return true;
  // Set before drawing, since DrawSoftwareCursor does nothing while shown is false.
  c.shown = show;
  if (show) {
    DrawSoftwareCursor(-1, -1, true);
    return true;
  }
  return EraseSoftwareCursor();
}

// Sets the main image or the overlay; the overlay is the one drawn while it is active, and a null
// overlay texture switches it off. Only the active kind determines the size, hot spot and
// save-unders.
bool TDXContext::SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay) {
  if (!device_) return false;
  plat::MutexLock lock(*mouseMutex_);
  TCursorState& c = *cursor_;
  // Has to happen while the old size still holds, because the save-under is read with the old
  // width as its row length.
  EraseSoftwareCursor();
  // Decided before the textures change: the very first main image is not drawn here but left to
  // later draws.
  const bool redraw = overlay ? (c.overlayActive || c.mainTexture) : (c.mainTexture && !c.overlayActive);
  std::vector<TCursorRun> runs;
  if (texture) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // On failure the previous textures and runs stay in place, and the pending flag holds drawing
    // back until a restore succeeds.
    if (!texture->Lock(&pixels, &pitch)) {
      c.restorePending = c.recreate = true;
      return false;
    }
    int w = 0, h = 0;
    texture->GetSurfaceSize(&w, &h);
    runs = BuildCursorRunsFromPixels(pixels, pitch, std::min(w, texture->GetWidth()), std::min(h, texture->GetHeight()),
                                     !overlay);
    texture->Unlock();
  }
  if (overlay) {
    c.overlayTexture = texture;
    c.overlayHot = TPoint(hotX, hotY);
    c.overlayRuns = std::move(runs);
    c.overlayActive = texture != nullptr;
  } else {
    c.mainTexture = texture;
    c.mainRuns = std::move(runs);
  }
  // A zero size stops all drawing until an image of the active kind sets it again below.
  c.width = c.height = 0;
  if (c.mainTexture && !c.listener) {
    auto listener = std::make_unique<MouseTextureListener>(this);
    // The plain pointer is taken before ownership moves to the platform. Without a platform the
    // listener is destroyed at the end of this block, so the pointer must not be kept.
    c.listener = listener.get();
    if (TPlatform* platform = TPlatform::GetInstance())
      platform->AddRestoreTask(std::move(listener));
    else
      c.listener = nullptr;
  }
  if (c.overlayActive == overlay && texture) {
    // Stored negated so that adding it to the pointer position gives the image's corner: hot spot
    // 8,4 becomes -8,-4.
    c.hotOffset = TPoint(-hotX, -hotY);
    texture->GetSurfaceSize(&c.width, &c.height);
    for (TSaveUnder& s : c.save) {
      s.pixels.assign(static_cast<size_t>(c.width) * c.height, 0);
      s.visible = false;
    }
    c.surfacesExist = c.width > 0 && c.height > 0;
    display_.UpdateBounds();
    if (redraw) {
      // The position is read right after the reset, so the draw has a known one and goes to the
      // front without throttling.
      ResetCursorImage();
      const TPoint p = GetCursorPosition();
      DrawSoftwareCursor(p.x, p.y, false);
    }
  }
  return true;
}

// Sets the kept images again, main before overlay, so that an active overlay has the last word on
// the size. The restoring flag turns away a call made while one is under way. During a movie
// nothing is restored and restorePending stays as it is.
void TDXContext::RestoreMouseImage() {
  TCursorState& c = *cursor_;
  if (c.restoring) {
    DebugLog("Second concurrent call to RestoreMouseImage");
    return;
  }
  if (GetDisplayHost().IsMoviePlaying()) {
    c.drawn = false;
    return;
  }
  c.restoring = true;
  if (c.mainTexture) {
    // A copy is passed because SetMouseImage takes a reference and assigns to c.mainTexture itself
    // while working.
    const std::shared_ptr<TTexture> texture = c.mainTexture;
    if (SetMouseImage(texture, -c.hotOffset.x, -c.hotOffset.y, false)) c.restorePending = false;
  } else {
    c.restorePending = false;
  }
  if (c.overlayTexture) {
    const std::shared_ptr<TTexture> texture = c.overlayTexture;
    if (SetMouseImage(texture, c.overlayHot.x, c.overlayHot.y, true)) c.restorePending = false;
  }
  c.restoring = false;
}
