// The game's sound channels on a recording sound system and a clock driven by hand: which channel a
// sound gets, how fades move, when a piece stops at once, and what the settings reset.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/play/overlays/tzrchannelsoundids.h"
#include "game/shell/sound/tzrgamesound.h"

namespace {

class TRecordingBackend : public TZRSoundBackend {
 public:
  std::map<const TSound*, std::string> names;
  std::map<int, float> groupVolumes;
  std::vector<std::string> played;  // "name@group"
  int stops = 0;
  float master = -1;
  bool missing = false;
  bool refusePlay = false;  // the sound loads but the sound system starts nothing
  std::map<int, TSoundCallBack*> callbacks;
  std::map<int, std::shared_ptr<TSoundInstance>> instances;

  std::shared_ptr<TSound> Get(const TString& name, int group) override {
    if (missing) return nullptr;
    auto sound = std::make_shared<TSound>();
    names[sound.get()] = std::string(name.CStr()) + "@" + std::to_string(group);
    return sound;
  }
  TString GetName(const TSound& sound) override {
    const std::string& full = names[&sound];
    return TString(full.substr(0, full.find('@')).c_str());
  }
  std::shared_ptr<TSoundInstance> Play(const std::shared_ptr<TSound>& sound, bool loop, TSoundCallBack* cb) override {
    if (refusePlay) return nullptr;
    played.push_back(names[sound.get()] + (loop ? " loop" : ""));
    auto instance = std::make_shared<TSoundInstance>();
    const int group = std::stoi(names[sound.get()].substr(names[sound.get()].find('@') + 1));
    callbacks[group] = cb;
    instances[group] = instance;
    return instance;
  }
  void Stop(const std::shared_ptr<TSoundInstance>&) override { ++stops; }
  void SetGroupVolume(int group, float volume) override { groupVolumes[group] = volume; }
  void SetMasterVolume(float volume) override { master = volume; }
  // The sound system tells the channel its sound ended.
  void End(int group) { callbacks[group]->OnSoundDone(instances[group], nullptr); }
};

class GameSound : public ::testing::Test {
 protected:
  GameSound() : sound(&backend) { sound.ApplySettings(80, 40, false); }
  TRecordingBackend backend;
  TZRGameSound sound;
};

TEST_F(GameSound, EffectsTakeTheFirstFreeChannelUntilAllTwentyAreBusy) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(sound.PlayEffect("click.ogg"), i);
    EXPECT_FLOAT_EQ(sound.GetCurrentVolume(i), 0.8f);
    EXPECT_FLOAT_EQ(backend.groupVolumes[i], 0.8f);
  }
  EXPECT_EQ(sound.PlayEffect("click.ogg"), -1);
  EXPECT_EQ(backend.played.size(), 20u);
  EXPECT_EQ(backend.played[7], "click.ogg@7");
  backend.End(7);
  EXPECT_FALSE(sound.IsBusy(7));
  EXPECT_EQ(sound.PlayEffect("other.ogg"), 7);
  // A missing sound is no channel and nothing played.
  backend.missing = true;
  backend.End(3);
  EXPECT_EQ(sound.PlayEffect("missing.ogg"), -1);
  EXPECT_FALSE(sound.IsBusy(3));
  // A sound that loads but does not start holds no channel either.
  backend.missing = false;
  backend.refusePlay = true;
  EXPECT_EQ(sound.PlayEffect("refused.ogg"), -1);
  EXPECT_FALSE(sound.IsBusy(3));
}

TEST_F(GameSound, ALateEndNoticeDoesNotFreeTheChannelsNewSound) {
  ASSERT_EQ(sound.PlayEffect("a.ogg"), 0);
  const std::shared_ptr<TSoundInstance> first = backend.instances[0];
  TSoundCallBack* callback = backend.callbacks[0];
  backend.End(0);
  ASSERT_EQ(sound.PlayEffect("b.ogg"), 0);
  callback->OnSoundDone(first, nullptr);
  EXPECT_TRUE(sound.IsBusy(0));
}

