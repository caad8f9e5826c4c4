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
