// Sound ids over the game's numbered channels, and the overlays' hooks over the game's objects.
#include "game/play/overlays/tzrchannelsoundids.h"

#include "core/base/tplatform.h"
#include "game/play/level/shellbinding.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/widgets/tzrgamecursors.h"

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

TZROverlayHost MakeGameOverlayHost(std::function<uint32_t(int channel)> channelStarts) {
  TZROverlayHost host;
  TZRChannelSoundIds ids;
  ids.playEffect = [](const TString& name) { return GetGameSound().PlayEffect(name); };
  ids.stopChannel = [](int channel) { GetGameSound().StopChannel(channel); };
  ids.channelStarts = std::move(channelStarts);
  ids.Install(host);
  host.playAmbience = [](const TString& name, bool loop) { GetGameSound().PlayAmbience(name, loop); };
  host.now = [] { return TPlatform::GetTimer(); };
  host.text = [](const TString& label) { return GameString(label); };
  host.selectCursor = [](int slot) { TZRGameCursors::Get().Select(slot); };
  host.tutorialFlag = [] { return int(TZRProfileManager::Get().GetCurrent().tutorialFlag); };
  host.setTutorialFlag = [](int flag) {
    TZRProfileManager::Get().GetCurrent().tutorialFlag = uint8_t(flag);
    TZRProfileManager::Get().Save();
  };
  return host;
}
