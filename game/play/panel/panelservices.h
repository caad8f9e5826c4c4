// What the interface panel asks of the game around it beyond the running level: sound channels that
// answer with a channel, whether a channel still holds its sound, and the side bars after a snapshot.
// The game installs the real ones at start-up; tests install recorders. Unset hooks do nothing.
#pragma once

#include <functional>

#include "core/base/tstring.h"

struct SPanelServices {
  // Starts a one-shot effect; the channel, or -1 when nothing started.
  std::function<int(const TString& name)> playEffect;
  std::function<bool(int channel)> channelBusy;
  // Redraws the black bars beside the play area after the screen was drawn into.
  std::function<void()> drawSideBars;
};

SPanelServices& PanelServices();
int PlayPanelEffect(const TString& name);
