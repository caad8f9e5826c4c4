// The interface panel's services, each answering a neutral value when unset.
#include "game/play/panel/panelservices.h"

int PlayPanelEffect(const SPanelServices& services, const TString& name) {
  return services.playEffect ? services.playEffect(name) : -1;
}

uint32_t PanelChannelStarts(const SPanelServices& services, int channel) {
  return services.channelStarts ? services.channelStarts(channel) : 0u;
}

bool PanelSoundStillPlays(const SPanelServices& services, int channel, uint32_t starts) {
  if (channel < 0 || !services.channelBusy || !services.channelBusy(channel)) return false;
  return !services.channelStarts || services.channelStarts(channel) == starts;
}
