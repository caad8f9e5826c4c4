// The level's answers to the test event script.
#include "game/testhooks/teststateprobe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/base/tplatform.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/tguifadewindow.h"

#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/level/tzrlevellogic.h"
#include "game/play/overlays/tvlminigameintro.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "platform/display/device.h"
#include "platform/os/ptime.h"
#include "win32/dxdisplayhandler.h"
#include "win32/platform/testeventhooks.h"

namespace {

// The display's tiles so far, and of them those drawn again.
struct STileCount {
  uint64_t seen = 0, drawn = 0;
  bool known = false;
  // The share drawn again since an earlier count, in percent (-1 unknown).
  double Share(const STileCount& earlier) const {
    return known && seen > earlier.seen ? 100.0 * double(drawn - earlier.drawn) / double(seen - earlier.seen) : -1;
  }
};

STileCount CountTiles() {
  STileCount count;
  TDxDisplayHandler* display = TDxDisplayHandler::Get();
  if (pdx::Device* device = display ? display->GetData()->device : nullptr) {
    count.seen = device->tilesSeen();
    count.drawn = device->tilesDrawn();
    count.known = true;
  }
  return count;
}

// What the probe keeps between two questions: the spans measured by name, and the tiles when the
// frames were last asked for.
class TStateProbe {
 public:
  std::string Describe(TZRLevel* level, const std::string& what);

 private:
  struct SMeasure {
    bool open = false;
    uint32_t from = 0;
    double cpuFrom = 0;
    STileCount tilesFrom;
    std::vector<TWindowManager::TFrameSpan> spans;
    double cpuMs = 0;
    STileCount tiles{0, 0, true};  // of the spans so far, summed
  };

  std::string DescribeLevel(TZRLevel& level, const std::string& what);
  std::string DescribeFrameSpans(const std::string& verb, const std::string& name);

