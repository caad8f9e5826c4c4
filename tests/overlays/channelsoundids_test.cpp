// Sound ids over numbered channels: a stop reaches the channel only while it still plays that sound.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/play/overlays/tzrchannelsoundids.h"

namespace {

TEST(ChannelSoundIds, StopReachesTheChannelOnlyWhileItStillPlaysThatSound) {
  std::map<int, uint32_t> starts;
  std::vector<int> stopped;
  int nextChannel = 3;
  TZRChannelSoundIds ids;
  ids.playEffect = [&](const TString&) {
    ++starts[nextChannel];
    return nextChannel;
  };
  ids.channelStarts = [&](int channel) { return starts[channel]; };
  ids.stopChannel = [&](int channel) { stopped.push_back(channel); };
  TZROverlayHost host;
  ids.Install(host);

  const TZRSoundId voice = host.PlayEffect("voice.ogg");
  EXPECT_NE(voice, kNoSound);
  host.StopSound(voice);
  EXPECT_EQ(stopped, (std::vector<int>{3}));

  const TZRSoundId old = host.PlayEffect("voice.ogg");
  // This is the third start on channel 3. The sound in old began at count 2, so its id is out of
  // date, while reused matches the current count.
  const TZRSoundId reused = host.PlayEffect("click.ogg");  // the voice ended; its channel is taken again
  EXPECT_NE(old, reused);
  host.StopSound(old);
  EXPECT_EQ(stopped.size(), 1u) << "the channel's newer sound goes on";
  host.StopSound(reused);
  EXPECT_EQ(stopped.size(), 2u);

  EXPECT_EQ(host.PlayEffect(""), kNoSound) << "an empty name starts nothing";
  // A negative channel from playEffect means nothing was started, so the host must answer
  // kNoSound, and stopping that id reaches no channel.
  nextChannel = -1;
  EXPECT_EQ(host.PlayEffect("busy.ogg"), kNoSound);
  host.StopSound(kNoSound);
  EXPECT_EQ(stopped.size(), 2u);

  ids.channelStarts = nullptr;
  nextChannel = 5;
  ids.Install(host);
  host.StopSound(host.PlayEffect("voice.ogg"));
  EXPECT_EQ(stopped.size(), 2u) << "without start counts no channel can be told to be the sound's";
}

}  // namespace
