// The interface panel's installed services.
#include "game/play/panel/panelservices.h"

SPanelServices& PanelServices() {
  static SPanelServices services;
  return services;
}

int PlayPanelEffect(const TString& name) {
  const SPanelServices& services = PanelServices();
  return services.playEffect ? services.playEffect(name) : -1;
}

uint32_t PanelChannelStarts(int channel) {
  const SPanelServices& services = PanelServices();
  return services.channelStarts ? services.channelStarts(channel) : 0u;
}

bool PanelSoundStillPlays(int channel, uint32_t starts) {
  const SPanelServices& services = PanelServices();
  if (channel < 0 || !services.channelBusy || !services.channelBusy(channel)) return false;
  return !services.channelStarts || services.channelStarts(channel) == starts;
}
