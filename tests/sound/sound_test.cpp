// Sounds and sound instances: names, groups and keys, playing once or streamed, stops, callbacks, shut-down.
#include <gtest/gtest.h>

#include <memory>

#include "core/base/debuglog.h"
#include "core/sound/toggdatasource.h"
#include "core/sound/tsound.h"
#include "oggfixture.h"
#include "soundfixture.h"

namespace {

class TCountingCallBack : public TSoundCallBack {
 public:
  void OnSoundDone(const std::shared_ptr<TSoundInstance>& instance, const std::shared_ptr<TSound>& next) override {
    ++done;
    last = instance;
    lastNext = next;
    if (onDone) onDone();
  }
  int done = 0;
  std::shared_ptr<TSoundInstance> last;
  std::shared_ptr<TSound> lastNext;
  std::function<void()> onDone;
};

// A sound over a patterned source, without files.
std::shared_ptr<TSound> MakeSound(float seconds, int group = 0) {
  auto sound = TSound::Create(TString::Format("pattern%f;1;%d", seconds, group));
  sound->GetData()->source = std::make_shared<TPatternSource>(44100, 2, static_cast<uint32_t>(seconds * 44100));
  sound->GetData()->group = group;
  return sound;
}

std::shared_ptr<TSoundStream> StreamOf(TSoundRig& rig, size_t index = 0) {
  auto streams = rig.manager->GetActiveStreams();
  return index < streams.size() ? streams[index] : nullptr;
}

}  // namespace

TEST(SoundGet, NamesChooseGroupsAndKeys) {
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearSoundDecoders();
  RegisterOggDecoder();
  TMemoryOgg click("audio/sfx/click.ogg", EncodeOgg(0.2f, 22050, 1));
  TSoundRig rig;

  struct Case {
    const char* name;
    int defaultGroup;
    int group;
    const char* key;
  } cases[] = {
      {"audio/sfx/click.ogg?group=3", 0, 3, "audio/sfx/click.ogg;1;3"},
      {"audio/sfx/click.ogg?group=4", 0, 4, "audio/sfx/click.ogg;1;4"},
      {"audio/sfx/click.ogg?volume=2", 7, 7, "audio/sfx/click.ogg;1;7"},
      {"audio/sfx/click.ogg?x&group=12", 7, 12, "audio/sfx/click.ogg;1;12"},
      {"audio/sfx/click", 0, 0, "audio/sfx/click;1;0"},  // found by the extension scan
  };
  for (const Case& c : cases) {
    std::shared_ptr<TSound> sound = TSound::Get(c.name, true, c.defaultGroup);
    ASSERT_TRUE(sound) << c.name;
    EXPECT_EQ(sound->GetGroup(), c.group) << c.name;
    EXPECT_EQ(AssetAsSound(assets.Find(c.key).get()), sound) << c.name;
    EXPECT_EQ(TSound::Get(c.name, true, c.defaultGroup), sound) << c.name;  // cached
    EXPECT_NE(TSound::Get(c.name, false, c.defaultGroup), sound) << c.name;  // another key
    EXPECT_TRUE(sound->IsKindOf(&TSound::ClassId));
    EXPECT_TRUE(sound->IsKindOf(&TAsset::ClassId));
  }
  EXPECT_STREQ(TSound::Get("audio/sfx/click.ogg?group=3", true, 0)->GetName().CStr(), "audio/sfx/click.ogg");

  // The asset map's preloading: group -1 unless the name chooses one.
  TAssetMap preload;
  preload.AddAsset("audio/sfx/click.ogg?group=2");
  preload.AddAsset("audio/sfx/click");
  auto chosen = AssetAsSound(preload.GetAsset("audio/sfx/click.ogg?group=2").get());
  auto plain = AssetAsSound(preload.GetAsset("audio/sfx/click").get());
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(plain);
  EXPECT_EQ(chosen->GetGroup(), 2);
  EXPECT_EQ(plain->GetGroup(), -1);
  EXPECT_EQ(TSound::Get("audio/sfx/click.ogg", true, -1), plain);

  TDebugLogCapture log;
  EXPECT_FALSE(TSound::Get("", true, 0));
  EXPECT_FALSE(TSound::Get("audio/none.ogg?group=1", true, 0));
  EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: audio/none.ogg"));
  EXPECT_FALSE(assets.Find("audio/none.ogg;1;1"));
  SetAssetManager(nullptr);
  ClearSoundDecoders();
}

