// The sound manager: volumes, activation, the worker's cadence, passes that restart, shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/base/tmastervolume.h"
#include "core/sound/tsound.h"
#include "platform/os/ptime.h"
#include "soundfixture.h"

namespace {

std::shared_ptr<TSound> MakeSound(float seconds, int group) {
  auto sound = TSound::Create(TString::Format("pattern;1;%d", group));
  sound->GetData()->source = std::make_shared<TPatternSource>(44100, 2, static_cast<uint32_t>(seconds * 44100));
  sound->GetData()->group = group;
  return sound;
}

int32_t DeviceVolume(const std::shared_ptr<TSoundStream>& stream) {
  int32_t level = 1;
  stream->GetDeviceBuffer()->GetVolume(&level);
  return level;
}

uint32_t Status(const std::shared_ptr<TSoundStream>& stream) {
  uint32_t status = 0;
  stream->GetDeviceBuffer()->GetStatus(&status);
  return status;
}

}  // namespace

TEST(SoundManager, GroupVolumesScaleTheMasterVolume) {
  TSoundRig rig;
  auto five = MakeSound(5.0f, 5);
  auto six = MakeSound(5.0f, 6);
  auto a = five->Play(true);
  auto b = six->Play(true);
  rig.manager->SetMasterVolume(0.8f);
  rig.manager->SetGroupVolume(5, 0.5f);
  EXPECT_FLOAT_EQ(rig.manager->GetVolume(5), 0.4f);
  EXPECT_FLOAT_EQ(rig.manager->GetVolume(6), 0.8f);
  EXPECT_FLOAT_EQ(rig.manager->GetVolume(-1), 0.8f);
  auto streams = rig.manager->GetActiveStreams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(DeviceVolume(streams[0]), -3000);
  EXPECT_EQ(DeviceVolume(streams[1]), -999);  // 0.8f lies just below 0.8; the level is truncated

  // Muting code reaches the manager through the master-volume control.
  GetMasterVolumeControl().SetMasterVolume(0.0f);
  EXPECT_EQ(DeviceVolume(streams[0]), -10000);
  EXPECT_EQ(rig.manager->GetMasterVolume(), 0.0f);
  // The master volume outlives the manager: later tests in this process start at full volume.
  GetMasterVolumeControl().SetMasterVolume(1.0f);
}

TEST(SoundManager, TheMasterVolumeIsHandedOverWithTheStandIn) {
  GetMasterVolumeControl().SetMasterVolume(0.0f);  // muted before the sound started
  {
    TSoundRig rig;
    EXPECT_EQ(&GetMasterVolumeControl(), rig.manager.get());
    EXPECT_EQ(rig.manager->GetMasterVolume(), 0.0f);
    GetMasterVolumeControl().SetMasterVolume(0.7f);
  }
  EXPECT_FLOAT_EQ(GetMasterVolumeControl().GetMasterVolume(), 0.7f);
  GetMasterVolumeControl().SetMasterVolume(1.0f);
}

TEST(SoundManager, DeactivationPausesStreamsAndActivationResumesThem) {
  TSoundRig rig;
  auto sound = MakeSound(5.0f, 1);
  auto playing = sound->Play(true);
  auto stream = rig.manager->GetActiveStreams()[0];
  stream->SetPaused(true);  // paused by the game: the system leaves it alone
  auto other = sound->Play(true);
  auto second = rig.manager->GetActiveStreams()[1];
  rig.manager->SetGroupVolume(1, 0.5f);

  rig.manager->SetActive(false);
  EXPECT_EQ(Status(second), 0u);
  EXPECT_TRUE(second->IsPausedBySystem());
  EXPECT_FALSE(stream->IsPausedBySystem());
  auto late = sound->Play(true);  // started while inactive: waits
  auto third = rig.manager->GetActiveStreams()[2];
  EXPECT_EQ(Status(third), 0u);
  EXPECT_TRUE(third->IsPausedBySystem());

  rig.manager->SetActive(true);
  EXPECT_EQ(Status(second), pds::DSBSTATUS_PLAYING | pds::DSBSTATUS_LOOPING);
  EXPECT_EQ(Status(third), pds::DSBSTATUS_PLAYING | pds::DSBSTATUS_LOOPING);
  EXPECT_EQ(Status(stream), 0u);
  EXPECT_EQ(DeviceVolume(third), -2500);
}

TEST(SoundManager, AStreamEndingInAPassRestartsThePass) {
  TSoundRig rig;
  auto longer = MakeSound(5.0f, 0);
  auto shorter = MakeSound(1.0f, 0);
  auto a = longer->Play(false);
  auto b = shorter->Play(false);
  auto c = longer->Play(false);
  rig.Run(1650);
  EXPECT_EQ(rig.manager->GetPassCount(), 3u);
  rig.Run(550);  // the short, once-played one ends: the pass runs again
  EXPECT_EQ(rig.manager->GetPassCount(), 5u);
  EXPECT_EQ(rig.manager->GetActiveStreams().size(), 2u);
  EXPECT_EQ(rig.manager->GetFinishedCount(), 1u);
}

TEST(SoundManager, TheWorkerWakesEvery50MsAndServicesAfter500) {
  // The worker's sleep moves the fake clock on by what it was asked to sleep, 44 times.
  std::atomic<TSoundClock*> clock{nullptr};
  std::atomic<int> sleeps{0};
  TSoundManager::TWorkerOptions options;
  options.startWorker = true;
  options.sleep = [&](uint32_t ms) {
    TSoundClock* c = clock.load();
    if (c != nullptr && sleeps.load() < 44) {
      EXPECT_EQ(ms, 50u);
      c->Advance(ms);
    } else {
      plat::SleepMs(1);
    }
    if (c != nullptr) ++sleeps;
  };
  TSoundRig rig(true, options);
  ASSERT_TRUE(rig.initResult);
  auto sound = MakeSound(5.0f, 0);
  auto instance = sound->Play(false);
  clock.store(&rig.clock);
  while (sleeps.load() < 48) plat::SleepMs(1);
  // Passes at 550, 1100, 1650 and 2200 ms; the last filled the second half again.
  EXPECT_EQ(rig.manager->GetPassCount(), 4u);
  EXPECT_EQ(rig.manager->GetActiveStreams()[0]->GetLastRegion(), 2);
}

TEST(SoundManager, ShutDownNeverWaitsForAWorkerThatDidNotStart) {
  {
    TSoundManager never;  // not initialised: no thread
  }
  TSoundRig rig(false, {true, {}});
  EXPECT_FALSE(rig.initResult);
  EXPECT_TRUE(rig.manager->Init() == false);  // a second call starts no second thread
}
