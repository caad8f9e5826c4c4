// SDL2 presenter: shows the primary surface in a real window, windowed at the client size or full screen as
// a desktop-sized window that scales the mode with black bars (the user's video mode is never changed).
// Only what changed is drawn again: the rectangles the surface reports, scaled into the window.
#include "platform/display/sdlpresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/display/pixelformat.h"
#include "platform/display/sdlwindowops.h"
#include "platform/display/surface.h"

namespace pdx {

SdlPresenter::SdlPresenter(std::string title) : title_(std::move(title)) {}

SdlPresenter::~SdlPresenter() {
  if (watching_) SDL_DelEventWatch(&SdlPresenter::WatchEvents, this);
  DestroyWindow();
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
  SDL_AddEventWatch(&SdlPresenter::WatchEvents, this);
  watching_ = true;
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

// Copies the listed rectangles (or everything) of a frame view into ARGB rows of `width` pixels.
void TakePixels(const FrameView& frame, uint32_t* out, uint32_t width, bool everything) {
  const PixelCodec codec(frame.format);
  const bool direct = codec.kind == FormatKind::X8R8G8B8 || codec.kind == FormatKind::A8R8G8B8;
  auto copy = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch;
      uint32_t* dst = out + static_cast<size_t>(y) * width;
      if (direct) {
        std::memcpy(dst + x0, row + static_cast<ptrdiff_t>(x0) * 4, static_cast<size_t>(x1 - x0) * 4u);
      } else {
        for (int x = x0; x < x1; ++x) dst[x] = codec.Unpack(codec.Read(row + static_cast<ptrdiff_t>(x) * codec.bytes));
      }
    }
  };
  if (everything) {
    copy(0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height));
    return;
  }
  for (size_t i = 0; i < frame.changedCount; ++i) {
    const Rect& r = frame.changed[i];
    const int x0 = std::max(0, r.left), y0 = std::max(0, r.top);
    const int x1 = std::min<int>(r.right, static_cast<int>(frame.width));
    const int y1 = std::min<int>(r.bottom, static_cast<int>(frame.height));
    if (x0 < x1 && y0 < y1) copy(x0, y0, x1, y1);
  }
}

// Rectangles kept for a later redraw (two presents' worth); past that they are taken as everything.
constexpr size_t kKeepRects = 2 * ChangedRects::kMax;

}  // namespace

void SdlPresenter::Show(const FrameView& frame) {
  if (!frame.pixels || !frame.width || !frame.height) return;
  if (std::this_thread::get_id() == owner_) {
    PresentFrame(frame);
    return;
  }
  // Another thread (the cursor's): the pixels wait, whole, for the drawing thread.
  std::lock_guard<std::mutex> lock(mutex_);
  const bool resized = frame.width != stagedWidth_ || frame.height != stagedHeight_;
  if (resized) {
    staged_.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    stagedWidth_ = frame.width;
    stagedHeight_ = frame.height;
  }
  // Taken whole when it is all to be drawn, so that everything drawn from the copy is current.
  const bool everything = frame.everything || resized || stagedEverything_ ||
                          stagedChanged_.size() + frame.changedCount > kKeepRects;
  TakePixels(frame, staged_.data(), frame.width, everything);
  if (everything) {
    stagedEverything_ = true;
    stagedChanged_.clear();
  } else {
    stagedChanged_.insert(stagedChanged_.end(), frame.changed, frame.changed + frame.changedCount);
  }
  pending_ = true;
}

void SdlPresenter::Pump() {
  if (std::this_thread::get_id() != owner_) return;
  PresentPending();
  if (uncovered_.exchange(false) && window_ && !frame_.empty()) {
    TakeBackFrame();
    Redraw(true, nullptr, 0);
  }
}

