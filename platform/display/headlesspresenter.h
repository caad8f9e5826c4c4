// Headless presenter: keeps presented frames in memory (for tests and CI) and writes them as PNG. Like a
// screen it takes only what it is told changed, so a frame is what a window would show.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/presenter.h"

namespace pdx {

// One presented picture as ARGB words, row after row.
struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class HeadlessPresenter : public Presenter {
 public:
  // keep: how many of the latest frames are held; 0 only counts them.
  explicit HeadlessPresenter(size_t keep = 1) : keep_(keep) {}

  void SetMode(uint32_t width, uint32_t height, bool fullScreen) override;
  void Show(const FrameView& frame) override;

  uint64_t frameCount() const;
  bool fullScreen() const;
  uint32_t modeWidth() const;
  uint32_t modeHeight() const;
  // The latest frame; empty before the first one.
  Frame LastFrame() const;
  std::deque<Frame> Frames() const;
  bool WriteLastFramePng(const std::string& path) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  size_t keep_;
  uint64_t count_ = 0;
  bool fullScreen_ = false;
  uint32_t modeWidth_ = 0, modeHeight_ = 0;
  std::deque<Frame> frames_;
  Frame shown_;  // the picture as it stands, kept apart from the history Clear empties
};

}  // namespace pdx
