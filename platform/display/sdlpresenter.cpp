// SDL2 presenter: shows the primary surface in a real window, windowed at the client size or full screen as
// a desktop-sized window that scales the mode with black bars (the user's video mode is never changed).
#include "platform/display/sdlpresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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
  // The window surface is only drawn to when GL is missing or runs on the processor: then it must be the
  // system's own shared image, not a GL texture behind it (which would bring the cost back).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

namespace {

// Writes the frame as ARGB rows at out (outPitch bytes apart): one copy, or a conversion for other formats.
void CopyFrame(const FrameView& frame, uint8_t* out, ptrdiff_t outPitch) {
  const PixelCodec codec(frame.format);
  const bool direct = codec.kind == FormatKind::X8R8G8B8 || codec.kind == FormatKind::A8R8G8B8;
  for (uint32_t y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch;
    uint8_t* dst = out + static_cast<ptrdiff_t>(y) * outPitch;
    if (direct) {
      std::memcpy(dst, row, frame.width * 4u);
    } else {
      for (uint32_t x = 0; x < frame.width; ++x) {
        const uint32_t argb = codec.Unpack(codec.Read(row + x * codec.bytes));
        std::memcpy(dst + x * 4u, &argb, 4);
      }
    }
  }
}

}  // namespace

void SdlPresenter::Show(const FrameView& frame) {
  if (!frame.pixels || !frame.width || !frame.height) return;
  if (std::this_thread::get_id() == owner_) {
    // The drawing thread writes straight into the texture; a frame staged by another thread is older.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = false;
    }
    PresentFrame(frame);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  staged_.resize(static_cast<size_t>(frame.width) * frame.height);
  CopyFrame(frame, reinterpret_cast<uint8_t*>(staged_.data()), static_cast<ptrdiff_t>(frame.width) * 4);
  stagedWidth_ = frame.width;
  stagedHeight_ = frame.height;
  pending_ = true;
}

void SdlPresenter::Pump() {
  if (std::this_thread::get_id() == owner_) PresentPending();
}

namespace {

// True when the renderer draws through a GL that runs on the processor, unless the user named a renderer.
bool OnSoftwareGl(SDL_Renderer* renderer) {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) return false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (!name) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"llvmpipe", "softpipe", "software", "swrast", "swiftshader"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool SdlPresenter::EnsureWindow(uint32_t frameWidth, uint32_t frameHeight) {
  if (!open_) return false;
  uint32_t w, h;
  bool full, changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    full = fullScreen_;
    changed = modeChanged_;
    modeChanged_ = false;
    w = full && modeWidth_ ? modeWidth_ : frameWidth;
    h = full && modeHeight_ ? modeHeight_ : frameHeight;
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
    if (!preferSoftware_) {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (renderer_ && OnSoftwareGl(renderer_)) {
        // A GL emulated on the processor costs far more per frame than blitting into the window's own
        // surface; the window is made again, since one that has held a GL context may not give a surface.
        preferSoftware_ = true;
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        return EnsureWindow(frameWidth, frameHeight);
      }
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      std::fprintf(stderr, "SdlPresenter: cannot create a renderer: %s\n", SDL_GetError());
      return false;
    }
    SDL_RendererInfo info{};
    softwareRenderer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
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
  if (!texture_ || !softwareRenderer_) SDL_RenderClear(renderer_);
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
  if (softwareRenderer_) {
    // On the processor a full clear costs as much as the frame itself: only the bars are painted.
    const SDL_Rect bars[4] = {{0, 0, ow, dest.y},
                              {0, dest.y + dest.h, ow, oh - dest.y - dest.h},
                              {0, dest.y, dest.x, dest.h},
                              {dest.x + dest.w, dest.y, ow - dest.x - dest.w, dest.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
}

void SdlPresenter::PresentPending() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return;
    pending_ = false;
    // Swapped out, not copied: the next staged frame reuses the buffer shown before.
    drawing_.swap(staged_);
    drawingWidth_ = stagedWidth_;
    drawingHeight_ = stagedHeight_;
  }
  FrameView view;
  view.pixels = reinterpret_cast<const uint8_t*>(drawing_.data());
  view.pitch = static_cast<int32_t>(drawingWidth_ * 4);
  view.width = drawingWidth_;
  view.height = drawingHeight_;
  view.format = MakeFormat(FormatKind::A8R8G8B8);
  PresentFrame(view);
}

void SdlPresenter::PresentFrame(const FrameView& frame) {
  const uint32_t w = frame.width, h = frame.height;
  if (!EnsureWindow(w, h)) return;
  if (!texture_ || w != textureWidth_ || h != textureHeight_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(w),
                                 static_cast<int>(h));
    if (!texture_) return;
    textureWidth_ = w;
    textureHeight_ = h;
  }
  void* out = nullptr;
  int outPitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &out, &outPitch) != 0) return;
  CopyFrame(frame, static_cast<uint8_t*>(out), outPitch);
  SDL_UnlockTexture(texture_);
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

std::string SdlPresenter::RendererName() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return {};
  return info.name;
}

bool SdlPresenter::WindowSize(int* width, int* height) const {
  if (!window_) return false;
  SDL_GetWindowSize(window_, width, height);
  return true;
}

}  // namespace pdx