int SdlPresenter::WatchEvents(void* self, SDL_Event* event) {
  auto* p = static_cast<SdlPresenter*>(self);
  if (event->type != SDL_WINDOWEVENT || !p->window_ || event->window.windowID != SDL_GetWindowID(p->window_)) return 0;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The window's surface is made anew at its next use: what only it holds is taken back first,
      // while its pixels are still there (events come in on the thread that draws).
      if (std::this_thread::get_id() == p->owner_)
        p->TakeBackFrame();
      else
        p->behindLost_ = true;
      p->uncovered_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      // What the window showed may be gone: the next pump draws it whole.
      p->uncovered_ = true;
      break;
    default:
      break;
  }
  return 0;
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

void SdlPresenter::TakeBackFrame() {
  SDL_Surface* ws = behindSurface_;
  if (behindLost_.exchange(false) || (!behindAll_ && behind_.empty()) || !ws || frame_.empty()) {
    behind_.clear();
    behindAll_ = false;
    return;
  }
  const int fw = static_cast<int>(frameWidth_), fh = static_cast<int>(frameHeight_);
  const Rect32 a = FrameArea(ws->w, ws->h);
  if (a.w == fw && a.h == fh && (!SDL_MUSTLOCK(ws) || SDL_LockSurface(ws) == 0)) {
    auto back = [&](const Rect& r) {
      for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(frame_.data() + static_cast<size_t>(y) * fw + r.left,
                    static_cast<const uint8_t*>(ws->pixels) + static_cast<ptrdiff_t>(a.y + y) * ws->pitch +
                        static_cast<ptrdiff_t>(a.x + r.left) * 4,
                    static_cast<size_t>(r.right - r.left) * 4u);
    };
    if (behindAll_)
      back(Rect{0, 0, fw, fh});
    else
      for (const Rect& r : behind_) back(r);
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  }
  behind_.clear();
  behindAll_ = false;
}

bool SdlPresenter::PresentDirect(const FrameView& frame, const std::vector<Rect>& rects) {
  const PixelCodec codec(frame.format);
  if (!surfacePath_ || !window_ || (codec.kind != FormatKind::X8R8G8B8 && codec.kind != FormatKind::A8R8G8B8) ||
      static_cast<int>(columns_.size()) != static_cast<int>(frame.width))
    return false;
  SDL_Surface* ws = SDL_GetWindowSurface(window_);
  if (!ws || ws->format->BytesPerPixel != 4 || ws->format->Rmask != 0xFF0000 || ws->format->Gmask != 0xFF00 ||
      ws->format->Bmask != 0xFF)
    return false;
  const Rect32 a = FrameArea(ws->w, ws->h);
  if (a.w != static_cast<int>(frame.width) || a.h != static_cast<int>(frame.height)) return false;
  if (ws != behindSurface_) {
    // Another surface than the one drawn into before, whose pixels were not taken back when it went:
    // they are gone, and the window is drawn from what frame_ has.
    const bool lost = behindAll_ || !behind_.empty();
    behind_.clear();
    behindAll_ = false;
    behindSurface_ = ws;
    if (lost) return false;
  }
  if (rects.empty()) return true;
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
  std::vector<SDL_Rect> sent;
  sent.reserve(rects.size());
  for (const Rect& r : rects) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      std::memcpy(static_cast<uint8_t*>(ws->pixels) + static_cast<ptrdiff_t>(a.y + y) * ws->pitch +
                      static_cast<ptrdiff_t>(a.x + r.left) * 4,
                  frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch + static_cast<ptrdiff_t>(r.left) * 4,
                  static_cast<size_t>(r.right - r.left) * 4u);
    sent.push_back(SDL_Rect{a.x + r.left, a.y + r.top, r.right - r.left, r.bottom - r.top});
    pixelsDrawn_ += static_cast<uint64_t>(r.right - r.left) * (r.bottom - r.top);
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  // The window holds these now; frame_ takes them back only when it is read.
  constexpr size_t kMaxBehind = 256;
  if (!behindAll_) {
    behind_.insert(behind_.end(), rects.begin(), rects.end());
    if (behind_.size() > kMaxBehind) {
      behind_.clear();
      behindAll_ = true;
    }
  }
  SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
  ++presented_;
  return true;
}