TEST_F(GameSound, MusicCrossFadesOnTheClockAtTwiceTheBaseVolumePerSecond) {
  sound.Update(1000);
  sound.PlayMusic("a.ogg", true);
  EXPECT_EQ(backend.played.back(), "a.ogg@20 loop");
  EXPECT_FLOAT_EQ(sound.GetCurrentVolume(20), 0.0f);
  EXPECT_FLOAT_EQ(sound.GetTargetVolume(20), 0.4f);
  // Base 0.4: 0.08 per 100 ms; a gap of 2 s moves one tenth of a second only.
  struct Step {
    uint32_t time;
    float a, b;
  } steps[] = {{1050, 0.04f, 0}, {1100, 0.08f, 0}, {3100, 0.16f, 0}, {3400, 0.24f, 0}, {3500, 0.32f, 0},
               {3600, 0.4f, 0}, {3700, 0.4f, 0}};
  for (const Step& s : steps) {
    sound.Update(s.time);
    EXPECT_NEAR(sound.GetCurrentVolume(20), s.a, 1e-5) << s.time;
    EXPECT_FLOAT_EQ(backend.groupVolumes[20], sound.GetCurrentVolume(20));
  }
  sound.PlayMusic("a.ogg", true);  // already playing, not fading: nothing
  EXPECT_EQ(backend.played.size(), 1u);
  sound.PlayMusic("b.ogg", false);
  EXPECT_EQ(backend.played.back(), "b.ogg@21");
  EXPECT_FLOAT_EQ(sound.GetTargetVolume(20), 0.0f);
  for (uint32_t t = 3800; t <= 4300; t += 100) sound.Update(t);
  EXPECT_FLOAT_EQ(sound.GetCurrentVolume(20), 0.0f);
  EXPECT_FLOAT_EQ(sound.GetCurrentVolume(21), 0.4f);
  EXPECT_EQ(backend.stops, 1);  // the faded-out piece is stopped once it is silent
  // The same piece while it fades out starts again on a free channel.
  sound.PlayMusic("a.ogg", true);
  EXPECT_EQ(backend.played.back(), "a.ogg@22 loop");
}

TEST_F(GameSound, ASilentBandStopsAtOnceAndAFullBandTakesNothing) {
  sound.SetMusicVolume(0.0f);
  sound.PlayMusic("a.ogg", true);
  sound.PlayMusic("b.ogg", true);
  EXPECT_EQ(backend.stops, 1);
  EXPECT_FLOAT_EQ(backend.groupVolumes[20], 0.0f);
  sound.SetMusicVolume(0.5f);
  for (const char* piece : {"c.ogg", "d.ogg", "e.ogg"}) sound.PlayMusic(piece, true);
  const size_t played = backend.played.size();
  sound.PlayMusic("f.ogg", true);  // five channels still hold a piece each
  EXPECT_EQ(backend.played.size(), played);
  sound.PlayAmbience("rain.ogg", true);
  EXPECT_EQ(backend.played.back(), "rain.ogg@25 loop");
  sound.StopAmbience();
  EXPECT_FLOAT_EQ(sound.GetTargetVolume(25), 0.0f);
}

TEST_F(GameSound, ApplySettingsSetsBandsAndMuteAndClearsEveryChannel) {
  sound.PlayEffect("a.ogg");
  sound.PlayMusic("m.ogg", true);
  sound.ApplySettings(30, 60, true);
  EXPECT_EQ(backend.master, 0.0f);
  EXPECT_TRUE(sound.IsMuted());
  for (int c = 0; c < TZRGameSound::kChannels; ++c) {
    EXPECT_FALSE(sound.IsBusy(c));
    EXPECT_FLOAT_EQ(sound.GetCurrentVolume(c), 0.0f);
    EXPECT_FLOAT_EQ(sound.GetBaseVolume(c), c < 20 ? 0.3f : 0.6f);
  }
  EXPECT_EQ(sound.PlayEffect("b.ogg"), 0);
  EXPECT_FLOAT_EQ(sound.GetCurrentVolume(0), 0.3f);
  sound.SetMute(false);
  EXPECT_EQ(backend.master, 1.0f);
  // A volume that is no number is silence, not a poisoned fade.
  sound.SetSfxVolume(std::nanf(""));
  EXPECT_EQ(sound.GetBaseVolume(0), 0.0f);
}

}  // namespace

