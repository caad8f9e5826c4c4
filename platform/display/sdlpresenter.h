// SDL2 presenter: shows the primary surface in a real window, windowed at the client size or full screen as
// a desktop-sized window that scales the mode with black bars (the user's video mode is never changed).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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
  void Pump();

  SDL_Window* window() const { return window_; }
  uint64_t presentedCount() const { return presented_; }
  // Draws the latest frame again and reads one window pixel as ARGB (for tests); false when nothing is shown.
  bool ReadWindowPixel(int x, int y, uint32_t* argb);
  void SetTitle(const std::string& title);
  // The SDL renderer the window draws with ("software" on a GL emulated on the processor); empty before a frame.
  std::string RendererName() const;
  // The window's size in screen pixels; false before the first frame.
  bool WindowSize(int* width, int* height) const;

 private:
  bool EnsureWindow(uint32_t frameWidth, uint32_t frameHeight);
  void Draw();
  void PresentPending();
  void PresentFrame(const FrameView& frame);

  std::string title_;
  std::thread::id owner_;
  bool open_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t textureWidth_ = 0, textureHeight_ = 0;
  uint32_t windowWidth_ = 0, windowHeight_ = 0;  // the frame size the window was made for
  std::mutex mutex_;                             // guards the staged frame and the mode
  std::vector<uint32_t> staged_;
  uint32_t stagedWidth_ = 0, stagedHeight_ = 0;
  std::vector<uint32_t> drawing_;  // the staged frame being shown; only the drawing thread touches it
  uint32_t drawingWidth_ = 0, drawingHeight_ = 0;
  bool pending_ = false;
  uint32_t modeWidth_ = 0, modeHeight_ = 0;
  bool fullScreen_ = false;
  bool softwareRenderer_ = false;  // the renderer draws on the processor into the window surface
  bool preferSoftware_ = false;  // the GL renderer turned out to run on the processor
  bool modeChanged_ = true;
  uint64_t presented_ = 0;
};

}  // namespace pdx