void SdlPresenter::DestroyWindow() {
  TakeBackFrame();
  behindSurface_ = nullptr;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
  surfacePath_ = false;
  columns_.clear();
}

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
  // A new window per mode change: renderers do not all follow a window that changes size.
  if (window_ && changed) DestroyWindow();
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
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool askedSoftware = asked && std::strcmp(asked, "software") == 0;
    if (preferSoftware_ || askedSoftware) {
      // On the processor, frames are scaled straight into the window's own surface: only the parts
      // that changed are drawn and sent to the display.
      surfacePath_ = true;
    } else {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      SDL_RendererInfo info{};
      const bool software = !renderer_ || (SDL_GetRendererInfo(renderer_, &info) == 0 &&
                                           (info.flags & SDL_RENDERER_SOFTWARE) != 0);
      if (software || OnSoftwareGl(renderer_)) {
        // A GL emulated on the processor costs far more per frame than the window's own surface; the
        // window is made again, since one that has held a GL context may not give a surface.
        preferSoftware_ = true;
        DestroyWindow();
        return EnsureWindow(frameWidth, frameHeight);
      }
    }
    if (surfacePath_ && !SDL_GetWindowSurface(window_)) {
      std::fprintf(stderr, "SdlPresenter: the window has no surface to draw into: %s\n", SDL_GetError());
      DestroyWindow();
      return false;
    }
    windowWidth_ = w;
    windowHeight_ = h;
    SDL_PumpEvents();
    uncovered_ = true;
  }
  return true;
}

SdlPresenter::Rect32 SdlPresenter::FrameArea(int ow, int oh) const {
  // The frame keeps its aspect inside the window; what is left over stays black (the bars).
  Rect32 dest{0, 0, ow, oh};
  if (frameWidth_ && frameHeight_ && ow > 0 && oh > 0) {
    const double scale = std::min(double(ow) / frameWidth_, double(oh) / frameHeight_);
    dest.w = static_cast<int>(frameWidth_ * scale + 0.5);
    dest.h = static_cast<int>(frameHeight_ * scale + 0.5);
    dest.x = (ow - dest.w) / 2;
    dest.y = (oh - dest.h) / 2;
  }
  return dest;
}