// The overlays tell a page's voice from a later sound on the same channel by the channel's start
// count: it must grow with every start, survive the end of a sound and a settings reset, and not
// move for a sound that never started.
TEST_F(GameSound, StartCountsTellASoundFromTheNextOnItsChannel) {
  EXPECT_EQ(sound.GetStartCount(0), 0u);
  ASSERT_EQ(sound.PlayEffect("voice.ogg"), 0);
  EXPECT_EQ(sound.GetStartCount(0), 1u);
  EXPECT_EQ(sound.GetStartCount(1), 0u);
  backend.End(0);
  EXPECT_EQ(sound.GetStartCount(0), 1u);
  ASSERT_EQ(sound.PlayEffect("click.ogg"), 0);
  EXPECT_EQ(sound.GetStartCount(0), 2u);
  sound.PlayMusic("theme.ogg", true);
  EXPECT_EQ(sound.GetStartCount(TZRGameSound::kFirstMusic), 1u);
  sound.ApplySettings(80, 40, false);
  EXPECT_EQ(sound.GetStartCount(0), 2u);
  backend.missing = true;
  EXPECT_EQ(sound.PlayEffect("missing.ogg"), -1);
  EXPECT_EQ(sound.GetStartCount(0), 2u);
  EXPECT_EQ(sound.GetStartCount(-1), 0u);
  EXPECT_EQ(sound.GetStartCount(TZRGameSound::kChannels), 0u);
}

// The overlay host built over these channels stops a voice only while it is still the channel's
// sound: once the channel has moved on to a later sound, the old id leaves it playing.
TEST_F(GameSound, OverlayIdsStopOnlyTheSoundTheyStarted) {
  TZRChannelSoundIds ids;
  ids.playEffect = [this](const TString& name) { return sound.PlayEffect(name); };
  ids.stopChannel = [this](int channel) { sound.StopChannel(channel); };
  ids.channelStarts = [this](int channel) { return sound.GetStartCount(channel); };
  const TZRSoundId voice = ids.Play("voice.ogg");
  ASSERT_NE(voice, kNoSound);
  backend.End(0);
  const TZRSoundId later = ids.Play("click.ogg");
  ASSERT_NE(later, kNoSound);
  EXPECT_NE(later, voice);
  ids.Stop(voice);
  EXPECT_FLOAT_EQ(sound.GetTargetVolume(0), sound.GetBaseVolume(0));
  ids.Stop(later);
  EXPECT_FLOAT_EQ(sound.GetTargetVolume(0), 0.0f);
}

// Reading ahead fetches each sound once into the preloader's group and plays nothing; the channels still
// fetch into their own groups. The sounds are held until forgotten or until everything is released.
TEST_F(GameSound, ReadAheadHoldsEachSoundOnceUntilForgotten) {
  auto fetched = [this](const std::string& full) {
    int n = 0;
    for (const auto& [sound, name] : backend.names) n += name == full;
    return n;
  };
  sound.ReadAhead("hall.ogg");
  sound.ReadAhead("clock.ogg");
  sound.ReadAhead("hall.ogg");
  sound.ReadAhead("");
  backend.missing = true;
  sound.ReadAhead("gone.ogg");
  backend.missing = false;
  EXPECT_EQ(sound.ReadAheadCount(), 2u);
  EXPECT_EQ(fetched("hall.ogg@-1"), 1);
  EXPECT_TRUE(backend.played.empty());
  sound.PlayMusic("hall.ogg", true);
  EXPECT_EQ(backend.played, (std::vector<std::string>{"hall.ogg@20 loop"}));
  sound.ForgetReadAhead();
  EXPECT_EQ(sound.ReadAheadCount(), 0u);
  sound.ReadAhead("hall.ogg");
  EXPECT_EQ(sound.ReadAheadCount(), 1u);
  sound.ReleaseAll();
  EXPECT_EQ(sound.ReadAheadCount(), 0u);
}