// A sound held in the preloader's group lends its opened data to the same file fetched into another
// group, so that the channel playing it opens no file; without one held, the file is opened.
TEST(SoundGet, ASoundReadAheadLendsItsDataToOtherGroups) {
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearSoundDecoders();
  RegisterOggDecoder();
  TSoundRig rig;
  std::shared_ptr<TSound> ahead;
  {
    TMemoryOgg voice("audio/voice/a.ogg", EncodeOgg(3.0f, 22050, 1));
    std::shared_ptr<TSound> own = TSound::Get("audio/voice/a.ogg", true, 4);
    ahead = TSound::Get("audio/voice/a.ogg", true, TSound::kPreloadGroup);
    ASSERT_TRUE(own && ahead);
    EXPECT_NE(own->GetData()->source, ahead->GetData()->source) << "nothing was held when it was fetched";
  }
  // The file is gone: only the held data can serve the other groups.
  TDebugLogCapture log;
  std::shared_ptr<TSound> music = TSound::Get("audio/voice/a.ogg", true, 21);
  ASSERT_TRUE(music);
  EXPECT_EQ(music->GetGroup(), 21);
  EXPECT_NE(music, ahead);
  EXPECT_EQ(music->GetData()->source, ahead->GetData()->source);
  EXPECT_FALSE(TSound::Get("audio/voice/a.ogg", false, 21)) << "a streamed sound reads the file itself";
  EXPECT_TRUE(log.Contains("No valid sound file found: audio/voice/a.ogg"));
  // Two streams over the one source, the second begun half a second after the first: each plays the
  // whole sound from its own start, so they end half a second apart.
  std::shared_ptr<TSoundInstance> first = music->Play(false);
  rig.Run(500);
  std::shared_ptr<TSound> ambience = TSound::Get("audio/voice/a.ogg", true, 22);
  ASSERT_TRUE(ambience);
  std::shared_ptr<TSoundInstance> second = ambience->Play(false);
  ASSERT_TRUE(first && second);
  ahead.reset();  // the lender may go; the borrowers keep the data
  uint32_t t = 500, firstEnd = 0, secondEnd = 0;
  while (t < 10000 && (firstEnd == 0 || secondEnd == 0)) {
    rig.Run(50);
    rig.manager->DeliverStreamEvents();
    t += 50;
    if (firstEnd == 0 && !first->IsPlaying()) firstEnd = t;
    if (secondEnd == 0 && !second->IsPlaying()) secondEnd = t;
  }
  EXPECT_GE(firstEnd, 3000u);
  EXPECT_NEAR(double(secondEnd) - double(firstEnd), 500.0, 100.0) << firstEnd << " " << secondEnd;
  SetAssetManager(nullptr);
  ClearSoundDecoders();
}

TEST(SoundPlay, ShortSoundsPlayOnceLongOnesStreamAndLoopsRepeat) {
  TSoundRig rig;
  struct Case {
    float seconds;
    bool loop;
    bool once;
    uint32_t endsByMs;  // 0: still playing after 10 s
  } cases[] = {{1.5f, false, true, 2200}, {5.0f, false, false, 6050}, {1.5f, true, false, 0}};
  for (const Case& c : cases) {
    auto sound = MakeSound(c.seconds);
    std::shared_ptr<TSoundInstance> instance = sound->Play(c.loop);
    ASSERT_TRUE(instance);
    auto stream = StreamOf(rig);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->IsOnce(), c.once) << c.seconds;
    stream.reset();
    instance.reset();  // fire and forget: the sound holds it
    EXPECT_EQ(sound->GetInstanceCount(), 1u);
    uint32_t t = 0;
    while (t < 10000 && !rig.manager->GetActiveStreams().empty()) {
      rig.Run(50);
      t += 50;
    }
    rig.manager->DeliverStreamEvents();
    if (c.endsByMs == 0) {
      EXPECT_EQ(sound->GetInstanceCount(), 1u);
      sound.reset();  // destroying the sound stops it
      EXPECT_TRUE(rig.manager->GetActiveStreams().empty());
    } else {
      EXPECT_EQ(t, c.endsByMs) << c.seconds;
      EXPECT_EQ(sound->GetInstanceCount(), 0u);
    }
  }
}

