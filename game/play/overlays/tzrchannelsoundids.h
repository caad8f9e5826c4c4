// TZRChannelSoundIds: sound ids over numbered sound channels. An id is the channel together with how
// many sounds that channel had started when this one began, so stopping an old id never stops a
// sound that has since taken the same channel.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/tstring.h"
#include "game/play/overlays/tzroverlayhost.h"

struct TZRChannelSoundIds {
  // A one-shot effect: its channel, -1 when nothing started.
  std::function<int(const TString& name)> playEffect;
  // How many sounds the channel has started so far (counting this one once it has started).
  std::function<uint32_t(int channel)> channelStarts;
  std::function<void(int channel)> stopChannel;

  TZRSoundId Play(const TString& name) const;
  // Stops the channel only while it still plays the sound of that id. Without channelStarts the
  // owner of a channel cannot be told, and nothing is stopped (the sound plays to its end).
  void Stop(TZRSoundId id) const;
  // Fills the host's sound hooks from these.
  void Install(TZROverlayHost& host) const;

  static TZRSoundId MakeId(int channel, uint32_t starts) { return (TZRSoundId(starts) << 8) | TZRSoundId(channel & 0xFF); }
};