void SdlPresenter::Redraw(bool everything, const Rect* changed, size_t count) {
  if (!window_ || frame_.empty()) return;
  const int fw = static_cast<int>(frameWidth_), fh = static_cast<int>(frameHeight_);
  if (!surfacePath_) {
    if (!texture_ || textureWidth_ != frameWidth_ || textureHeight_ != frameHeight_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fw, fh);
      if (!texture_) return;
      textureWidth_ = frameWidth_;
      textureHeight_ = frameHeight_;
      everything = true;
    }
    if (everything) {
      SDL_UpdateTexture(texture_, nullptr, frame_.data(), fw * 4);
      pixelsDrawn_ += static_cast<uint64_t>(fw) * fh;
    } else {
      if (count == 0) return;
      for (size_t i = 0; i < count; ++i) {
        const Rect& r = changed[i];
        const SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
        SDL_UpdateTexture(texture_, &sr, frame_.data() + static_cast<size_t>(r.top) * fw + r.left, fw * 4);
        pixelsDrawn_ += static_cast<uint64_t>(sr.w) * sr.h;
      }
    }
    // A renderer's picture must be drawn whole each time; the scaling is the graphics card's.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect32 a = FrameArea(ow, oh);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dest{a.x, a.y, a.w, a.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
    ++presented_;
    return;
  }
  SDL_Surface* ws = SDL_GetWindowSurface(window_);
  if (!ws) return;
  const Rect32 a = FrameArea(ws->w, ws->h);
  if (a.w <= 0 || a.h <= 0) return;
  if (static_cast<int>(columns_.size()) != a.w) {
    // Nearest frame column of each window column; a new scale draws everything again.
    columns_.resize(static_cast<size_t>(a.w));
    for (int i = 0; i < a.w; ++i)
      columns_[static_cast<size_t>(i)] = static_cast<int>((static_cast<int64_t>(2 * i + 1) * fw) / (2 * int64_t{a.w}));
    everything = true;
  }
  if (!everything && count == 0) return;
  const bool direct = ws->format->BytesPerPixel == 4 && ws->format->Rmask == 0xFF0000 &&
                      ws->format->Gmask == 0xFF00 && ws->format->Bmask == 0xFF;
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
  // A frame shown at its own size (the usual case) is copied row by row.
  const bool unscaled = a.w == fw && a.h == fh;
  // Window rows y0 .. y1 - 1 and columns x0 .. x1 - 1 of the frame's area, from the frame.
  auto scale = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = static_cast<int>((static_cast<int64_t>(2 * (y - a.y) + 1) * fh) / (2 * int64_t{a.h}));
      const uint32_t* src = frame_.data() + static_cast<size_t>(sy) * fw;
      uint8_t* row = static_cast<uint8_t*>(ws->pixels) + static_cast<ptrdiff_t>(y) * ws->pitch;
      if (direct && unscaled) {
        std::memcpy(row + static_cast<ptrdiff_t>(x0) * 4, src + (x0 - a.x), static_cast<size_t>(x1 - x0) * 4);
      } else if (direct) {
        uint32_t* out = reinterpret_cast<uint32_t*>(row);
        for (int x = x0; x < x1; ++x) out[x] = src[columns_[static_cast<size_t>(x - a.x)]];
      } else {
        for (int x = x0; x < x1; ++x) {
          const uint32_t c = src[columns_[static_cast<size_t>(x - a.x)]];
          const Uint32 v = SDL_MapRGB(ws->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
          std::memcpy(row + static_cast<ptrdiff_t>(x) * ws->format->BytesPerPixel, &v, ws->format->BytesPerPixel);
        }
      }
    }
    pixelsDrawn_ += static_cast<uint64_t>(x1 - x0) * (y1 - y0);
  };
  if (everything) {
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    const SDL_Rect bars[4] = {{0, 0, ws->w, a.y},
                              {0, a.y + a.h, ws->w, ws->h - a.y - a.h},
                              {0, a.y, a.x, a.h},
                              {a.x + a.w, a.y, ws->w - a.x - a.w, a.h}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(ws, &bar, SDL_MapRGB(ws->format, 0, 0, 0));
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
    scale(a.x, a.y, a.x + a.w, a.y + a.h);
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    SDL_UpdateWindowSurface(window_);
    ++presented_;
    return;
  }
  std::vector<SDL_Rect> sent;
  sent.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Rect& r = changed[i];
    // Every window pixel whose frame pixel may have changed, a pixel more on each side.
    const int x0 = std::max(a.x, a.x + static_cast<int>(int64_t{r.left} * a.w / fw) - 1);
    const int x1 = std::min(a.x + a.w, a.x + static_cast<int>((int64_t{r.right} * a.w + fw - 1) / fw) + 1);
    const int y0 = std::max(a.y, a.y + static_cast<int>(int64_t{r.top} * a.h / fh) - 1);
    const int y1 = std::min(a.y + a.h, a.y + static_cast<int>((int64_t{r.bottom} * a.h + fh - 1) / fh) + 1);
    if (x0 >= x1 || y0 >= y1) continue;
    scale(x0, y0, x1, y1);
    sent.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (sent.empty()) return;
  SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
  ++presented_;
}

