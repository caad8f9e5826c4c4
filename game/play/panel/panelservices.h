// What the interface panel asks of the game around it beyond the running level: sound channels that
// answer with a channel, whether a channel still holds its sound, and the side bars after a snapshot.
// They come in through the level's one host (SPlayHost::panelServices), filled with the rest of it;
// unset hooks do nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/tstring.h"

struct SPanelServices {
  // Starts a one-shot effect; the channel, or -1 when nothing started.
  std::function<int(const TString& name)> playEffect;
  std::function<bool(int channel)> channelBusy;
  // How many sounds the channel has started so far: a sound of ours still plays while the channel is
  // busy and this count is what it was when ours began.
  std::function<uint32_t(int channel)> channelStarts;
  // Redraws the black bars beside the play area after the screen was drawn into.
  std::function<void()> drawSideBars;
};

int PlayPanelEffect(const SPanelServices& services, const TString& name);
// The channel's start count now (0 without the service).
uint32_t PanelChannelStarts(const SPanelServices& services, int channel);
// Whether the sound begun on the channel at that start count still plays: the channel is busy and
// has started nothing since. Without a start count, a busy channel is taken as still ours.
bool PanelSoundStillPlays(const SPanelServices& services, int channel, uint32_t starts);