  std::map<std::string, SMeasure> measures_;
  STileCount tilesBefore_;
};

std::string DescribeFrames(const TWindowManager::TFrameStats& f, double redrawn) {
  char text[160];
  std::snprintf(text, sizeof text, "frames=%d median=%.3f p99=%.3f cpumedian=%.3f cpup99=%.3f fps=%.1f redrawn=%.1f",
                f.frames, f.medianMs, f.p99Ms, f.cpuMedianMs, f.cpuP99Ms, f.perSecond, redrawn);
  return text;
}

// "frames:start:NAME", "frames:stop:NAME" and "frames:spans:NAME": see Describe.
std::string TStateProbe::DescribeFrameSpans(const std::string& verb, const std::string& name) {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return std::string();
  SMeasure& m = measures_[name];
  if (verb == "start") {
    m.open = true;
    m.from = TPlatform::GetTimer();
    m.cpuFrom = plat::ProcessCpuMs();
    m.tilesFrom = CountTiles();
    return "started";
  }
  if (verb == "stop") {
    if (!m.open) return "not started";
    m.open = false;
    m.spans.push_back({m.from, TPlatform::GetTimer()});
    m.cpuMs += plat::ProcessCpuMs() - m.cpuFrom;
    const STileCount now = CountTiles();
    m.tiles.known = m.tiles.known && now.known;
    m.tiles.seen += now.seen - m.tilesFrom.seen;
    m.tiles.drawn += now.drawn - m.tilesFrom.drawn;
    return "stopped " + std::to_string(m.spans.size());
  }
  uint64_t length = 0;
  for (const auto& s : m.spans) length += s.to - s.from;
  const std::string figures = DescribeFrames(manager->GetFrameStats(m.spans), m.tiles.Share(STileCount{0, 0, true}));
  char share[80];
  std::snprintf(share, sizeof share, " cpu=%.1f spans=%zu ms=%llu", length ? 100.0 * m.cpuMs / double(length) : 0.0,
                m.spans.size(), static_cast<unsigned long long>(length));
  measures_.erase(name);
  return figures + share;
}

std::string TStateProbe::DescribeLevel(TZRLevel& level, const std::string& what) {
  if (what.rfind("task:", 0) == 0) {
    TZRLevelLogic& logic = level.Logic();
    const int index = logic.FindTask(TString(what.c_str() + 5));
    if (index < 0) return std::string();
    switch (logic.TaskAt(index).state) {
      case kTaskWaiting: return "waiting";
      case kTaskArmed: return "armed";
      case kTaskDone: return "done";
      default: return "state" + std::to_string(logic.TaskAt(index).state);
    }
  }
  if (what == "room") {
    TZRGameRoom* room = level.Rooms() ? level.Rooms()->GetCurrentRoom() : nullptr;
    return room ? std::string(room->Name().CStr()) : std::string();
  }
  if (what == "roommode") return level.Rooms() ? std::to_string(level.Rooms()->Mode()) : std::string();
  // The interface panel's state: it changes once the old state has faded out, and a click before
  // that is judged in the state being left (a photograph outside the camera is a wrong click).
  if (what == "panel") return std::to_string(level.PanelState());
  // Overlays: whether the one shown takes a click now (the fades hold clicks back).
  if (what == "dialog") {
    const TZRDialog* d = level.dialog.get();
    if (!d || !d->IsOpen()) return "closed";
    const bool ready = d->IsOpening() && d->GetAlpha() == 1.0f && d->GetNextState() == TZRDialog::kNextShown;
    return std::to_string(d->GetIndex()) + (ready ? ":ready" : ":fading");
  }
  if (what == "intro") {
    auto* intro = level.miniGames ? dynamic_cast<TVL_MiniGameIntro*>(level.miniGames->GetPlaying()) : nullptr;
    if (!intro) return "none";
    return std::to_string(intro->GetPageNumber()) +
           (intro->GetPhase() == TVL_MiniGameIntro::kShown ? ":ready" : ":fading");
  }
  if (what == "tutorial") {
    const TZRTutorial* t = level.tutorial.get();
    if (!t || !t->IsActive() || !t->IsShowing()) return "none";
    return t->GetAlpha() == 1.0f ? "showing" : "fading";
  }
  // Only once loaded: the name changes when the last level's end names the next one.
  if (what == "level") return level.IsLoaded() ? std::string(level.LevelName().CStr()) : std::string();
  if (what == "inventory") {
    std::string names;
    if (TZRGameInventory* inventory = level.Inventory())
      for (const auto& item : inventory->Items()) names += (names.empty() ? "" : ",") + std::string(item->name.CStr());
    return names;
  }
  return std::string();
}

std::string TStateProbe::Describe(TZRLevel* level, const std::string& what) {
  // The screen on top (the layers below it stay in the window tree, where waitwindow finds them).
  if (what == "screen") {
    TWindowManager* manager = GetWindowManager();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    return top ? std::string(top->GetName().CStr()) : std::string();
  }
  // The play field's window over the loading screen: shown once loaded and faded in, so clicks reach
  // the room (before, the loading screen covers it and a click is lost).
  if (what == "gamewindow") {
    auto* game = dynamic_cast<TGUI_FadeWindow*>(FindScreenWindowByName("GameWindow"));
    if (!game || !game->IsVisible()) return "hidden";
    return game->GetAlpha() == 1.0f && !game->IsFading() ? "shown" : "fading";
  }
  // Frames measured over chosen spans, by a name: "frames:start:NAME" opens a span, "frames:stop:NAME"
  // closes it, and "frames:spans:NAME" sums up the frames that ended in its spans so far (and starts
  // over): as below, with the process's share of one core over the spans, their count and length.
  for (const char* verb : {"start", "stop", "spans"})
    if (const std::string head = std::string("frames:") + verb + ":"; what.rfind(head, 0) == 0)
      return DescribeFrameSpans(verb, what.substr(head.size()));
  // The frames of the last ten seconds (or "frames:MS"): count, median and 99th percentile of what one
  // took in milliseconds (real time, then processor time), frames a second.
  if (what == "frames" || what.rfind("frames:", 0) == 0) {
    TWindowManager* manager = GetWindowManager();
    if (!manager) return std::string();
    const long span = what.size() > 7 ? std::strtol(what.c_str() + 7, nullptr, 10) : 10000;
    const TWindowManager::TFrameStats f = manager->GetFrameStats(static_cast<uint32_t>(std::clamp(span, 1L, 600000L)));
    // The share of the screen drawn again since the last time this was asked.
    const STileCount now = CountTiles();
    const double redrawn = now.Share(tilesBefore_);
    tilesBefore_ = now;
    return DescribeFrames(f, redrawn);
  }
  return level ? DescribeLevel(*level, what) : std::string();
}

}  // namespace

void InstallTestStateProbe(std::function<TZRLevel*()> level) {
  auto probe = std::make_shared<TStateProbe>();
  SetTestStateProbe([probe, level](const std::string& what) {
    return probe->Describe(level ? level() : nullptr, what);
  });
}
