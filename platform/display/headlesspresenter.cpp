// Headless presenter: keeps presented frames in memory (for tests and CI) and writes them as PNG.
#include "platform/display/headlesspresenter.h"

#include <algorithm>

#include "platform/display/pixelformat.h"
#include "platform/display/pngio.h"

namespace pdx {

void HeadlessPresenter::SetMode(uint32_t width, uint32_t height, bool fullScreen) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeWidth_ = width;
  modeHeight_ = height;
  fullScreen_ = fullScreen;
}

// The call is counted even when it carries no pixels. New pixels are merged into shown_ first and
// the whole picture is then copied to the history, so a partial update still gives a full frame.
void HeadlessPresenter::Show(const FrameView& view) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  if (keep_ == 0 || !view.pixels) return;
  const PixelCodec codec(view.format);
  // Converts one rectangle, right and bottom exclusive, into the same place in shown_. Source rows
  // step by the pitch in bytes, output rows by the width in pixels.
  auto take = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = view.pixels + static_cast<ptrdiff_t>(y) * view.pitch;
      uint32_t* out = &shown_.pixels[static_cast<size_t>(y) * view.width];
      for (int32_t x = x0; x < x1; ++x) out[x] = codec.Unpack(codec.Read(row + x * codec.bytes));
    }
  };
  const int32_t w = static_cast<int32_t>(view.width), h = static_cast<int32_t>(view.height);
  // A change of size forces a full copy, because the changed rectangles alone would leave the rest
  // of the new buffer at zero.
  if (view.everything || shown_.width != view.width || shown_.height != view.height) {
    shown_.width = view.width;
    shown_.height = view.height;
    shown_.pixels.assign(static_cast<size_t>(view.width) * view.height, 0);
    take(0, 0, w, h);
  } else {
    for (size_t i = 0; i < view.changedCount; ++i) {
      const Rect& r = view.changed[i];
      // Clipping keeps the copy inside both buffers. With w at 640, a rectangle from 700 to 720
      // becomes 700 to 640, and the loop copies nothing.
      take(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h));
    }
  }
  frames_.push_back(shown_);
  while (frames_.size() > keep_) frames_.pop_front();
}

uint64_t HeadlessPresenter::frameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}
bool HeadlessPresenter::fullScreen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullScreen_;
}
uint32_t HeadlessPresenter::modeWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return modeWidth_;
}
uint32_t HeadlessPresenter::modeHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return modeHeight_;
}

Frame HeadlessPresenter::LastFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty() ? Frame{} : frames_.back();
}

std::deque<Frame> HeadlessPresenter::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

bool HeadlessPresenter::WriteLastFramePng(const std::string& path) const {
  // LastFrame hands back a copy and drops the mutex, so writing the file does not hold up Show.
  const Frame f = LastFrame();
  return WritePngArgb(path, f.width, f.height, f.pixels.data());
}

void HeadlessPresenter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
  count_ = 0;
}

}  // namespace pdx
