// Level benchmark, in-process: loads the first level of the asset tree with its rooms, panel and
// inventory on the headless display (its load time), then times the frames of its main room (the play
// field's tick and its drawing, the device's flush included, no window) on one core. What the player
// gets, through the real executable and a real window, is player-path.sh's part of bench-level.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/trenderertext.h"
#include "core/render/ttexture.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/overlaybinding.h"
#include "game/play/level/playsprites.h"
#include "game/play/level/tzrgamewindow.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/level/tzrlevellogic.h"
#include "game/play/overlays/tzroverlayhost.h"
#include "game/play/panel/panelbinding.h"
#include "game/play/panel/tvlgameinterface.h"
#include "platform/display/device.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/machine.h"
#include "platform/display/pngio.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxtexturedata.h"
#include "win32/windowops.h"

namespace {

constexpr int kFrames = 300;
constexpr uint32_t kFrameMs = 12;
constexpr double kGoalMs = 4.0;
constexpr double kLoadGoalMs = 200.0;
constexpr int kReloads = 4;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

class BenchHost : public TDisplayHost {
 public:
  TWindowHandle window = nullptr;
  TWindowHandle GetMainWindow() override { return window; }
  TWindowHandle GetHostWindow() override { return nullptr; }
  bool IsHosted() override { return false; }
  bool IsPqHostMode() override { return false; }
  bool IsVisible() override { return true; }
  bool IsActive() override { return true; }
  bool IsParked() override { return false; }
  void Sleep(uint32_t) override {}
  void SetDisplayResetPending() override {}
  void ReleaseAllAssets() override {}
  void RestoreAllAssets() override {}
  void InvalidateWindows() override {}
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
  return values[at];
}

int Fail(const char* what) {
  std::printf("level: %s; no frame figures\n", what);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --shot FILE: the last frame timed, as PNG, to see what was measured.
  const std::string shot = argc > 2 && std::string(argv[1]) == "--shot" ? argv[2] : "";
  // One core, as the goal is stated for one.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::printf("level: cannot pin to one core; timing on any\n");

  std::error_code ec;
  std::filesystem::current_path(MG_BENCH_SOURCE_DIR, ec);
  if (ec || !std::filesystem::is_regular_file("assets/levels/level1/level.cfg"))
    return Fail("no first level in the asset tree (assets/levels/level1/level.cfg)");
  const std::filesystem::path user = std::filesystem::temp_directory_path() / ("level_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(user, ec);

  uint32_t now = 100000;
  TPlatform::SetTimeSource([&now] { return now; });
  pdx::HeadlessPresenter presenter(0);
  pdx::Machine::Get().Reset();
  pdx::Machine::Get().SetPresenter(&presenter);
  TNullWindowOps ops;
  SetWindowOps(&ops);
  BenchHost host;
  host.window = ops.AddWindow(TRect(0, 0, 1024, 768));
  ops.foreground = host.window;
  SetDisplayHost(&host);
  TAssetManager assets;
  SetAssetManager(&assets);
  SetStandardFolders(user.c_str(), user.c_str(), user.c_str());
  InitAssetPaths();
  InstallDxDisplayBackend();
  InstallDxTextureData();
  TRenderer* renderer = TRenderer::Get();
  TDxDisplayHandler* display = TDxDisplayHandler::Get();
  if (!renderer || !display || !display->SetDisplay(1024, 768, false, true, true, false))
    return Fail("the headless display did not start");
  renderer->PopClipRect();
  renderer->PushClipRect(TRect(0, 0, 1024, 768));
  // The text drawing the game's platform installs: the notebook, the labels and the hints are drawn too.
  InstallRendererText();

  TStringTable strings;
  const bool haveStrings = strings.Load("strings.xml");
  uint8_t block[SProgressBlockRef::kSize] = {};
  int used = 0;

  int result = 0;
  {
    TZRLevel level;
    SPlayHost& h = level.Host();
    h.now = [&now] { return now; };
    h.isAppActive = [] { return true; };
    h.profileLevelName = [] { return TString("level1"); };
    h.tutorialFlag = [] { return 0; };
    BindGameImages(h);
    h.profileProgress = [&] { return SProgressBlockRef{block, &used}; };
    h.getString = [&](const TString& label) { return haveStrings ? strings.GetString(label) : label; };
    level.RegisterGameStats();
    TZRGameRoomManager rooms(level);
    TZRGameInventory inventory(level);
    TVLGameInterface panel(level);
    level.SetRoomManager(&rooms);
    level.SetInventory(&inventory);
    BindInterfacePanel(level, &panel);
    // The real overlays, so that the level's opening (the intro, then the notebook's tasks) runs.
    InstallLevelOverlays(level);

    // Loading, each step as the loading screen would run it: once from nothing, then again after the
    // level was reset (as when the player comes back to it), which shows the work without the cold
    // caches and less of the machine's noise.
    auto load = [&](double* wallMs, double* cpuMs) {
      const auto start = Clock::now();
      const double cpu = ThreadCpuMs();
      int steps = 0;
      while (!level.LoadStep() && steps < 100) ++steps;
      *wallMs = Ms(start, Clock::now());
      *cpuMs = ThreadCpuMs() - cpu;
      return steps;
    };
    double coldWall = 0, coldCpu = 0;
    const int steps = load(&coldWall, &coldCpu);
    std::vector<double> againWall, againCpu;
    for (int i = 0; i < kReloads && level.IsLoaded(); ++i) {
      level.Reset();
      double w = 0, c = 0;
      load(&w, &c);
      againWall.push_back(w);
      againCpu.push_back(c);
    }
    const double reload = Percentile(againCpu, 0.5);
    std::printf("level: (in-process, headless) level1 loaded in %.1f ms of processor time, %.1f ms real (%d steps); "
                "loaded again: median %.1f ms of processor time, %.1f ms real, over %d loads (goal under %.0f ms)%s\n",
                coldCpu, coldWall, steps, reload, Percentile(againWall, 0.5), static_cast<int>(againCpu.size()),
                kLoadGoalMs, coldCpu < kLoadGoalMs ? "" : " -- over the goal");
    std::printf("level: %d rooms, %d objects, %d tasks\n", static_cast<int>(rooms.Rooms().size()),
                static_cast<int>(level.Objects().Objects().size()), level.Logic().GetTaskCount());
    TZRGameRoom* room = rooms.GetCurrentRoom();
    if (!level.IsLoaded() || static_cast<int>(rooms.Rooms().size()) == 0) {
      result = Fail("the level did not load (see the log lines above)");
    } else {
      TZRGameWindow window(level);
      uint32_t clock = 1000;
      auto frame = [&](double* tickMs, double* drawMs) {
        now += kFrameMs;
        clock += kFrameMs;
        const auto a = Clock::now();
        window.Tick(clock);
        const auto b = Clock::now();
        if (renderer->BeginDraw(false)) {
          renderer->Begin2d();
          window.Draw();
          renderer->End2d();
          renderer->EndDraw(true);
        }
        const auto c = Clock::now();
        if (tickMs) *tickMs = Ms(a, b);
        if (drawMs) *drawMs = Ms(b, c);
      };
      // The intro, skipped as a player would, then the hall's arrival and its effects: 3 s of game time.
      double firstTick = 0, firstDraw = 0;
      frame(&firstTick, &firstDraw);
      for (int i = 0; i < 60; ++i) frame(nullptr, nullptr);
      window.OnMouseDown(TPoint{100, 718});
      window.OnMouseUp(TPoint{100, 718});
      for (int i = 0; i < 250; ++i) frame(nullptr, nullptr);
      const int afterIntro = level.Logic().FindTask("AfterIntro");
      if (afterIntro < 0 || level.Logic().TaskAt(afterIntro).state != kTaskDone)
        std::printf("level: the intro did not end (the notebook stays empty)\n");
      // The inventory holds the key and is shown, as after the desk close-up.
      inventory.AddItem("key,locations/level1/key_icon.png");
      CallHook(h.panel.setCaseOpen, true);
      for (int i = 0; i < 100; ++i) frame(nullptr, nullptr);
      room = rooms.GetCurrentRoom();
      std::printf("level: first frame %.1f ms (tick %.1f, draw %.1f); room %s, scene %s, inventory %s with %d item(s)\n",
                  firstTick + firstDraw, firstTick, firstDraw, room ? room->Name().CStr() : "(none)",
                  window.IsSceneVisible() ? "shown" : "not shown (black play field)",
                  inventory.IsOpen() ? "open" : "closed", inventory.GetItemCount());
      std::vector<double> ticks, draws, totals;
      for (int i = 0; i < kFrames; ++i) {
        double t = 0, d = 0;
        frame(&t, &d);
        ticks.push_back(t);
        draws.push_back(d);
        totals.push_back(t + d);
      }
      const double median = Percentile(totals, 0.5);
      std::printf("level: (in-process, headless) frame median %.2f ms (tick %.2f + draw %.2f), 90th %.2f ms, over %d frames:"
                  " %.0f%% of the %u ms frame interval (goal under %.0f ms, a third)%s\n",
                  median, Percentile(ticks, 0.5), Percentile(draws, 0.5), Percentile(totals, 0.9), kFrames,
                  100.0 * median / kFrameMs, kFrameMs, kGoalMs, median < kGoalMs ? "" : " -- over the goal");
      // The desk close-up, dark, with the pointer sweeping over it: the light follows the pointer.
      rooms.SwitchToRoomByName("desk", true);
      for (int i = 0; i < 60; ++i) frame(nullptr, nullptr);
      TZRGameRoom* desk = rooms.GetCurrentRoom();
      pdx::Device* device = display->GetData()->device;
      if (!desk || desk->Name() != TString("desk") || desk->Darkness() != 1 || !device) {
        std::printf("level: the dark desk close-up did not come; no sweep figures\n");
      } else {
        // Standing still first: the light does not move.
        std::vector<double> stillCpu;
        window.OnMouseMove(TPoint{420, 400});
        const uint64_t stillSeen = device->tilesSeen(), stillDrawn = device->tilesDrawn();
        for (int i = 0; i < kFrames; ++i) {
          const double cpu = ThreadCpuMs();
          frame(nullptr, nullptr);
          stillCpu.push_back(ThreadCpuMs() - cpu);
        }
        std::printf("level: (in-process, headless) the dark desk close-up standing still: frame median %.2f ms, 99th %.2f ms "
                    "of processor time, %.1f%% of the tiles drawn again\n",
                    Percentile(stillCpu, 0.5), Percentile(stillCpu, 0.99),
                    100.0 * double(device->tilesDrawn() - stillDrawn) /
                        double(std::max<uint64_t>(1, device->tilesSeen() - stillSeen)));
        std::vector<double> sweepCpu;
        const uint64_t seen = device->tilesSeen(), drawn = device->tilesDrawn();
        for (int i = 0; i < kFrames; ++i) {
          // Back and forth over the picture, 4 to 7 pixels a frame.
          const int step = i % 100 < 50 ? i % 100 : 100 - i % 100;
          window.OnMouseMove(TPoint{180 + step * 9, 200 + step * 7});
          const double cpu = ThreadCpuMs();
          frame(nullptr, nullptr);
          sweepCpu.push_back(ThreadCpuMs() - cpu);
        }
        const double share = 100.0 * double(device->tilesDrawn() - drawn) / double(std::max<uint64_t>(1, device->tilesSeen() - seen));
        const double sweepMedian = Percentile(sweepCpu, 0.5), sweep99 = Percentile(sweepCpu, 0.99);
        std::printf("level: (in-process, headless) the dark desk close-up, the pointer sweeping: frame median %.2f ms, "
                    "99th %.2f ms of processor time (the move's handling not counted; goal under 4 and 8 ms), %.1f%% of "
                    "the tiles drawn again%s\n",
                    sweepMedian, sweep99, share, sweepMedian < 4 && sweep99 < 8 ? "" : " -- over the goal");
      }
      if (!shot.empty()) {
        pdx::Surface* back = display->GetContext() ? display->GetContext()->GetBackBuffer() : nullptr;
        std::printf("level: last frame %s %s\n", back && pdx::WriteSurfacePng(back, shot) ? "written to" : "not written to",
                    shot.c_str());
      }
    }
    BindInterfacePanel(level, nullptr);
    level.Reset();
    level.SetRoomManager(nullptr);
    level.SetInventory(nullptr);
  }
  TRenderer::Destroy();
  TRenderer::SetBackendFactory(nullptr);
  SetDisplayHost(nullptr);
  SetWindowOps(nullptr);
  SetAssetManager(nullptr);
  TPlatform::SetTimeSource(nullptr);
  pdx::Machine::Get().Reset();
  std::filesystem::remove_all(user, ec);
  UninstallRendererText();
  return result;
}
