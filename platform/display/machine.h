// The simulated graphics machine behind the display layer: adapters, desktop, capability profile,
// video-memory budget, presenter, and the fault hooks that tests use to drive error paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/pdxtypes.h"

namespace pdx {

class Device;
class DirectDraw;
class Presenter;
class Surface;

struct DisplayModeInfo {
  uint32_t width = 0, height = 0, bits = 0;
};

// An extra DirectDraw device reported by DirectDrawEnumerateExA after the display driver.
struct AdapterInfo {
  bool hasGuid = true;
  Guid guid;
  std::string description, name;
};

// What the machine reports about itself. Tests swap in smaller or odder profiles.
struct Profile {
  // Device identifier.
  std::string driver = "pdxsoft";
  std::string description = "Marrowgate Software Rasteriser";
  uint32_t vendorId = 0x4D47, deviceId = 0x0007, subSysId = 0, revision = 1;
  // Video memory the machine has; allocations in video memory count against it.
  uint32_t videoMemoryTotal = 256u << 20;
  // Direct3D devices: the software device is always listed; the hardware one unless disabled.
  bool hardwareDevice = true;
  bool hardwareTnL = false;
  std::string deviceDescription = "Marrowgate hardware-style rasteriser";
  std::string deviceName = "pdx HAL";
  bool squareTexturesOnly = false;
  uint32_t maxTextureWidth = 4096, maxTextureHeight = 4096;
  uint32_t maxTextureAspectRatio = 4096;
  bool specularGouraud = true;
  bool separateTextureMemories = false;
  // Display modes in the order EnumDisplayModes reports them.
  std::vector<DisplayModeInfo> modes;
  uint32_t monitorFrequency = 60;
  // The display takes a presented frame (a flip, or a tear-free copy to the window) at the next
  // refresh of a monitorFrequency screen, and reports it still drawing until then; off, every
  // present is done at once.
  bool paceToRefresh = false;
  // The desktop the windowed primary surface covers.
  uint32_t desktopWidth = 1920, desktopHeight = 1080, desktopBits = 32;
  std::vector<AdapterInfo> adapters;

  Profile();
};

// What the real screen reports: the desktop's own mode and the display modes it lists.
struct DesktopModes {
  uint32_t width = 0, height = 0, bits = 32;
  uint32_t frequency = 0;  // Hz; 0 when the screen does not say
  std::vector<DisplayModeInfo> modes;
};

// The profile takes the real desktop: its size, depth and frequency, and as display modes the
// screen's own followed by the standard sizes. Full screen shows a mode scaled into a window that
// covers the desktop (the video mode is never changed), so a standard size the screen does not
// list, such as the wide 1280 x 768, can still be shown. Every size comes at 16 and 32 bits.
void UseDesktop(Profile& profile, const DesktopModes& desktop);

// Operations whose next results can be scripted to fail.
enum class Op {
  DirectDrawCreate,
  SetCooperativeLevel,
  SetDisplayMode,
  CreateSurface,
  CreateClipper,
  CreateDevice,
  QueryInterface,
  Blt,
  BltFast,
  Flip,
  Lock,
  GetDC,
  BeginScene,
  EndScene,
  Clear,
  SetViewport,
  SetTexture,
  SetRenderTarget,
  DrawPrimitive,
  RestoreAllSurfaces,
  Restore,
  D3DXCreateTexture,
  D3DXLoadTextureFromMemory,
};

struct Faults {
  // Results TestCooperativeLevel returns, one per call, before it answers DD_OK again.
  std::deque<Result> testCooperativeLevel;
  // GetFlipStatus, GetBltStatus, and Flip or Blt without a wait flag, report DDERR_WASSTILLDRAWING
  // this many more times; a waiting Flip or Blt uses them all up.
  int stillDrawing = 0;
  // The Nth allocation in video memory from now (1 = the next one) fails; 0 is off.
  int outOfVideoMemoryAt = 0;
  // Exclusive full-screen cooperative levels are refused with DDERR_NOEXCLUSIVEMODE.
  bool refuseFullScreen = false;
  // Surfaces that ask for the antialiasing hint are refused.
  bool refuseAntialiasHint = false;
  // Colour (ARGB) that a lost surface holds after it is restored.
  uint32_t lostMarkerColor = 0xFFFF00FF;
  struct Script {
    Result code = DDERR_GENERIC;
    int skip = 0;   // calls that still succeed first
    int count = 0;  // failing calls after those
  };
  std::map<Op, Script> scripted;
};

// Reports the client area of a window on the desktop, for windowed presenting; false when unknown.
using WindowRectQuery = std::function<bool(WindowHandle, Rect*)>;

class Machine {
 public:
  static Machine& Get();

  // Back to the default profile, no faults, the built-in headless presenter.
  void Reset();

  Profile& profile() { return profile_; }
  Faults& faults() { return faults_; }

  // The presenter that shows primary surfaces; null restores the built-in headless one.
  void SetPresenter(Presenter* presenter);
  Presenter* presenter();
  void SetWindowRectQuery(WindowRectQuery query) { windowRectQuery_ = std::move(query); }
  bool QueryWindowRect(WindowHandle window, Rect* out) const;

  // Fault hooks.
  void FailNext(Op op, Result code, int count = 1, int skip = 0);
  // Every surface of every DirectDraw object is lost until Restore or RestoreAllSurfaces.
  void LoseAllSurfaces();

  // Every object call takes this lock, so the mouse thread and the main thread may share objects.
  std::recursive_mutex& mutex() { return mutex_; }

  // Internal bookkeeping used by the objects.
  Result ScriptedFailure(Op op);
  Result AllocateVideoMemory(uint32_t bytes, bool required);  // DD_OK or DDERR_OUTOFVIDEOMEMORY
  void FreeVideoMemory(uint32_t bytes);
  uint32_t videoMemoryUsed() const { return videoUsed_; }
  bool ConsumeStillDrawing();
  // A frame was presented now; PresentPending is true until the refresh that shows it.
  void NotePresent();
  bool PresentPending();
  // Microseconds until that refresh; 0 when no frame waits for one.
  int64_t PresentDueInUs();
  // Queued draws run before anything reads or writes the pixels they read or write.
  void FlushDraws();
  void FlushDrawsFor(const Surface* surface);
  // One-line notices of the layer (a draw that takes a slow path, say): to the sink, else standard error.
  void SetNoticeSink(std::function<void(const std::string&)> sink);
  void Notice(const std::string& text);
  void NotePending(Device* device);
  void ClearPending(Device* device);
  void Register(DirectDraw* dd);
  void Unregister(DirectDraw* dd);

 private:
  Machine();
  Profile profile_;
  Faults faults_;
  Presenter* presenter_ = nullptr;
  WindowRectQuery windowRectQuery_;
  std::function<void(const std::string&)> noticeSink_;
  uint32_t videoUsed_ = 0;
  int64_t presentedAtUs_ = -1;  // steady clock, microseconds
  std::vector<DirectDraw*> objects_;
  std::vector<Device*> pending_;
  std::atomic<int> pendingCount_{0};
  std::recursive_mutex mutex_;
};

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace pdx
