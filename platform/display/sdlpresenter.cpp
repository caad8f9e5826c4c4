// SDL2 presenter: shows the primary surface in a real window, windowed at the client size or full screen as
// a desktop-sized window that scales the mode with black bars (the user's video mode is never changed).
#include "platform/display/sdlpresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/display/pixelformat.h"
#include "platform/display/sdlwindowops.h"

namespace pdx {

SdlPresenter::SdlPresenter(std::string title) : title_(std::move(title)) {}

SdlPresenter::~SdlPresenter() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (open_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPresenter::Open() {
  if (open_) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SdlPresenter: cannot start video: %s\n", SDL_GetError());
    return false;
  }
  if (std::string why; !SdlVideoHasDisplay(&why)) {
    std::fprintf(stderr, "SdlPresenter: %s\n", why.c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  open_ = true;
  owner_ = std::this_thread::get_id();
  return true;
}

void SdlPresenter::SetTitle(const std::string& title) {
  title_ = title;
  if (window_ && std::this_thread::get_id() == owner_) SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlPresenter::SetMode(uint32_t width, uint32_t height, bool fullScreen) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeWidth_ = width;
  modeHeight_ = height;
  fullScreen_ = fullScreen;
  modeChanged_ = true;
}

void SdlPresenter::Show(const FrameView& frame) {
  if (!frame.pixels || !frame.width || !frame.height) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.resize(static_cast<size_t>(frame.width) * frame.height);
    const PixelCodec codec(frame.format);
    for (uint32_t y = 0; y < frame.height; ++y) {
      const uint8_t* row = frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch;
      uint32_t* out = &staged_[static_cast<size_t>(y) * frame.width];
      if (codec.kind == FormatKind::X8R8G8B8 || codec.kind == FormatKind::A8R8G8B8) {
        std::memcpy(out, row, frame.width * 4u);
      } else {
        for (uint32_t x = 0; x < frame.width; ++x) out[x] = codec.Unpack(codec.Read(row + x * codec.bytes));
      }
    }
    stagedWidth_ = frame.width;
    stagedHeight_ = frame.height;
    pending_ = true;
  }
  if (std::this_thread::get_id() == owner_) PresentPending();
}

void SdlPresenter::Pump() {
  if (std::this_thread::get_id() == owner_) PresentPending();
}

bool SdlPresenter::EnsureWindow() {
  if (!open_) return false;
  uint32_t w, h;
  bool full, changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    full = fullScreen_;
    changed = modeChanged_;
    modeChanged_ = false;
    w = full && modeWidth_ ? modeWidth_ : stagedWidth_;
    h = full && modeHeight_ ? modeHeight_ : stagedHeight_;
  }
  if (window_ && !full && (w != windowWidth_ || h != windowHeight_)) changed = true;
  if (window_ && changed) {
    // A new window per mode change: renderers do not all follow a window that changes size.
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    textureWidth_ = textureHeight_ = 0;
  }
  if (!window_) {
    // Full screen is a window covering the desktop at its own size, so the video mode never changes.
    SDL_DisplayMode desktop{};
    const bool haveDesktop = full && SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    if (haveDesktop) {
      window_ = SDL_CreateWindow(title_.c_str(), 0, 0, desktop.w, desktop.h, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(w),
                                 static_cast<int>(h), full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    if (!window_) {
      std::fprintf(stderr, "SdlPresenter: cannot create the window: %s\n", SDL_GetError());
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      std::fprintf(stderr, "SdlPresenter: cannot create a renderer: %s\n", SDL_GetError());
      return false;
    }
    windowWidth_ = w;
    windowHeight_ = h;
    SDL_PumpEvents();
  }
  // Size changes reach the renderer through window events.
  SDL_PumpEvents();
  return true;
}

void SdlPresenter::Draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!texture_) return;
  // The frame keeps its aspect inside the window; what is left over stays black (the bars).
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_Rect dest{0, 0, ow, oh};
  if (textureWidth_ && textureHeight_ && ow > 0 && oh > 0) {
    const double scale = std::min(double(ow) / textureWidth_, double(oh) / textureHeight_);
    dest.w = static_cast<int>(textureWidth_ * scale + 0.5);
    dest.h = static_cast<int>(textureHeight_ * scale + 0.5);
    dest.x = (ow - dest.w) / 2;
    dest.y = (oh - dest.h) / 2;
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
}

void SdlPresenter::PresentPending() {
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return;
    pending_ = false;
    pixels = staged_;
    w = stagedWidth_;
    h = stagedHeight_;
  }
  if (!EnsureWindow()) return;
  if (!texture_ || w != textureWidth_ || h != textureHeight_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(w),
                                 static_cast<int>(h));
    if (!texture_) return;
    textureWidth_ = w;
    textureHeight_ = h;
  }
  SDL_UpdateTexture(texture_, nullptr, pixels.data(), static_cast<int>(w * 4));
  Draw();
  SDL_RenderPresent(renderer_);
  ++presented_;
}

bool SdlPresenter::ReadWindowPixel(int x, int y, uint32_t* argb) {
  if (!renderer_ || !texture_ || std::this_thread::get_id() != owner_) return false;
  Draw();
  SDL_Rect r{x, y, 1, 1};
  return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, argb, 4) == 0;
}

}  // namespace pdx

namespace pdx {

bool SdlPresenter::WindowSize(int* width, int* height) const {
  if (!window_) return false;
  SDL_GetWindowSize(window_, width, height);
  return true;
}

}  // namespace pdx
