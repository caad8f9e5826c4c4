// Fuzz target: arbitrary bytes as a sequence of portal operations (host commands, game events,
// game-state changes, clock steps, a host window that goes away) over a recording channel.
// Every text posted must end with its zero; the sanitizers watch the clock and break arithmetic.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/tgamestate.h"
#include "core/base/tmastervolume.h"
#include "core/base/tplatform.h"
#include "win32/hostchannel.h"
#include "win32/portal.h"

namespace {

class TFuzzEnvironment : public TPortalEnvironment {
 public:
  uint32_t GetTickCount() override { return ticks; }
  uint32_t ticks = 0;
};

class TFuzzVolume : public TMasterVolume {
 public:
  float GetMasterVolume() const override { return volume; }
  void SetMasterVolume(float v) override { volume = v; }
  float volume = 0.5f;
};

struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  // A short text: a length byte (at most 40) and that many bytes, zeros dropped.
  std::string Text() {
    const size_t n = Byte() % 41;
    std::string s;
    for (size_t i = 0; i < n && More(); ++i) {
      const char c = static_cast<char>(Byte());
      if (c != 0) s.push_back(c);
    }
    return s;
  }
};

const char *const kStateNames[] = {"score", "gamemode", "sessionready", "level", "sublevel", "paused",
                                   "gameend", "loadpercent", "mute", "restart", "gameready", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  TRecordingHostChannel channel;
  TFuzzEnvironment environment;
  TFuzzVolume volume;
  PortalReset();
  SetHostChannel(&channel);
  PortalSetEnvironment(&environment);
  SetMasterVolumeControl(&volume);
  TPlatform::SetTimeSource([&environment] { return environment.ticks - PortalGetPausedTime(); });

  Reader in{data, size};
  for (int ops = 0; in.More() && ops < 400; ++ops) {
    switch (in.Byte() % 32) {
      case 0: PortalRegisterRel(); break;
      case 1: PortalRegisterDarvo(); break;
      case 2: PortalRegisterVuk(); break;
      case 3: PortalSetEmbeddedParentMode(in.Byte() & 1); break;
      case 4: PortalSendEvent(in.Text().c_str(), in.Byte() & 1); break;
      case 5: PortalSessionReady(); break;
      case 6: PortalLoadBroadcast(static_cast<int>(in.Word())); break;
      case 7: PortalGameReady(in.Text().c_str()); break;
      case 8: PortalGameBreak(); break;
      case 9: PortalSetPaused(in.Byte() & 1); break;
      case 10: PortalScoreBroadcast(static_cast<int>(in.Word())); break;
      case 11: PortalScoreSubmit(static_cast<int>(in.Word())); break;
      case 12: PortalGameEnd(); break;
      case 13: PortalRestartButton(); break;
      case 14: PortalHandleHostCommand(static_cast<int>(in.Byte() % 12)); break;
      case 15: PortalHandleHostCommand(static_cast<int>(in.Word())); break;
      case 16: GetHostChannel().DeliverCommand(in.Word()); break;
      case 17: PortalTakeJumpToMenuRequest(); break;
      case 18: PortalTakeRestartRequest(); break;
      case 19: PortalSetLevel(static_cast<int>(in.Word()), static_cast<int>(in.Word())); break;
      case 20: PortalSetGameMuted(in.Byte() & 1); break;
      case 21: PortalEnterHostBreak(); break;
      case 22: PortalResumeFromHostBreak(); break;
      case 23: PortalUpdateMute(); break;
      case 24: PortalSetCommercialInterval(static_cast<int>(in.Word())); break;
      case 25: PortalIsCommercialDue(); break;
      case 26: environment.ticks += in.Byte() * 97u; break;
      case 27: environment.ticks += in.Word(); break;  // wraps, as the OS count does
      case 28: channel.SetAlive(in.Byte() & 1); break;
      case 29: {
        const char *name = kStateNames[in.Byte() % (sizeof kStateNames / sizeof kStateNames[0])];
        GetGameState()->SetState(name, in.Text().c_str());
        break;
      }
      case 30: PortalGetClockTime(); PortalIsSoundMuted(); PortalIsInHostBreak(); break;
      default: channel.Clear(); break;
    }
    const std::vector<uint8_t> bytes = channel.Bytes();
    if (bytes.size() != 8 * channel.Messages().size()) __builtin_trap();
    if (!bytes.empty() && bytes.back() != 0) __builtin_trap();  // an unfinished text
  }

  DeleteGameState();
  PortalReset();
  SetHostChannel(nullptr);
  PortalSetEnvironment(nullptr);
  SetMasterVolumeControl(nullptr);
  TPlatform::SetTimeSource({});
  return 0;
}
