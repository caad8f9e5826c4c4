// Sound ids over numbered sound channels.
#include "game/play/overlays/tzrchannelsoundids.h"

TZRSoundId TZRChannelSoundIds::Play(const TString& name) const {
  if (!playEffect || name.Length() == 0) return kNoSound;
  const int channel = playEffect(name);
  if (channel < 0) return kNoSound;
  return MakeId(channel, channelStarts ? channelStarts(channel) : 0);
}

void TZRChannelSoundIds::Stop(TZRSoundId id) const {
  if (id < 0 || !stopChannel || !channelStarts) return;
  const int channel = int(id & 0xFF);
  if (MakeId(channel, channelStarts(channel)) == id) stopChannel(channel);
}

void TZRChannelSoundIds::Install(TZROverlayHost& host) const {
  const TZRChannelSoundIds ids = *this;
  host.playEffect = [ids](const TString& name) { return ids.Play(name); };
  host.stopSound = [ids](TZRSoundId id) { ids.Stop(id); };
}
