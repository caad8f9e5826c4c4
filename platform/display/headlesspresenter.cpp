// Headless presenter: keeps presented frames in memory (for tests and CI) and writes them as PNG.
#include "platform/display/headlesspresenter.h"

#include "platform/display/pixelformat.h"
#include "platform/display/pngio.h"

namespace pdx {

void HeadlessPresenter::SetMode(uint32_t width, uint32_t height, bool fullScreen) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeWidth_ = width;
  modeHeight_ = height;
  fullScreen_ = fullScreen;
}

void HeadlessPresenter::Show(const FrameView& view) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  if (keep_ == 0 || !view.pixels) return;
  Frame frame;
  frame.width = view.width;
  frame.height = view.height;
  frame.pixels.resize(static_cast<size_t>(view.width) * view.height);
  const PixelCodec codec(view.format);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.pixels + static_cast<ptrdiff_t>(y) * view.pitch;
    uint32_t* out = &frame.pixels[static_cast<size_t>(y) * view.width];
    for (uint32_t x = 0; x < view.width; ++x) out[x] = codec.Unpack(codec.Read(row + x * codec.bytes));
  }
  frames_.push_back(std::move(frame));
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
  const Frame f = LastFrame();
  return WritePngArgb(path, f.width, f.height, f.pixels.data());
}

void HeadlessPresenter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
  count_ = 0;
}

}  // namespace pdx
