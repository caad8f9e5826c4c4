// SDL2 presenter: shows the primary surface in a real window, windowed at the client size or full screen as
// a desktop-sized window that scales the mode with black bars (the user's video mode is never changed).
// Only what changed is drawn again: the rectangles the surface reports, scaled into the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace pdx {

class SdlPresenter : public Presenter {
 public:
  explicit SdlPresenter(std::string title = "Marrowgate");
  ~SdlPresenter() override;
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // Starts SDL video on the calling thread, which becomes the thread that draws; false (with one line on
  // standard error) when SDL cannot, or when it reaches no display (SdlVideoHasDisplay).
  bool Open();
  void SetMode(uint32_t width, uint32_t height, bool fullScreen) override;
  // Frames from other threads (the cursor thread) are kept and shown at the next Pump or Show.
  void Show(const FrameView& frame) override;
  // Shows what other threads left, and the whole frame again when the window was uncovered or resized.
  void Pump();

  SDL_Window* window() const { return window_; }
  // Frames that reached the window (one that changed nothing does not).
  uint64_t presentedCount() const { return presented_; }
  // Window pixels drawn so far, for tests and benchmarks: what "only what changed" saves shows here.
  uint64_t pixelsDrawn() const { return pixelsDrawn_; }
  // Reads one window pixel as ARGB (for tests); false when nothing is shown.
  bool ReadWindowPixel(int x, int y, uint32_t* argb);
  void SetTitle(const std::string& title);
  // How frames reach the window: "software" when they are scaled on the processor straight into the
  // window's own surface, else the SDL renderer's name; empty before a frame.
  std::string RendererName() const;
  // The window's size in screen pixels; false before the first frame.
  bool WindowSize(int* width, int* height) const;

 private:
  struct Rect32 {
    int x, y, w, h;
  };
  bool EnsureWindow(uint32_t frameWidth, uint32_t frameHeight);
  void DestroyWindow();
  void PresentPending();
  void PresentFrame(const FrameView& frame);
  // Draws frame_ into the window: everything, or the listed frame rectangles.
  void Redraw(bool everything, const Rect* changed, size_t count);
  Rect32 FrameArea(int outputWidth, int outputHeight) const;
  // A frame shown at its own size in a window surface of the same pixel format goes straight into the
  // window; false when it cannot.
  bool PresentDirect(const FrameView& frame, const std::vector<Rect>& rects);
  // frame_ where only the window holds the pixels, taken back from the window's surface.
  void TakeBackFrame();
  static int WatchEvents(void* self, SDL_Event* event);

  std::string title_;
  std::thread::id owner_;
  bool open_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null when drawing straight into the window's surface
  SDL_Texture* texture_ = nullptr;
  uint32_t textureWidth_ = 0, textureHeight_ = 0;
  uint32_t windowWidth_ = 0, windowHeight_ = 0;  // the frame size the window was made for
  bool surfacePath_ = false;                     // frames go into the window surface on the processor
  std::vector<uint32_t> frame_;                  // the frame as last shown, ARGB; the drawing thread's
  // Rectangles of frame_ drawn straight into the window and not into frame_, and the window surface
  // that holds them: the window stands for frame_ there until it is taken back.
  std::vector<Rect> behind_;
  bool behindAll_ = false;
  SDL_Surface* behindSurface_ = nullptr;
  std::atomic<bool> behindLost_{false};  // that surface went while another thread took the events
  uint32_t frameWidth_ = 0, frameHeight_ = 0;
  std::vector<int> columns_;                     // window column -> frame column, for the current scale
  std::mutex mutex_;                             // guards the staged frame and the mode
  std::vector<uint32_t> staged_;                 // frames from other threads, kept whole
  uint32_t stagedWidth_ = 0, stagedHeight_ = 0;
  std::vector<Rect> stagedChanged_;
  bool stagedEverything_ = false;
  bool pending_ = false;
  uint32_t modeWidth_ = 0, modeHeight_ = 0;
  bool fullScreen_ = false;
  bool preferSoftware_ = false;  // the GL renderer turned out to run on the processor
  bool modeChanged_ = true;
  std::atomic<bool> uncovered_{false};  // the window must be drawn whole again
  bool watching_ = false;
  uint64_t presented_ = 0;
  uint64_t pixelsDrawn_ = 0;
};

}  // namespace pdx
