// The simulated graphics machine behind the display layer: adapters, desktop, capability profile,
// video-memory budget, presenter, and the fault hooks that tests use to drive error paths.
#include "platform/display/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/display/device.h"
#include "platform/display/directdraw.h"
#include "platform/display/headlesspresenter.h"

namespace pdx {

namespace {
// Built on first use and shared from then on. It keeps no frames, only a count, and that count
// survives Machine::Reset.
HeadlessPresenter& BuiltInPresenter() {
  static HeadlessPresenter presenter(0);
  return presenter;
}

// The sizes the full screen always offers (it scales them), the wide 1280 x 768 among them.
constexpr std::pair<uint32_t, uint32_t> kStandardSizes[] = {{640u, 480u},   {800u, 600u},  {1024u, 768u},
                                                            {1280u, 720u},  {1280u, 768u}, {1280u, 800u},
                                                            {1280u, 1024u}, {1920u, 1080u}};
constexpr uint32_t kModeDepths[] = {16u, 32u};

// Adds a size at both depths, 16 bits first. Sizes with a zero side are ignored, and so are sizes
// already listed, whatever their depth.
void AddSize(std::vector<DisplayModeInfo>& modes, uint32_t width, uint32_t height) {
  if (!width || !height) return;
  for (const DisplayModeInfo& m : modes)
    if (m.width == width && m.height == height) return;
  for (uint32_t bits : kModeDepths) modes.push_back({width, height, bits});
}

}  // namespace

Profile::Profile() {
  for (auto [w, h] : kStandardSizes) AddSize(modes, w, h);
}

// Without a desktop size the profile stays untouched; a zero depth or frequency keeps the
// profile's own value.
void UseDesktop(Profile& profile, const DesktopModes& desktop) {
  if (!desktop.width || !desktop.height) return;
  profile.desktopWidth = desktop.width;
  profile.desktopHeight = desktop.height;
  if (desktop.bits) profile.desktopBits = desktop.bits;
  if (desktop.frequency) profile.monitorFrequency = desktop.frequency;
  std::vector<DisplayModeInfo> modes;
  for (const DisplayModeInfo& m : desktop.modes) AddSize(modes, m.width, m.height);
  // The standard sizes come second, so those the screen already listed are dropped here. A screen
  // listing 1366 x 768 and 1920 x 1080 ends with nine sizes, thus 18 modes.
  for (auto [w, h] : kStandardSizes) AddSize(modes, w, h);
  profile.modes = std::move(modes);
}

Machine::Machine() = default;

Machine& Machine::Get() {
  static Machine machine;
  return machine;
}

// Video memory in use, registered objects and pending devices are left alone, as they describe
// objects that may still be alive.
void Machine::Reset() {
  Lock lock(mutex_);
  profile_ = Profile();
  faults_ = Faults();
  presenter_ = nullptr;
  windowRectQuery_ = nullptr;
  presentedAtUs_ = -1;
}

// The pointer is not owned: the presenter must outlive its use here or be replaced first.
void Machine::SetPresenter(Presenter* presenter) {
  Lock lock(mutex_);
  presenter_ = presenter;
}

Presenter* Machine::presenter() { return presenter_ ? presenter_ : &BuiltInPresenter(); }

bool Machine::QueryWindowRect(WindowHandle window, Rect* out) const {
  return windowRectQuery_ && window && windowRectQuery_(window, out);
}

// Replaces any earlier script for the same operation. With count 2 and skip 1, the next call
// succeeds, the two after it fail, and later ones succeed again.
void Machine::FailNext(Op op, Result code, int count, int skip) {
  Lock lock(mutex_);
  faults_.scripted[op] = Faults::Script{code, skip, count};
}

void Machine::LoseAllSurfaces() {
  Lock lock(mutex_);
  // Queued draws run while their surfaces still hold pixels. FlushDraws takes the mutex again,
  // which works because it is recursive.
  FlushDraws();
  for (DirectDraw* dd : objects_) dd->LoseAll();
}

// Each call uses up one step of the script, so an operation must ask once per attempt. A finished
// script stays in the map and answers DD_OK.
Result Machine::ScriptedFailure(Op op) {
  auto it = faults_.scripted.find(op);
  if (it == faults_.scripted.end()) return DD_OK;
  Faults::Script& s = it->second;
  if (s.skip > 0) {
    --s.skip;
    return DD_OK;
  }
  if (s.count <= 0) return DD_OK;
  --s.count;
  return s.code;
}

Result Machine::AllocateVideoMemory(uint32_t bytes, bool /*required*/) {
  // The countdown moves on every call while it is set: at 2, the first call leaves 1 and goes on,
  // the second reaches 0 and fails, and the fault is then off.
  if (faults_.outOfVideoMemoryAt > 0 && --faults_.outOfVideoMemoryAt == 0) return DDERR_OUTOFVIDEOMEMORY;
  // The sum is made in 64 bits, since a 32-bit one could wrap round and slip under the total.
  if (static_cast<uint64_t>(videoUsed_) + bytes > profile_.videoMemoryTotal) return DDERR_OUTOFVIDEOMEMORY;
  videoUsed_ += bytes;
  return DD_OK;
}

void Machine::FreeVideoMemory(uint32_t bytes) { videoUsed_ -= std::min(bytes, videoUsed_); }

namespace {
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void Machine::NotePresent() {
  if (profile_.paceToRefresh) presentedAtUs_ = NowUs();
}

bool Machine::PresentPending() {
  if (!profile_.paceToRefresh || presentedAtUs_ < 0 || profile_.monitorFrequency == 0) return false;
  // Refreshes fall on whole multiples of the period; the frame is shown at the first after it came.
  const int64_t period = 1000000 / profile_.monitorFrequency;
  // Division rounds down, so the result is strictly after the present. At 60 Hz the period is
  // 16666: a frame from 40000 gives 40000 / 16666 = 2 and is shown at 49998.
  const int64_t shown = (presentedAtUs_ / period + 1) * period;
  if (NowUs() >= shown) {
    presentedAtUs_ = -1;
    return false;
  }
  return true;
}

// Unlike PresentPending this leaves the waiting frame recorded, so asking for the time changes
// nothing.
int64_t Machine::PresentDueInUs() {
  Lock lock(mutex_);
  if (!profile_.paceToRefresh || presentedAtUs_ < 0 || profile_.monitorFrequency == 0) return 0;
  const int64_t period = 1000000 / profile_.monitorFrequency;
  return std::max<int64_t>(0, (presentedAtUs_ / period + 1) * period - NowUs());
}

bool Machine::ConsumeStillDrawing() {
  if (faults_.stillDrawing <= 0) return false;
  --faults_.stillDrawing;
  return true;
}

void Machine::Register(DirectDraw* dd) {
  Lock lock(mutex_);
  objects_.push_back(dd);
}

void Machine::Unregister(DirectDraw* dd) {
  Lock lock(mutex_);
  objects_.erase(std::remove(objects_.begin(), objects_.end(), dd), objects_.end());
}

}  // namespace pdx

namespace pdx {

void Machine::FlushDraws() {
  if (pendingCount_.load(std::memory_order_acquire) == 0) return;
  Lock lock(mutex_);
  // The loop walks a copy, because ClearPending would otherwise change the list under it if a
  // flush led there.
  const std::vector<Device*> devices = pending_;
  for (Device* d : devices) d->FlushQueued();
}

void Machine::FlushDrawsFor(const Surface* surface) {
  if (pendingCount_.load(std::memory_order_acquire) == 0) return;
  Lock lock(mutex_);
  const std::vector<Device*> devices = pending_;
  for (Device* d : devices)
    if (d->Uses(surface)) d->FlushQueued();
}

void Machine::SetNoticeSink(std::function<void(const std::string&)> sink) {
  Lock lock(mutex_);
  noticeSink_ = std::move(sink);
}

void Machine::Notice(const std::string& text) {
  // The sink is copied under the lock and called after this lock is released, so the call does not
  // depend on noticeSink_ staying unchanged.
  std::function<void(const std::string&)> sink;
  {
    Lock lock(mutex_);
    sink = noticeSink_;
  }
  if (sink)
    sink(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// A device is listed once however often it reports. The atomic count follows the list, letting the
// flush methods return without the lock when nothing waits.
void Machine::NotePending(Device* device) {
  Lock lock(mutex_);
  if (std::find(pending_.begin(), pending_.end(), device) == pending_.end()) {
    pending_.push_back(device);
    pendingCount_.store(static_cast<int>(pending_.size()), std::memory_order_release);
  }
}

// Does nothing to the list for a device that is not in it. The list holds plain pointers, so a
// device must be removed before it is destroyed.
void Machine::ClearPending(Device* device) {
  Lock lock(mutex_);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), device), pending_.end());
  pendingCount_.store(static_cast<int>(pending_.size()), std::memory_order_release);
}

}  // namespace pdx