void SdlPresenter::PresentPending() {
  std::vector<Rect> rects;
  bool everything;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return;
  }
  // What other threads left lands in frame_, which must hold what the window shows first.
  TakeBackFrame();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return;
    pending_ = false;
    if (stagedWidth_ != frameWidth_ || stagedHeight_ != frameHeight_ || frame_.empty()) {
      // Of another size: usable only whole; else the drawing thread's next frame shows it.
      if (!stagedEverything_) {
        stagedChanged_.clear();
        return;
      }
      frame_ = staged_;
      frameWidth_ = stagedWidth_;
      frameHeight_ = stagedHeight_;
      columns_.clear();
      everything = true;
    } else {
      everything = stagedEverything_;
      rects.swap(stagedChanged_);
      if (everything) {
        frame_ = staged_;
      } else {
        for (const Rect& r : rects)
          for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(frame_.data() + static_cast<size_t>(y) * frameWidth_ + r.left,
                        staged_.data() + static_cast<size_t>(y) * frameWidth_ + r.left,
                        static_cast<size_t>(r.right - r.left) * 4u);
      }
    }
    stagedEverything_ = false;
    stagedChanged_.clear();
  }
  if (!EnsureWindow(frameWidth_, frameHeight_)) return;
  Redraw(everything || uncovered_.exchange(false), rects.data(), rects.size());
}

void SdlPresenter::PresentFrame(const FrameView& frame) {
  const uint32_t w = frame.width, h = frame.height;
  // What other threads left is older than this frame, which holds it: their rectangles are drawn
  // from this frame's pixels.
  std::vector<Rect> rects;
  bool everything = frame.everything || w != frameWidth_ || h != frameHeight_ || frame_.empty();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) {
      everything = everything || stagedEverything_;
      rects.swap(stagedChanged_);
      stagedEverything_ = false;
      pending_ = false;
    }
  }
  if (!EnsureWindow(w, h)) return;
  everything = everything || uncovered_.exchange(false);
  for (size_t i = 0; i < frame.changedCount && !everything; ++i) rects.push_back(frame.changed[i]);
  for (Rect& r : rects) {
    r.left = std::max(0, r.left);
    r.top = std::max(0, r.top);
    r.right = std::min<int32_t>(r.right, static_cast<int32_t>(w));
    r.bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(h));
  }
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.Empty(); }), rects.end());
  if (!everything && w == frameWidth_ && h == frameHeight_ && !frame_.empty() && PresentDirect(frame, rects)) return;
  // frame_ is written below: what only the window holds goes back into it first.
  TakeBackFrame();
  if (w != frameWidth_ || h != frameHeight_) {
    frame_.assign(static_cast<size_t>(w) * h, 0);
    frameWidth_ = w;
    frameHeight_ = h;
    columns_.clear();
  }
  if (everything) {
    TakePixels(frame, frame_.data(), w, true);
    Redraw(true, nullptr, 0);
    return;
  }
  FrameView listed = frame;
  listed.everything = false;
  listed.changed = rects.data();
  listed.changedCount = rects.size();
  TakePixels(listed, frame_.data(), w, false);
  Redraw(false, rects.data(), rects.size());
}

bool SdlPresenter::ReadWindowPixel(int x, int y, uint32_t* argb) {
  if (!window_ || frame_.empty() || std::this_thread::get_id() != owner_) return false;
  TakeBackFrame();
  if (surfacePath_) {
    SDL_Surface* ws = SDL_GetWindowSurface(window_);
    if (!ws || x < 0 || y < 0 || x >= ws->w || y >= ws->h) return false;
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    Uint32 v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(ws->pixels) + static_cast<ptrdiff_t>(y) * ws->pitch + x * ws->format->BytesPerPixel,
                ws->format->BytesPerPixel);
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    Uint8 r, g, b;
    SDL_GetRGB(v, ws->format, &r, &g, &b);
    *argb = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    return true;
  }
  if (!renderer_ || !texture_) return false;
  Redraw(true, nullptr, 0);
  SDL_Rect r{x, y, 1, 1};
  return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, argb, 4) == 0;
}

std::string SdlPresenter::RendererName() const {
  if (surfacePath_ && window_) return "software";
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