TEST(SoundPlay, FailuresLogAndLeaveNothing) {
  TDebugLogCapture log;
  auto sound = MakeSound(1.0f);
  EXPECT_FALSE(sound->Play(false));
  EXPECT_TRUE(log.Contains("No Sound Manager"));
  TSoundRig rig;
  auto empty = TSound::Create("nothing");
  EXPECT_FALSE(empty->Play(false));
  EXPECT_TRUE(log.Contains("Play of uninitialized sound"));
  EXPECT_TRUE(rig.manager->GetActiveStreams().empty());
}

TEST(SoundCallBacks, AStopReportsBeforeItReturnsAndEndsReportOnDelivery) {
  TSoundRig rig;
  auto sound = MakeSound(1.0f);
  TCountingCallBack callback;
  auto stopped = sound->Play(true);
  stopped->SetCallBack(&callback, nullptr);
  EXPECT_EQ(callback.GetInstanceCount(), 1u);
  stopped->Stop();
  EXPECT_EQ(callback.done, 1);
  EXPECT_EQ(callback.last, stopped);
  EXPECT_FALSE(stopped->IsPlaying());
  EXPECT_EQ(callback.GetInstanceCount(), 0u);
  EXPECT_EQ(sound->GetInstanceCount(), 0u);

  auto ended = sound->Play(false);
  ended->SetCallBack(&callback, nullptr);
  rig.Run(2200);
  EXPECT_EQ(callback.done, 1);  // ended on the worker, not yet delivered
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(callback.done, 2);
  EXPECT_EQ(callback.last, ended);
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(callback.done, 2);
}

TEST(SoundCallBacks, ADestroyedCallBackHearsNothingMore) {
  TSoundRig rig;
  auto sound = MakeSound(1.0f);
  auto instance = sound->Play(false);
  auto callback = std::make_unique<TCountingCallBack>();
  instance->SetCallBack(callback.get(), nullptr);
  callback.reset();  // under the address sanitizer a later call would fail loudly
  rig.Run(2200);
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(sound->GetInstanceCount(), 0u);

  // A callback that deletes itself when told, as fire-and-forget callers do.
  auto second = sound->Play(false);
  auto* self = new TCountingCallBack();
  self->onDone = [self] { delete self; };
  second->SetCallBack(self, nullptr);
  second->Stop();
  EXPECT_FALSE(second->IsPlaying());
}

TEST(SoundCallBacks, ANextSoundTakesOverTheInstanceAndItsStream) {
  TSoundRig rig;
  auto first = MakeSound(1.5f);
  auto next = MakeSound(3.0f, 2);
  TCountingCallBack callback;
  auto instance = first->Play(false);
  instance->SetCallBack(&callback, next);
  rig.Run(550);  // the first sound ran out in this fill; the next one took over
  EXPECT_EQ(instance->GetSound(), next);
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(callback.done, 1);
  EXPECT_EQ(first->GetInstanceCount(), 0u);

  // The stream now belongs to the next sound's data: stopping through the first sound keeps it.
  EXPECT_TRUE(first->StopInstance(instance));
  EXPECT_TRUE(instance->IsPlaying());
  instance->Stop();  // through its sound, which is now the next one
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_TRUE(rig.manager->GetActiveStreams().empty());
}

TEST(SoundCallBacks, NoNoticesDuringShutDown) {
  TCountingCallBack callback;
  auto sound = MakeSound(5.0f);
  std::shared_ptr<TSoundInstance> instance;
  {
    TSoundRig rig;
    instance = sound->Play(false);
    instance->SetCallBack(&callback, nullptr);
    rig.Run(550);
  }
  EXPECT_EQ(callback.done, 0);
  EXPECT_FALSE(instance->IsPlaying());
  sound.reset();
}

TEST(SoundCallBacks, DestroyingASoundStopsItsInstancesSilently) {
  TSoundRig rig;
  TCountingCallBack callback;
  auto sound = MakeSound(5.0f);
  auto a = sound->Play(false);
  auto b = sound->Play(true);
  a->SetCallBack(&callback, nullptr);
  EXPECT_EQ(rig.manager->GetActiveStreams().size(), 2u);
  sound.reset();
  EXPECT_TRUE(rig.manager->GetActiveStreams().empty());
  EXPECT_EQ(callback.done, 0);
  EXPECT_FALSE(a->IsPlaying());
  a->Stop();  // its sound is gone: nothing to do
  a->SetCallBack(nullptr, nullptr);
}
